#ifndef itkSelectB0Channels_h
#define itkSelectB0Channels_h

#include "vornBValueShells.h"

#include <itkMacro.h>
#include <itkObject.h>
#include <itkVectorContainer.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

namespace itk
{
  /** The b0 channels of a DWI for the b0 extraction filters: the indices of the
   *  directions that are exactly (0, 0, 0) or, with a reference b-value, whose
   *  b-value counts as 0 (vorn::IsBaselineBValue: baselines stored at b = 5 or
   *  15), ascending. Fewer directions than
   *  channels select among those present; missing directions, or more directions
   *  than channels (which would select channels the image lacks), throw in the
   *  name of the calling filter. */
  inline std::vector<unsigned int> SelectB0Channels(const Object *filter,
                                                    const VectorContainer<unsigned int, vnl_vector_fixed<double, 3>> *directions,
                                                    unsigned int numChannels,
                                                    double referenceBValue = 0)
  {
    if (directions == nullptr)
      itkSpecializedMessageExceptionMacro(ExceptionObject,
                                          << filter->GetNameOfClass() << "(" << filter
                                          << "): Input directions not set!");
    if (directions->Size() > numChannels)
      itkSpecializedMessageExceptionMacro(ExceptionObject,
                                          << filter->GetNameOfClass() << "(" << filter << "): "
                                          << directions->Size() << " input directions for " << numChannels
                                          << " channels!");
    std::vector<unsigned int> b0Channels;
    for (unsigned int j = 0; j < directions->Size(); ++j)
    {
      const vnl_vector_fixed<double, 3> &g = directions->ElementAt(j);
      if ((g[0] == 0.0 && g[1] == 0.0 && g[2] == 0.0) ||
          (referenceBValue > 0 && vorn::IsBaselineBValue(vorn::BValueOfDirection(g, referenceBValue))))
        b0Channels.push_back(j);
    }
    return b0Channels;
  }
} // namespace itk

#endif
