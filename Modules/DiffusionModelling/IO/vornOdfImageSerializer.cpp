/*
 * Stores the ODF image of a scene by running the file writer on a path that SerializeAs passes to
 * the lambda; the result of SerializeAs is returned as it comes.
 */
#include "vornOdfImageSerializer.h"

#include "vornOdfImage.h"
#include "vornNrrdOdfImageWriter.h"
#include "vornSerializerMacros.h"

namespace vorn
{
  VORN_REGISTER_SERIALIZER(OdfImageSerializer)
}

vorn::OdfImageSerializer::OdfImageSerializer() = default;

vorn::OdfImageSerializer::~OdfImageSerializer() = default;

std::string vorn::OdfImageSerializer::Serialize()
{
  // The cast gives null for absent data as well as for another image type, so both count as
  // unsuitable.
  return SerializeAs(dynamic_cast<const OdfImage *>(GetData()) != nullptr,
                     ".odf",
                     " is not an vorn::NrrdOdfImage. Cannot serialize as NrrdOdfImage.",
                     [this](const std::string &path) {
                       // Destroying the writer withdraws its service registration.
                       NrrdOdfImageWriter writer;
                       writer.SetInput(GetData());
                       writer.SetOutputLocation(path);
                       writer.Write();
                     });
}
