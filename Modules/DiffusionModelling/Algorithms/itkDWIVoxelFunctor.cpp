/*
 * Checks the matrix shapes before a functor indexes them, and throws on the first mismatch.
 */
#include "itkDWIVoxelFunctor.h"

void itk::DWIVoxelFunctor::CheckSizes(const vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal) const
{
  if (signal.cols() == 0)
    itkExceptionMacro(<< "The signal has no shell (no column); there is nothing to fit.");
  if (m_ShellBValues.size() != signal.cols())
    itkExceptionMacro(<< "The signal has " << signal.cols() << " shells (columns) but " << m_ShellBValues.size()
                      << " shell b-values are set.");
  // Larger matrices pass: for 60 directions, 60 x 2 is the smallest accepted, and extra rows or
  // columns are allowed.
  if (newSignal.rows() < signal.rows() || newSignal.cols() < 2)
    itkExceptionMacro(<< "The new signal matrix is " << newSignal.rows() << " x " << newSignal.cols()
                      << "; it needs at least " << signal.rows() << " rows and 2 columns.");
}
