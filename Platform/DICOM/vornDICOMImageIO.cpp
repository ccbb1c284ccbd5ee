/*
 * Puts a check in front of ITK's GDCM reading, so that a file is refused with a reason, and offers
 * the checking IO to ITK's factory lookup. CanReadFile, ReadImageInformation and Read share one
 * kept verdict, which is taken again when the path or the file's identity changes. Reading the
 * header then tests the geometry twice, as the file's text and as the IO derived it, while reading
 * pixels turns a decoding failure into a message with the transfer syntax. The verdict is replaced
 * without a lock, so one IO object must not serve two threads at once.
 */
#include "vornDICOMImageIO.h"

#include "vornDICOMReadPreconditions.h"
#include "vornException.h"
#include "vornDICOMNumbers.h"
#include "vornDICOMParallel.h"
#include "vornImageIOCheckSupport.h"
#include "vornImageIOGeometryCheck.h"

#include <gdcmReader.h>
#include <gdcmTrace.h>
#include <gdcmTransferSyntax.h>
#include <gdcmUIDs.h>
#include <itkMetaDataObject.h>
#include <vnl/vnl_cross.h>
#include <vnl/vnl_vector_fixed.h>

#include <itkVersion.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace
{
  /** The signature ITK's DICOM IO looks for before it asks GDCM: "DICM"
   *  after the preamble, or a data set that begins with group 0002 or 0008. */
  bool LooksLikeDicom(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    char head[132] = {};
    file.read(head, sizeof(head));
    // A short or unopened file fails the read, but the count still tells how many bytes of head
    // are real.
    const std::streamsize count = file.gcount();
    if (count >= 132 && std::memcmp(head + 128, "DICM", 4) == 0)
      return true;
    if (count < 2)
      return false;
    // The group number is read low byte first: bytes 08 00 give 0x0008. The unsigned casts keep
    // bytes above 0x7F from turning negative.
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

// Defined here because the unique_ptr can only delete Verdict where the struct is complete.
vorn::DICOMImageIO::~DICOMImageIO() = default;

const vorn::DICOMImageIO::Verdict &vorn::DICOMImageIO::VerdictOn(const std::string &path)
{
  // Taken before the check, so a file that changes during it no longer matches at the next call
  // and is checked again.
  const IOCheck::FileIdentity identity = IOCheck::FileIdentity::OfPath(path);
  // An identity that cannot be established matches nothing, so such a file is checked on every
  // call.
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
  // These need the dictionary that the superclass call has just filled.
  this->CheckGeometryElement("0020|0037", "Image Orientation (Patient)", 6);
  this->CheckGeometryElement("0020|0032", "Image Position (Patient)", 3);
  this->CheckGeometryElement("0028|0030", "Pixel Spacing", 2);
  ImageIOGeometryCheck::CheckGeometry(this, this->GetFileName());
}

namespace
{
  std::string Trimmed(const std::string &text)
  {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Text of nothing but padding becomes empty, which the number parser refuses.
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
  }
} // namespace

bool vorn::DICOMImageIO::UsableGeometry(const std::string &text, std::size_t count)
{
  std::vector<double> numbers;
  bool usable = ParseDICOMNumbers(Trimmed(text), numbers) && numbers.size() == count;
  if (usable && count == 2)
    usable = numbers[0] > 0 && numbers[1] > 0;
  if (usable && count == 6)
  {
    const vnl_vector_fixed<double, 3> row(numbers[0], numbers[1], numbers[2]);
    const vnl_vector_fixed<double, 3> column(numbers[3], numbers[4], numbers[5]);
    const double norms = row.magnitude() * column.magnitude();
    // The cross product's length is the norms times the sine of the angle between the axes, so the
    // test does not depend on their lengths. 1\0\0\0\1\0 gives 1 > 0.001 and passes; 1\0\0\1\0\0
    // gives 0 and is refused.
    usable = norms > 0 && vnl_cross_3d(row, column).magnitude() > 1e-3 * norms;
  }
  return usable;
}

void vorn::DICOMImageIO::CheckGeometryElement(const char *key, const char *name, std::size_t count) const
{
  std::string text;
  // An element the file does not hold passes; only values that are present are judged.
  if (!itk::ExposeMetaData<std::string>(this->GetMetaDataDictionary(), key, text))
    return;
  if (!UsableGeometry(text, count))
    vornThrow() << "Cannot read \"" << this->GetFileName() << "\": its " << name << " (" << key << ") is \""
                << Trimmed(text) << "\", not " << count << " usable numbers";
}

void vorn::DICOMImageIO::Read(void *buffer)
{
  // Outside the try, so that a precondition's refusal keeps its own wording.
  this->RequirePreconditions();
  // The codecs report a damaged stream on the console, line by line; the one
  // refusal below says it instead.
  try
  {
    const vorn::DICOMConsoleSilence silence;
    Superclass::Read(buffer);
  }
  catch (const itk::ExceptionObject &)
  {
    // The file is read once more just to learn its transfer syntax; if that fails too, the message
    // says "unknown".
    gdcm::Reader reader;
    reader.SetFileName(this->GetFileName());
    std::string syntax = "unknown";
    if (reader.Read())
    {
      gdcm::UIDs uid;
      const char *text = gdcm::TransferSyntax::GetTSString(reader.GetFile().GetHeader().GetDataSetTransferSyntax());
      if (text != nullptr && uid.SetFromUID(text) && uid.GetName() != nullptr)
        syntax = std::string(uid.GetName()) + ", " + text;
      else if (text != nullptr)
        syntax = text;
    }
    throw itk::ExceptionObject(__FILE__, __LINE__,
                               std::string(this->GetFileName()) + ": its Pixel Data (7FE0,0010) cannot be decoded "
                                                                  "(transfer syntax " + syntax +
                                 "): the compressed stream is damaged",
                               ITK_LOCATION);
  }
}

vorn::DICOMImageIOFactory::DICOMImageIOFactory()
{
  // ITK's readers ask the factories for "itkImageIOBase" and take an IO whose CanReadFile accepts
  // the file, so the override is registered under that base name.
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
  // Concurrent callers wait until the first registration is done; if it throws, the next call
  // tries again.
  std::call_once(registered, [] { itk::ObjectFactoryBase::RegisterFactoryInternal(DICOMImageIOFactory::New()); });
}
