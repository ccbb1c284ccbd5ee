#ifndef vornTensorImageSerializer_h
#define vornTensorImageSerializer_h

#include "vornModelImageSerializer.h"

namespace vorn
{
  /** Stores a vorn::TensorImage of a scene as "<unique>_<hint>.dti". */
  class TensorImageSerializer : public ModelImageSerializer
  {
  public:
    vornClassMacro(TensorImageSerializer, ModelImageSerializer);
    itkFactorylessNewMacro(Self);

    std::string Serialize() override;

  protected:
    TensorImageSerializer();
    ~TensorImageSerializer() override;
  };
} // namespace vorn

#endif
