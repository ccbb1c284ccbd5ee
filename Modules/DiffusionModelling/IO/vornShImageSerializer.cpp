#include "vornShImageSerializer.h"

#include "vornShImage.h"
#include "vornShImageWriter.h"
#include "vornSerializerMacros.h"

namespace vorn
{
  VORN_REGISTER_SERIALIZER(ShImageSerializer)
}

vorn::ShImageSerializer::ShImageSerializer() = default;

vorn::ShImageSerializer::~ShImageSerializer() = default;

std::string vorn::ShImageSerializer::Serialize()
{
  return SerializeAs(dynamic_cast<const ShImage *>(GetData()) != nullptr,
                     ".shi",
                     " is not an vorn::NrrdShImage. Cannot serialize as NrrdShImage.",
                     [this](const std::string &path) {
                       // Destroying the writer withdraws its service registration.
                       ShImageWriter writer;
                       writer.SetInput(GetData());
                       writer.SetOutputLocation(path);
                       writer.Write();
                     });
}
