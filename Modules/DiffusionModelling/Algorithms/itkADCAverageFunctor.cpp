/*
 * Predicts a voxel's signal at the target b-value in two passes: first an ADC for each direction
 * and shell, then a row mean that yields both the prediction and its error.
 */
#include "itkADCAverageFunctor.h"

#include <cmath>

void itk::ADCAverageFunctor::operator()(vnl_matrix<double> &newSignal,
                                         const vnl_matrix<double> &signal,
                                         const double &S0)
{
  this->CheckSizes(newSignal, signal);
  const unsigned int m = signal.cols();
  vnl_matrix<double> adc(signal.rows(), m);
  // With S0 = 1000, b = 1000 and a signal of 368, the ADC is about 0.001.
  for (unsigned int i = 0; i < signal.rows(); ++i)
    for (unsigned int j = 0; j < m; ++j)
      adc(i, j) = -std::log(signal(i, j) / S0) / m_ShellBValues[j];

  for (unsigned int i = 0; i < signal.rows(); ++i)
  {
    const double meanAdc = adc.get_row(i).mean();
    double squares = 0.0;
    for (unsigned int j = 0; j < m; ++j)
    {
      const double residual = signal(i, j) - S0 * std::exp(-m_ShellBValues[j] * meanAdc);
      squares += residual * residual;
    }
    newSignal(i, 0) = S0 * std::exp(-m_TargetBValue * meanAdc);
    newSignal(i, 1) = std::sqrt(squares / m);
  }
}
