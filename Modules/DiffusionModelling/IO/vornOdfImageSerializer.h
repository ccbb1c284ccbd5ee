#ifndef vornOdfImageSerializer_h
#define vornOdfImageSerializer_h

#include "vornModelImageSerializer.h"

namespace vorn
{
  /** Stores a vorn::OdfImage of a scene as "<unique>_<hint>.odf". */
  class OdfImageSerializer : public ModelImageSerializer
  {
  public:
    vornClassMacro(OdfImageSerializer, ModelImageSerializer);
    itkFactorylessNewMacro(Self);

    std::string Serialize() override;

  protected:
    OdfImageSerializer();
    ~OdfImageSerializer() override;
  };
} // namespace vorn

#endif
