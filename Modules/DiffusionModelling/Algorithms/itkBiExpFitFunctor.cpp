#include "itkBiExpFitFunctor.h"

void itk::BiExpFitFunctor::operator()(vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal, const double &S0)
{
  this->CheckSizes(newSignal, signal);
  // The start values as the fit has always used them: 0.009 and 0.7 held in single precision.
  vnl_vector<double> start(3);
  start[0] = 0.0;
  start[1] = static_cast<double>(0.009f);
  start[2] = static_cast<double>(0.7f);
  lestSquaresFunction::FitRows(newSignal, signal, S0, m_ShellBValues, m_TargetBValue, start,
                               [](unsigned int, const vnl_vector<double> &, double) {});
}
