#ifndef vornAccessByItkException_h
#define vornAccessByItkException_h

#include <stdexcept>
#include <string>

namespace vorn
{
  /** Thrown by the pixel-type dispatch (AccessByItk) for an image of a
   *  dimension or pixel type it was not compiled for. */
  class AccessByItkException : public virtual std::runtime_error
  {
  public:
    explicit AccessByItkException(const std::string &message) : std::runtime_error(message) {}
  };
} // namespace vorn

#endif
