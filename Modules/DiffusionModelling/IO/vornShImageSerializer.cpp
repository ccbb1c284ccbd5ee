#include "vornShImageSerializer.h"

#include "vornShImage.h"
#include "vornShImageWriter.h"
#include "vornScopedTemporaryDirectory.h"
#include "vornSerializerMacros.h"
#include "vornWriteBesideTarget.h"

#include <filesystem>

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
                       // The writer stores a file as NRRD only when ".shi" is its whole
                       // extension, and a hint may hold dots ("fit 1.5"). So the file is
                       // written under a plain name in a private folder beside the target,
                       // then moved into place; the folder goes in any case.
                       const std::filesystem::path target(path);
                       const std::unique_ptr<ScopedTemporaryDirectory> folder =
                         CreateStagingFolder(target.has_parent_path() ? target.parent_path().string() : ".");
                       const std::string written = folder->GetPath() + "/image.shi";
                       {
                         // Destroying the writer withdraws its service registration.
                         ShImageWriter writer;
                         writer.SetInput(GetData());
                         writer.SetOutputLocation(written);
                         writer.Write();
                       }
                       std::filesystem::rename(written, target);
                     });
}
