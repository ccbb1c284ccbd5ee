/*
 * Supplies the default behaviour that vendor readers inherit, and two functions that copy raw
 * element bytes out of a GDCM data set. Records gather in m_HeaderInformationList, which nothing
 * here fills: the base reader takes no file, so a derived class must override a read method and
 * append to it.
 */
#include "vornDiffusionHeaderDICOMFileReader.h"

#include "vornDiffusionHeaderHelpers.h"
#include "vornLog.h"

#include <gdcmByteValue.h>
#include <gdcmDataElement.h>

#include <algorithm>
#include <cstring>
#include <typeinfo>

vorn::DiffusionHeaderDICOMFileReader::DiffusionHeaderDICOMFileReader() = default;

vorn::DiffusionHeaderDICOMFileReader::~DiffusionHeaderDICOMFileReader() = default;

std::vector<std::string> vorn::DiffusionHeaderDICOMFileReader::GetClassHierarchy() const
{
  return {"DiffusionHeaderDICOMFileReader", diffusionheader::ExternalClassName(typeid(itk::LightObject))};
}

// Ignores the data set and goes through the virtual call, so a reader that overrides only
// ReadDiffusionHeader still works.
bool vorn::DiffusionHeaderDICOMFileReader::ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &)
{
  return this->ReadDiffusionHeader(filename);
}

bool vorn::DiffusionHeaderDICOMFileReader::ReadDiffusionHeader(std::string)
{
  return false;
}

vorn::DiffusionHeaderDICOMFileReader::HeaderInformationList vorn::DiffusionHeaderDICOMFileReader::GetHeaderInformation()
{
  // An empty list is only warned about; the caller still receives it.
  if (m_HeaderInformationList.empty())
    VORN_WARN << "No information retrieved yet. Call AnalyzeInputFiles first!";
  return m_HeaderInformationList;
}

namespace
{
  /** The byte value of a top-level element, or null when there is none. */
  const gdcm::ByteValue *FindByteValue(const gdcm::Tag &tag, const gdcm::DataSet &dataset, bool &present)
  {
    present = false;
    if (!dataset.FindDataElement(tag))
      return nullptr;
    const gdcm::DataElement &element = dataset.GetDataElement(tag);
    const gdcm::ByteValue *bytes = element.GetByteValue();
    // An element without a value is present and empty; a sequence holds no bytes.
    present = bytes != nullptr || element.IsEmpty();
    return bytes;
  }
} // namespace

bool vorn::RevealBinaryTag(gdcm::Tag tag, const gdcm::DataSet &dataset, std::string &target)
{
  bool present = false;
  const gdcm::ByteValue *bytes = FindByteValue(tag, dataset, present);
  if (!present)
    return false;
  // An element that is present but empty counts as found and clears target, unlike a missing one.
  if (bytes == nullptr || bytes->GetPointer() == nullptr)
    target.clear();
  else
    target.assign(bytes->GetPointer(), bytes->GetLength());
  return true;
}

bool vorn::RevealBinaryTagC(gdcm::Tag tag, const gdcm::DataSet &dataset, char *target, std::size_t capacity)
{
  bool present = false;
  const gdcm::ByteValue *bytes = FindByteValue(tag, dataset, present);
  if (!present)
    return false;
  // With capacity 8, a 12-byte value is cut to 8 bytes and a 4-byte one leaves the last 4 alone.
  // No terminating zero is added.
  if (bytes != nullptr && bytes->GetPointer() != nullptr && target != nullptr)
    std::memcpy(target, bytes->GetPointer(), std::min<std::size_t>(bytes->GetLength(), capacity));
  return true;
}
