#ifndef vornShImageSerializer_h
#define vornShImageSerializer_h

#include "vornModelImageSerializer.h"

namespace vorn
{
  /** Stores a vorn::ShImage of a scene as "<unique>_<hint>.shi". */
  class ShImageSerializer : public ModelImageSerializer
  {
  public:
    vornClassMacro(ShImageSerializer, ModelImageSerializer);
    itkFactorylessNewMacro(Self);

    std::string Serialize() override;

  protected:
    ShImageSerializer();
    ~ShImageSerializer() override;
  };
} // namespace vorn

#endif
