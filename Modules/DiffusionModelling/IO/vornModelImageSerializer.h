#ifndef vornModelImageSerializer_h
#define vornModelImageSerializer_h

#include "vornBaseDataSerializer.h"

#include <functional>

namespace vorn
{
  /** What the model image serializers share: the file name
   *  "<unique>_<hint><extension>" in the working directory, written through a
   *  function of the subclass, and the Error lines and "" of a failure. */
  class ModelImageSerializer : public BaseDataSerializer
  {
  public:
    vornClassMacro(ModelImageSerializer, BaseDataSerializer);

  protected:
    ModelImageSerializer();
    ~ModelImageSerializer() override;

    /** When `accepted`, writes the data with write(full path) and returns the
     *  file name; else logs " Object at <address>" + wrongTypeText. A write
     *  that throws is logged with the path and its reason. "" when nothing
     *  was written. */
    std::string SerializeAs(bool accepted,
                            const std::string &extension,
                            const std::string &wrongTypeText,
                            const std::function<void(const std::string &)> &write) const;
  };
} // namespace vorn

#endif
