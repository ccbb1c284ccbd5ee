/*
 * Registers a serializer that passes SerializeAs a type check, the extension, an error text and a
 * lambda that writes the file through NrrdTensorImageWriter.
 */
#include "vornTensorImageSerializer.h"

#include "vornTensorImage.h"
#include "vornNrrdTensorImageWriter.h"
#include "vornSerializerMacros.h"

namespace vorn
{
  VORN_REGISTER_SERIALIZER(TensorImageSerializer)
}

vorn::TensorImageSerializer::TensorImageSerializer() = default;

vorn::TensorImageSerializer::~TensorImageSerializer() = default;

std::string vorn::TensorImageSerializer::Serialize()
{
  // The cast also yields null when there is no data, so missing data fails the check like a wrong
  // type.
  return SerializeAs(dynamic_cast<const TensorImage *>(GetData()) != nullptr,
                     ".dti",
                     " is not an vorn::NrrdTensorImage. Cannot serialize as NrrdTensorImage.",
                     [this](const std::string &path) {
                       // Destroying the writer withdraws its service registration.
                       NrrdTensorImageWriter writer;
                       writer.SetInput(GetData());
                       writer.SetOutputLocation(path);
                       writer.Write();
                     });
}
