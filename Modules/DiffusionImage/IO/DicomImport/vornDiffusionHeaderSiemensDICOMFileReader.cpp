/*
 * Extracts the b-value and gradient direction from Siemens files and appends one record per
 * accepted file. ReadDiffusionHeader loads the file up to its pixel data, then
 * ReadDiffusionHeaderOf tries three sources in order: the CSA block, the standard elements, and
 * the first frame's functional groups. For a CSA block, ExtractSiemensDiffusionTagInformation
 * finds elements by name and ParseInputString turns each into numbers, throwing on damage;
 * ReadDiffusionHeaderOf catches the exception and refuses the file. For nested groups,
 * GetTagFromHierarchy fetches the item that holds the wanted element.
 */
#include "vornDiffusionHeaderSiemensDICOMFileReader.h"

#include "vornDiffusionHeaderDicomFile.h"
#include "vornDiffusionHeaderHelpers.h"
#include "vornDiffusionHeaderStandardTags.h"
#include "vornException.h"
#include "vornLog.h"

#include <gdcmByteValue.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>

#include <cmath>
#include <limits>

namespace
{
  // Offsets inside a CSA element, counted from the first character of its name.
  constexpr std::size_t FirstItemOffset = 84;
  constexpr std::size_t ItemHeaderSize = 16;
  constexpr std::size_t ItemLengthOffset = 4;

  /** The element name at the start of a CSA element text, for messages. */
  std::string ElementName(const std::string &input)
  {
    // Without a null character find gives npos, and the cap of 64, the length of the name field,
    // then bounds the excerpt.
    const std::size_t end = input.find('\0');
    return input.substr(0, std::min<std::size_t>(end, 64));
  }

  /** Descends through nested sequences, always into the first item, to the
   *  item whose data set holds targetTag with a value, and copies that data
   *  set into target. */
  bool GetTagFromHierarchy(std::vector<gdcm::Tag> hierarchy,
                           const gdcm::Tag &targetTag,
                           const gdcm::DataSet &dataset,
                           gdcm::DataSet &target)
  {
    if (hierarchy.empty() || !dataset.FindDataElement(hierarchy[0]))
      return false;
    // This pointer must outlive the use of first, which refers into the sequence, also during the
    // recursive call below.
    const gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = dataset.GetDataElement(hierarchy[0]).GetValueAsSQ();
    if (!sequence || sequence->GetNumberOfItems() == 0)
      return false;
    // A one-frame enhanced file has a one-item sequence: it is descended too.
    const gdcm::DataSet &first = sequence->GetItem(1).GetNestedDataSet();
    if (hierarchy.size() > 1)
    {
      // hierarchy is a by-value copy, so dropping its front tag leaves the caller's list intact,
      // and each level finds its own tag at index 0.
      hierarchy.erase(hierarchy.begin());
      return GetTagFromHierarchy(hierarchy, targetTag, first, target);
    }
    if (!first.FindDataElement(targetTag))
      return false;
    const gdcm::ByteValue *value = first.GetDataElement(targetTag).GetByteValue();
    if (value == nullptr || value->GetLength() == 0)
      return false;
    // Written only on success: on every false return target keeps what it held, so
    // ReadDiffusionHeaderOf can go on with its frame without looking at the result.
    target = first;
    return true;
  }
} // namespace

unsigned int vorn::GetHeaderType(std::string text)
{
  return text.find("SV10") != std::string::npos ? 1 : 0;
}

bool vorn::ParseInputString(const std::string &input, std::vector<double> &values, Siemens_Header_Format format)
{
  // Counts and lengths are single signed bytes and move the read position:
  // every offset is checked against the text before it is used.
  if (format.nameFieldLength >= input.size())
    vornThrow() << "CSA element \"" << ElementName(input) << "\" is cut before its value count";
  // The byte is read as signed, so 128 and above come out negative and are rejected below: 0xFF
  // gives -1.
  const int count = static_cast<signed char>(input[format.nameFieldLength]);
  if (count < 0)
    vornThrow() << "CSA element \"" << ElementName(input) << "\" has a negative value count (" << count << ")";

  std::size_t position = FirstItemOffset;
  for (int i = 0; i < count; ++i)
  {
    // After this check position + ItemHeaderSize is at most input.size(), so the substr below
    // cannot throw; it merely shortens a value that runs past the end.
    if (position + ItemHeaderSize > input.size())
      vornThrow() << "CSA element \"" << ElementName(input) << "\" is cut inside the header of item " << i;
    const int length = static_cast<signed char>(input[position + ItemLengthOffset]);
    if (length < 0)
      vornThrow() << "CSA element \"" << ElementName(input) << "\" has a negative length (" << length << ") in item "
                  << i;
    values.push_back(diffusionheader::ParseNumberPrefix(input.substr(position + ItemHeaderSize, length)));
    // The value text is rounded up to whole 4-byte units: length 6 gives 4 * ((6 + 3) / 4) = 8, so
    // the second item starts at 84 + 16 + 8 = 108. Length 0 moves past the header alone.
    position += ItemHeaderSize + 4 * ((static_cast<std::size_t>(length) + 3) / 4);
  }
  // Values already present count too, so a caller that reuses the vector must clear it first.
  return !values.empty();
}

vorn::DiffusionHeaderSiemensDICOMFileReader::DiffusionHeaderSiemensDICOMFileReader()
{
  // Both variants share one layout; the "SV10" signature only tells them apart.
  const Siemens_Header_Format format = {64, "", 4, 4, 4, 4};
  // GetHeaderType gives 0 or 1 as the index into this collection, so both entries must exist even
  // though they are equal.
  m_SiemensFormatsCollection = {format, format};
}

vorn::DiffusionHeaderSiemensDICOMFileReader::~DiffusionHeaderSiemensDICOMFileReader() = default;

std::vector<std::string> vorn::DiffusionHeaderSiemensDICOMFileReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("DiffusionHeaderSiemensDICOMFileReader", Superclass::GetClassHierarchy());
}

bool vorn::DiffusionHeaderSiemensDICOMFileReader::ExtractSiemensDiffusionTagInformation(
    std::string tagString, DiffusionImageDICOMHeaderInformation &headerInformation)
{
  const Siemens_Header_Format format = m_SiemensFormatsCollection.at(GetHeaderType(tagString));

  const std::size_t bValuePosition = tagString.find("B_value");
  if (bValuePosition == std::string::npos)
  {
    VORN_ERROR << "No b value information found. ";
    return false;
  }
  // The text is cut at the element name because ParseInputString counts its offsets from there.
  std::vector<double> values;
  if (!ParseInputString(tagString.substr(bValuePosition), values, format))
  {
    VORN_INFO << "No b-value tag found. ";
    return false;
  }
  // Fractions are cut off here, so 0.9 becomes 0 and counts as a baseline; the functional-group
  // route in ReadDiffusionHeaderOf rounds up instead.
  if (!diffusionheader::ToUnsigned(std::trunc(values[0]), headerInformation.bValue))
    vornThrow() << "CSA b-value " << values[0] << " is not a valid b-value";
  headerInformation.diffusionInformationFound = true;
  if (headerInformation.bValue == 0)
  {
    headerInformation.isBaseline = true;
    return true;
  }

  const std::size_t directionPosition = tagString.find("DiffusionGradientDirection");
  if (directionPosition == std::string::npos)
  {
    VORN_WARN << "No gradient direction information, but non-zero b-value. Possibly an IVIM dataset. "
              << "\n"
              << "The volume has no direction to fit (isotropic or trace-weighted).";
    // The flag is set although the result is false: the mosaic reader checks it to keep such a
    // volume.
    headerInformation.isIsotropic = true;
    headerInformation.gradientDirection.fill(1.0);
    return false;
  }
  values.clear();
  if (!ParseInputString(tagString.substr(directionPosition), values, format))
    return true;
  // Any other count is refused before copy_in, which reads exactly three numbers.
  if (values.size() != 3)
  {
    VORN_ERROR << " Retrieved gradient information of length " << values.size();
    return false;
  }
  headerInformation.gradientDirection.copy_in(values.data());
  if (headerInformation.gradientDirection.two_norm() < std::numeric_limits<double>::epsilon())
  {
    headerInformation.isIsotropic = true;
    headerInformation.gradientDirection.fill(1.0);
  }
  return true;
}

bool vorn::DiffusionHeaderSiemensDICOMFileReader::ReadDiffusionHeader(std::string filename)
{
  VORN_INFO << " -- Analyzing: " << filename;
  gdcm::Reader reader;
  if (!diffusionheader::ReadDicomFile(filename, reader))
    return false;
  return this->ReadDiffusionHeaderOf(filename, reader.GetFile().GetDataSet());
}

bool vorn::DiffusionHeaderSiemensDICOMFileReader::ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset)
{

  DiffusionImageDICOMHeaderInformation headerInformation;
  std::string csa;
  if (RevealBinaryTag(gdcm::Tag(0x0029, 0x1010), dataset, csa))
  {
    try
    {
      // The result is ignored: a block without a b-value or direction still yields a record, and
      // only an exception refuses the file.
      this->ExtractSiemensDiffusionTagInformation(csa, headerInformation);
    }
    catch (const vorn::Exception &e)
    {
      VORN_ERROR << "Unreadable Siemens CSA header in " << filename << ": " << e.GetDescription();
      return false;
    }
    m_HeaderInformationList.push_back(headerInformation);
    return true;
  }

  // No CSA header: the standard elements (as newer scanners write them, at
  // top level or in the functional groups), else the enhanced file's private ones.
  const gdcm::Tag perFrameGroups(0x5200, 0x9230);
  gdcm::DataSet frame;
  if (diffusionheader::ReadStandardDiffusionTags(dataset, filename, headerInformation, true))
  {
    // Enhanced files keep the direction in the vendor's per-frame sequence.
    double direction[3] = {0, 0, 0};
    if (headerInformation.isIsotropic &&
        GetTagFromHierarchy({perFrameGroups, gdcm::Tag(0x0021, 0x11FE)}, gdcm::Tag(0x0021, 0x1146), dataset, frame) &&
        RevealBinaryTagC(gdcm::Tag(0x0021, 0x1146), frame, reinterpret_cast<char *>(direction), sizeof(direction)))
    {
      headerInformation.gradientDirection.copy_in(direction);
      // A NaN length compares false with epsilon, so is_finite has to be tested separately.
      headerInformation.isIsotropic = !headerInformation.gradientDirection.is_finite() ||
                                      headerInformation.gradientDirection.two_norm() <
                                          std::numeric_limits<double>::epsilon();
      if (headerInformation.isIsotropic)
        headerInformation.gradientDirection.fill(0);
    }
    m_HeaderInformationList.push_back(headerInformation);
    return true;
  }
  // If no item is found, frame stays empty, b stays 0 and diffusionInformationFound is not set by
  // this route.
  GetTagFromHierarchy({perFrameGroups, gdcm::Tag(0x0018, 0x9117)}, gdcm::Tag(0x0018, 0x9087), dataset, frame);
  double b = 0;
  if (RevealBinaryTagC(gdcm::Tag(0x0018, 0x9087), frame, reinterpret_cast<char *>(&b), sizeof(b)))
  {
    VORN_INFO << b;
    if (!diffusionheader::ToUnsigned(std::ceil(b), headerInformation.bValue))
    {
      VORN_ERROR << "Unreadable diffusion b-value " << b << " in " << filename;
      return false;
    }
    headerInformation.isBaseline = headerInformation.bValue == 0;
    headerInformation.diffusionInformationFound = true;
  }

  // A file without a b-value also comes through here, as isBaseline is set only after one was
  // read; its record keeps b-value 0 and is not marked isotropic, because that needs a b-value
  // above 0.
  if (!headerInformation.isBaseline)
  {
    // On success this replaces the b-value item in frame with the one holding the direction, so
    // the b-value must be read first.
    GetTagFromHierarchy({perFrameGroups, gdcm::Tag(0x0021, 0x11FE)}, gdcm::Tag(0x0021, 0x1146), dataset, frame);
    double direction[3] = {1, 0, -1};
    const bool found =
        RevealBinaryTagC(gdcm::Tag(0x0021, 0x1146), frame, reinterpret_cast<char *>(direction), sizeof(direction));
    if (found)
      VORN_INFO << "(" << direction[0] << "," << direction[1] << "," << direction[2] << ")";
    headerInformation.gradientDirection.copy_in(direction);
    // (1,0,-1) is a placeholder, no direction to fit.
    if (headerInformation.bValue > 0 &&
        (!found || headerInformation.gradientDirection.two_norm() < std::numeric_limits<double>::epsilon()))
      headerInformation.isIsotropic = true;
  }
  m_HeaderInformationList.push_back(headerInformation);
  return true;
}
