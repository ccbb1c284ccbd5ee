#include "vornDICOMImageIO.h"

#include "vornDICOMReadPreconditions.h"
#include "vornException.h"
#include "vornImageIOCheckSupport.h"

#include <itkVersion.h>

#include <cstring>
#include <fstream>
#include <mutex>

namespace
{
  /** The signature ITK's DICOM IO looks for before it asks GDCM: "DICM"
   *  after the preamble, or a data set that begins with group 0002 or 0008. */
  bool LooksLikeDicom(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    char head[132] = {};
    file.read(head, sizeof(head));
    const std::streamsize count = file.gcount();
    if (count >= 132 && std::memcmp(head + 128, "DICM", 4) == 0)
      return true;
    if (count < 2)
      return false;
    const unsigned group = static_cast<unsigned char>(head[0]) | static_cast<unsigned char>(head[1]) << 8u;
    return group == 0x0002 || group == 0x0008;
  }
} // namespace

struct vorn::DICOMImageIO::Verdict
{
  std::string path;
  IOCheck::FileIdentity identity;
  bool sound = false;
  std::string refusal;
};

vorn::DICOMImageIO::DICOMImageIO() : m_Verdict(std::make_unique<Verdict>()) {}

vorn::DICOMImageIO::~DICOMImageIO() = default;

const vorn::DICOMImageIO::Verdict &vorn::DICOMImageIO::VerdictOn(const std::string &path)
{
  const IOCheck::FileIdentity identity = IOCheck::FileIdentity::OfPath(path);
  if (m_Verdict->path != path || !identity.known || !m_Verdict->identity.Same(identity))
  {
    m_Verdict->refusal = DICOMReadPreconditions::Check(path, m_Verdict->sound);
    m_Verdict->path = path;
    m_Verdict->identity = identity;
  }
  return *m_Verdict;
}

bool vorn::DICOMImageIO::CanReadFile(const char *path)
{
  if (path == nullptr || *path == '\0')
    return false;
  // A damaged file would end the process inside the DICOM library (and this
  // IO reads no other kind); a DICOM file whose image the preconditions
  // refuse is this IO's to refuse, naming the rule.
  const Verdict &verdict = VerdictOn(path);
  if (!verdict.sound)
    return false;
  if (!verdict.refusal.empty())
    return LooksLikeDicom(path);
  return Superclass::CanReadFile(path);
}

void vorn::DICOMImageIO::RequirePreconditions()
{
  const std::string refusal = VerdictOn(this->GetFileName()).refusal;
  if (!refusal.empty())
    vornThrow() << refusal;
}

void vorn::DICOMImageIO::ReadImageInformation()
{
  this->RequirePreconditions();
  Superclass::ReadImageInformation();
}

void vorn::DICOMImageIO::Read(void *buffer)
{
  this->RequirePreconditions();
  Superclass::Read(buffer);
}

vorn::DICOMImageIOFactory::DICOMImageIOFactory()
{
  this->RegisterOverride("itkImageIOBase", "vornDICOMImageIO", "DICOM image IO with the DICOM library's preconditions",
                         true, itk::CreateObjectFunction<DICOMImageIO>::New());
}

vorn::DICOMImageIOFactory::~DICOMImageIOFactory() = default;

const char *vorn::DICOMImageIOFactory::GetITKSourceVersion() const
{
  return ITK_SOURCE_VERSION;
}

const char *vorn::DICOMImageIOFactory::GetDescription() const
{
  return "DICOM image IO with the DICOM library's preconditions";
}

void vorn::DICOMImageIOFactory::RegisterOneFactory()
{
  static std::once_flag registered;
  std::call_once(registered, [] { itk::ObjectFactoryBase::RegisterFactoryInternal(DICOMImageIOFactory::New()); });
}
