#include "vornDiffusionDicomFileCheck.h"

#include "vornDICOMNumbers.h"

#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

namespace
{
  const gdcm::Tag TagSamplesPerPixel(0x0028, 0x0002);
  const gdcm::Tag TagPhotometricInterpretation(0x0028, 0x0004);
  const gdcm::Tag TagNumberOfFrames(0x0028, 0x0008);
  const gdcm::Tag TagRows(0x0028, 0x0010);
  const gdcm::Tag TagColumns(0x0028, 0x0011);
  const gdcm::Tag TagBitsAllocated(0x0028, 0x0100);
  const gdcm::Tag TagBitsStored(0x0028, 0x0101);
  const gdcm::Tag TagPixelData(0x7FE0, 0x0010);
  const gdcm::Tag TagImageOrientationPatient(0x0020, 0x0037);
  const gdcm::Tag TagImagePositionPatient(0x0020, 0x0032);
  const gdcm::Tag TagSharedFunctionalGroups(0x5200, 0x9229);
  const gdcm::Tag TagPerFrameFunctionalGroups(0x5200, 0x9230);
  const gdcm::Tag TagPlaneOrientationSequence(0x0020, 0x9116);
  const gdcm::Tag TagPlanePositionSequence(0x0020, 0x9113);

  /** The raw bytes of the element; false when the data set lacks it or it holds no bytes. */
  bool ElementBytes(const gdcm::DataSet &dataset, const gdcm::Tag &tag, std::string &bytes)
  {
    if (!dataset.FindDataElement(tag))
      return false;
    const gdcm::ByteValue *value = dataset.GetDataElement(tag).GetByteValue();
    if (value == nullptr || value->GetPointer() == nullptr)
      return false;
    bytes.assign(value->GetPointer(), value->GetLength());
    return true;
  }

  /** An unsigned short element (US) in the data set's byte order. */
  bool ElementUnsignedShort(const gdcm::DataSet &dataset, const gdcm::Tag &tag, bool bigEndian, std::uint64_t &number)
  {
    std::string bytes;
    if (!ElementBytes(dataset, tag, bytes) || bytes.size() != 2)
      return false;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    number = bigEndian ? (first << 8u) | second : (second << 8u) | first;
    return true;
  }

  std::string TaggedName(const gdcm::Tag &tag, const char *name)
  {
    std::ostringstream text;
    text << name << " (" << std::hex << std::uppercase << std::setfill('0') << std::setw(4) << tag.GetGroup() << ","
         << std::setw(4) << tag.GetElement() << ")";
    return text.str();
  }

  /** The data set of the first item of the sequence, null without one. */
  const gdcm::DataSet *FirstItemOf(const gdcm::DataSet &dataset, const gdcm::Tag &tag)
  {
    if (!dataset.FindDataElement(tag))
      return nullptr;
    gdcm::SmartPointer<gdcm::SequenceOfItems> items = dataset.GetDataElement(tag).GetValueAsSQ();
    if (!items || items->GetNumberOfItems() == 0)
      return nullptr;
    return &items->GetItem(1).GetNestedDataSet();
  }

  /** The text of a geometry element: at top level, else in the first frame's
   *  or the shared functional group's macro (multi-frame files). */
  bool GeometryElementText(const gdcm::DataSet &dataset, const gdcm::Tag &tag, const gdcm::Tag &macro, std::string &text)
  {
    if (ElementBytes(dataset, tag, text))
      return true;
    for (const gdcm::Tag &groups : {TagPerFrameFunctionalGroups, TagSharedFunctionalGroups})
    {
      const gdcm::DataSet *group = FirstItemOf(dataset, groups);
      const gdcm::DataSet *item = group != nullptr ? FirstItemOf(*group, macro) : nullptr;
      if (item != nullptr && ElementBytes(*item, tag, text))
        return true;
    }
    return false;
  }

  std::string CheckPlaneGeometry(const std::string &file,
                            const gdcm::DataSet &dataset,
                            vorn::DiffusionDicomFileCheck::Facts &facts)
  {
    const std::string orientationName = TaggedName(TagImageOrientationPatient, "Image Orientation (Patient)");
    const std::string positionName = TaggedName(TagImagePositionPatient, "Image Position (Patient)");
    std::string text;
    std::vector<double> numbers;
    if (!GeometryElementText(dataset, TagImageOrientationPatient, TagPlaneOrientationSequence, text))
      return file + " has no " + orientationName + ": its slices cannot be placed";
    if (!vorn::ParseDICOMNumbers(vorn::DiffusionDicomFileCheck::Unpadded(text), numbers) || numbers.size() != 6)
      return file + ": its " + orientationName + " \"" + vorn::DiffusionDicomFileCheck::Unpadded(text) + "\" is not six numbers";
    for (unsigned int k = 0; k < 6; ++k)
      facts.orientation[k] = numbers[k];
    const double row = std::sqrt(numbers[0] * numbers[0] + numbers[1] * numbers[1] + numbers[2] * numbers[2]);
    const double column = std::sqrt(numbers[3] * numbers[3] + numbers[4] * numbers[4] + numbers[5] * numbers[5]);
    const double dot = numbers[0] * numbers[3] + numbers[1] * numbers[4] + numbers[2] * numbers[5];
    const double tolerance = vorn::DiffusionDicomFileCheck::OrientationTolerance;
    if (!(std::abs(row - 1) <= tolerance && std::abs(column - 1) <= tolerance && std::abs(dot) <= tolerance))
    {
      std::ostringstream reason;
      reason << file << ": its " << orientationName << " \"" << vorn::DiffusionDicomFileCheck::Unpadded(text)
             << "\" is no pair of unit axes at right angles (lengths " << row << " and " << column
             << ", cosine between them " << dot << "; tolerance " << tolerance << ")";
      return reason.str();
    }
    if (!GeometryElementText(dataset, TagImagePositionPatient, TagPlanePositionSequence, text))
      return file + " has no " + positionName + ": its slices cannot be placed";
    if (!vorn::ParseDICOMNumbers(vorn::DiffusionDicomFileCheck::Unpadded(text), numbers) || numbers.size() != 3)
      return file + ": its " + positionName + " \"" + vorn::DiffusionDicomFileCheck::Unpadded(text) + "\" is not three numbers";
    for (unsigned int k = 0; k < 3; ++k)
      facts.position[k] = numbers[k];
    return std::string();
  }
} // namespace

std::string vorn::DiffusionDicomFileCheck::Unpadded(const std::string &text)
{
  const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
  if (end == std::string::npos)
    return std::string();
  const std::size_t begin = text.find_first_not_of(' ');
  return text.substr(begin, end + 1 - begin);
}

std::string vorn::DiffusionDicomFileCheck::Check(const std::string &file, Facts &facts)
{
  facts = Facts();
  gdcm::Reader reader;
  reader.SetFileName(file.c_str());
  if (!reader.Read())
    return file + " cannot be read as DICOM (damaged or cut short)";
  const gdcm::DataSet &dataset = reader.GetFile().GetDataSet();
  const gdcm::TransferSyntax syntax = reader.GetFile().GetHeader().GetDataSetTransferSyntax();
  const bool bigEndian = syntax.GetSwapCode() == gdcm::SwapCode::BigEndian;

  std::string text;
  if (!ElementBytes(dataset, TagPhotometricInterpretation, text))
    return file + " has no " + TaggedName(TagPhotometricInterpretation, "Photometric Interpretation");
  text = vorn::DiffusionDicomFileCheck::Unpadded(text);
  if (text != "MONOCHROME1" && text != "MONOCHROME2")
    return file + ": its " + TaggedName(TagPhotometricInterpretation, "Photometric Interpretation") + " is \"" + text +
           "\"; a diffusion series holds grey values (MONOCHROME1 or MONOCHROME2)";

  struct Count
  {
    const gdcm::Tag &tag;
    const char *name;
    std::uint64_t value;
  };
  Count samples{TagSamplesPerPixel, "Samples per Pixel", 0};
  Count rows{TagRows, "Rows", 0};
  Count columns{TagColumns, "Columns", 0};
  Count allocated{TagBitsAllocated, "Bits Allocated", 0};
  Count stored{TagBitsStored, "Bits Stored", 0};
  for (Count *count : {&samples, &rows, &columns, &allocated, &stored})
    if (!ElementUnsignedShort(dataset, count->tag, bigEndian, count->value))
      return file + " has no readable " + TaggedName(count->tag, count->name);
  auto figure = [&file](const Count &count, const std::string &why) {
    return file + ": its " + TaggedName(count.tag, count.name) + " is " + std::to_string(count.value) + why;
  };
  if (samples.value != 1)
    return figure(samples, "; a diffusion series holds one grey value per pixel");
  if (rows.value == 0)
    return figure(rows, "");
  if (columns.value == 0)
    return figure(columns, "");
  if (stored.value == 0 || stored.value > allocated.value)
    return figure(stored, " for " + std::to_string(allocated.value) + " bits allocated");
  if (!(allocated.value == 8 || allocated.value == 16 || (allocated.value == 32 && stored.value > 16)))
    return figure(allocated, " for " + std::to_string(stored.value) +
                               " bits stored; 8 or 16 are read (32 for values of more than 16 bits)");

  std::uint64_t frames = 1;
  if (ElementBytes(dataset, TagNumberOfFrames, text) && !vorn::DiffusionDicomFileCheck::Unpadded(text).empty())
  {
    std::vector<double> numbers;
    if (!ParseDICOMNumbers(vorn::DiffusionDicomFileCheck::Unpadded(text), numbers) || numbers.size() != 1 || numbers[0] < 1 ||
        numbers[0] != std::floor(numbers[0]) || numbers[0] > 1e6)
      return file + ": its " + TaggedName(TagNumberOfFrames, "Number of Frames") + " is \"" + vorn::DiffusionDicomFileCheck::Unpadded(text) +
             "\", not a whole number of at least 1";
    frames = static_cast<std::uint64_t>(numbers[0]);
  }

  if (!dataset.FindDataElement(TagPixelData))
    return file + " holds no " + TaggedName(TagPixelData, "Pixel Data");
  const gdcm::DataElement &pixels = dataset.GetDataElement(TagPixelData);
  // Compressed pixel data come in fragments whose decoded size the codec
  // checks; native data must be exactly what the header describes.
  if (pixels.GetSequenceOfFragments() == nullptr)
  {
    const gdcm::ByteValue *value = pixels.GetByteValue();
    const std::uint64_t length = value != nullptr ? static_cast<std::uint64_t>(value->GetLength()) : 0;
    const std::uint64_t expected = rows.value * columns.value * frames * (allocated.value / 8);
    if (!(length == expected || (expected % 2 == 1 && length == expected + 1)))
    {
      std::ostringstream reason;
      reason << file << ": its " << TaggedName(TagPixelData, "Pixel Data") << " holds " << length << " bytes, but "
             << rows.value << " rows x " << columns.value << " columns x " << frames << " frames x "
             << allocated.value / 8 << " bytes need " << expected;
      return reason.str();
    }
  }
  if (ElementBytes(dataset, gdcm::Tag(0x0008, 0x0008), text))
    facts.imageType = vorn::DiffusionDicomFileCheck::Unpadded(text);
  if (ElementBytes(dataset, gdcm::Tag(0x0020, 0x000E), text))
    facts.seriesInstanceUid = vorn::DiffusionDicomFileCheck::Unpadded(text);
  // Without it a file cannot be told to belong to its series: alone it would
  // pass for a series of its own.
  if (facts.seriesInstanceUid.empty())
    return file + " has no " + TaggedName(gdcm::Tag(0x0020, 0x000E), "Series Instance UID");
  facts.rows = rows.value;
  facts.columns = columns.value;
  facts.frames = frames;
  return CheckPlaneGeometry(file, dataset, facts);
}

std::string vorn::DiffusionDicomFileCheck::CheckMosaic(const std::string &file,
                                                       const Facts &facts,
                                                       std::uint64_t imagesInMosaic)
{
  // More tiles than pixels never fit; the bound also keeps t x t in range.
  const bool countable = imagesInMosaic > 0 && imagesInMosaic <= facts.rows * facts.columns;
  std::uint64_t tiles = 1;
  while (countable && tiles * tiles < imagesInMosaic)
    ++tiles;
  if (!countable || facts.frames != 1 || facts.rows / tiles == 0 || facts.columns / tiles == 0)
    return file + ": its CSA NumberOfImagesInMosaic " + std::to_string(imagesInMosaic) + " does not fit its " +
           std::to_string(facts.rows) + " x " + std::to_string(facts.columns) + " pixel frame" +
           (facts.frames != 1 ? " (" + std::to_string(facts.frames) + " frames)" : std::string());
  return std::string();
}
