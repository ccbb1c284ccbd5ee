#ifndef vornPeakImageSerializer_h
#define vornPeakImageSerializer_h

#include "vornModelImageSerializer.h"

namespace vorn
{
  /** Stores a vorn::PeakImage of a scene as "<unique>_<hint>.peak". */
  class PeakImageSerializer : public ModelImageSerializer
  {
  public:
    vornClassMacro(PeakImageSerializer, ModelImageSerializer);
    itkFactorylessNewMacro(Self);

    std::string Serialize() override;

  protected:
    PeakImageSerializer();
    ~PeakImageSerializer() override;
  };
} // namespace vorn

#endif
