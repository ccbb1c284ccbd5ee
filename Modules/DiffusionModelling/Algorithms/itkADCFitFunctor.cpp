/*
 * Fits one ADC per direction by handing FitRows a zero start value and a callback that prints the
 * row's result.
 */
#include "itkADCFitFunctor.h"

#include <iomanip>
#include <iostream>

void itk::ADCFitFunctor::operator()(vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal, const double &S0)
{
  this->CheckSizes(newSignal, signal);
  vnl_vector<double> start(1, 0.0);
  lestSquaresFunction::FitRows(
    newSignal, signal, S0, m_ShellBValues, m_TargetBValue, start,
    [&](unsigned int i, const vnl_vector<double> &x, double error) {
      std::cout << std::scientific << std::setprecision(5) << x[0] << "," << S0 << "," << error << ",";
      for (unsigned int j = 0; j < signal.cols(); ++j)
        std::cout << (j == 0 ? "" : ",") << signal(i, j);
      // The flush sends each row out at once instead of leaving it buffered.
      std::cout << "\n" << std::flush;
    });
}
