#include "itkKurtosisFitFunctor.h"

void itk::KurtosisFitFunctor::operator()(vnl_matrix<double> &newSignal,
                                          const vnl_matrix<double> &signal,
                                          const double &S0)
{
  this->CheckSizes(newSignal, signal);
  // The start values as the fit has always used them: 0.8 held in single precision.
  vnl_vector<double> start(2);
  start[0] = 0.0;
  start[1] = static_cast<double>(0.8f);
  lestSquaresFunction::FitRows(newSignal, signal, S0, m_ShellBValues, m_TargetBValue, start,
                               [](unsigned int, const vnl_vector<double> &, double) {});
}
