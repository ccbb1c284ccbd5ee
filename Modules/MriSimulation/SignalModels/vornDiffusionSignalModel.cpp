/*
 * Provides the double instantiation that the header declares as extern.
 */
#include "vornDiffusionSignalModel.h"

namespace vorn
{
  template class DiffusionSignalModel<double>;
} // namespace vorn
