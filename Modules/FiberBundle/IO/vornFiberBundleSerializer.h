#ifndef vornFiberBundleSerializer_h
#define vornFiberBundleSerializer_h

#include "vornBaseDataSerializer.h"

namespace vorn
{
  /** Saves a FiberBundle of a scene as "<unique name>_<hint>.fib" in the
   *  scene's working directory and returns that name; "" with an Error line
   *  when the data is of another class or the save fails. */
  class FiberBundleSerializer : public BaseDataSerializer
  {
  public:
    vornClassMacro(FiberBundleSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);

    std::string Serialize() override;

  protected:
    FiberBundleSerializer();
    ~FiberBundleSerializer() override;
  };
} // namespace vorn

#endif
