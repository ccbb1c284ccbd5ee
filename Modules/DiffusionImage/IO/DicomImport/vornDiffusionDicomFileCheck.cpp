/*
 * Decides whether one DICOM file of a diffusion series may be decoded, from its header elements
 * and the length of its pixel data alone. The three Check overloads funnel into the one taking a
 * gdcm::File, which tests pixel description, frame count, pixel data size, series UID, frame
 * positions and plane geometry in that order and stops at the first failure. A failure comes back
 * as a one-line reason and success as an empty string, so callers test for emptiness. The Facts
 * that Check collects are the input of CheckSameAsFirst and CheckMosaic, which read no file
 * themselves and therefore need a Check that succeeded first.
 */
#include "vornDiffusionDicomFileCheck.h"

#include "vornDICOMFileBytes.h"
#include "vornDICOMNumbers.h"
#include "vornDICOMReadPreconditions.h"
#include "vornDiffusionHeaderStandardTags.h"

#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmSequenceOfItems.h>

#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>
#include <vector>

namespace
{
  // Static storage matters here: the Count and Meaning structs further down hold references to
  // these tags, not copies.
  const gdcm::Tag TagSamplesPerPixel(0x0028, 0x0002);
  const gdcm::Tag TagPhotometricInterpretation(0x0028, 0x0004);
  const gdcm::Tag TagNumberOfFrames(0x0028, 0x0008);
  const gdcm::Tag TagRows(0x0028, 0x0010);
  const gdcm::Tag TagColumns(0x0028, 0x0011);
  const gdcm::Tag TagBitsAllocated(0x0028, 0x0100);
  const gdcm::Tag TagBitsStored(0x0028, 0x0101);
  const gdcm::Tag TagHighBit(0x0028, 0x0102);
  const gdcm::Tag TagPixelRepresentation(0x0028, 0x0103);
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
    // GetByteValue gives null for an element that holds a sequence, so such an element counts as
    // having no bytes. On every false return the caller's string keeps its former content.
    const gdcm::ByteValue *value = dataset.GetDataElement(tag).GetByteValue();
    if (value == nullptr || value->GetPointer() == nullptr)
      return false;
    bytes.assign(value->GetPointer(), value->GetLength());
    return true;
  }

  /** An unsigned short element (US). The DICOM library has turned the
   *  values of a big-endian data set into little-endian ones on reading. */
  bool ElementUnsignedShort(const gdcm::DataSet &dataset, const gdcm::Tag &tag, std::uint64_t &number)
  {
    std::string bytes;
    // Exactly two bytes are accepted, so an element with several values, or one written as text,
    // is refused instead of being read by its first value.
    if (!ElementBytes(dataset, tag, bytes) || bytes.size() != 2)
      return false;
    // The casts to unsigned char keep bytes of 0x80 and above from being sign-extended. Bytes 0x80
    // 0x01 give 0x80 | 0x01 << 8 = 384.
    number = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8u;
    return true;
  }

  // Builds the label used in the messages, such as "Rows (0028,0010)". The width is set twice
  // because a stream drops it after each output, while hex, uppercase and the fill character stay
  // in force.
  std::string TaggedName(const gdcm::Tag &tag, const char *name)
  {
    std::ostringstream text;
    text << name << " (" << std::hex << std::uppercase << std::setfill('0') << std::setw(4) << tag.GetGroup() << ","
         << std::setw(4) << tag.GetElement() << ")";
    return text.str();
  }

  /** The text of a geometry element: at top level, else in the first frame's
   *  or the shared functional group's macro (multi-frame files). */
  bool GeometryElementText(const gdcm::DataSet &dataset, const gdcm::Tag &tag, const gdcm::Tag &macro, std::string &text)
  {
    if (ElementBytes(dataset, tag, text))
      return true;
    // The first frame's own macro is asked before the shared one, so a value given per frame wins.
    // Only the first item is looked at, which makes the result the geometry of frame 1 and not
    // that of the whole stack.
    for (const gdcm::Tag &groups : {TagPerFrameFunctionalGroups, TagSharedFunctionalGroups})
    {
      gdcm::DataSet group;
      gdcm::DataSet item;
      if (vorn::diffusionheader::FirstItem(dataset, groups, group) &&
          vorn::diffusionheader::FirstItem(group, macro, item) && ElementBytes(item, tag, text))
        return true;
    }
    return false;
  }

  /** A multi-frame file holds one volume: its frames lie at as many slice
   *  positions as there are frames. Frames that repeat a position are those
   *  of further volumes, which the series' volume split (a file per volume)
   *  cannot tell apart. Empty when the frames' positions are all distinct or
   *  the file gives none per frame. */
  std::string CheckFramesOfOneVolume(const std::string &file, const gdcm::DataSet &dataset, std::uint64_t frames)
  {
    // A single frame cannot repeat a position, and a file without per-frame groups offers nothing
    // to compare; both pass.
    if (frames < 2 || !dataset.FindDataElement(TagPerFrameFunctionalGroups))
      return std::string();
    const gdcm::SmartPointer<gdcm::SequenceOfItems> groups =
      dataset.GetDataElement(TagPerFrameFunctionalGroups).GetValueAsSQ();
    if (!groups)
      return std::string();
    const std::string name = TaggedName(TagPerFrameFunctionalGroups, "Per-frame Functional Groups Sequence");
    // The count of distinct positions is compared with the frame count below, which means
    // something only with exactly one item per frame.
    if (groups->GetNumberOfItems() != frames)
      return file + ": its " + name + " holds " + std::to_string(groups->GetNumberOfItems()) + " items for " +
             std::to_string(frames) + " frames";
    std::set<std::vector<double>> positions;
    // GDCM numbers sequence items from 1, hence the start at 1 and the inclusive end.
    for (gdcm::SequenceOfItems::SizeType f = 1; f <= groups->GetNumberOfItems(); ++f)
    {
      gdcm::DataSet plane;
      std::string text;
      std::vector<double> numbers;
      // One frame without a position is enough to drop the test: the positions gathered so far are
      // discarded and the file passes this check.
      if (!vorn::diffusionheader::FirstItem(groups->GetItem(f).GetNestedDataSet(), TagPlanePositionSequence, plane) ||
          !ElementBytes(plane, TagImagePositionPatient, text))
        return std::string();
      if (!vorn::ParseDICOMNumbers(vorn::DiffusionDicomFileCheck::Unpadded(text), numbers) || numbers.size() != 3)
        return file + ": the " + TaggedName(TagImagePositionPatient, "Image Position (Patient)") + " \"" +
               vorn::DiffusionDicomFileCheck::Unpadded(text) + "\" of its frame " + std::to_string(f) +
               " is not three numbers";
      // Rounding to three decimals makes positions that differ only by written precision equal in
      // the set: 12.00004 and 12 both become 12. Without it a repeated position could pass for a
      // new one.
      for (double &x : numbers)
        x = std::round(x * 1e3) / 1e3;
      positions.insert(numbers);
    }
    // The set keeps each position once, so 60 frames over 30 slice positions leave 30 entries and
    // the file is refused as holding more than one volume.
    if (positions.size() == frames)
      return std::string();
    return file + " holds " + std::to_string(frames) + " frames at " + std::to_string(positions.size()) +
           " slice positions, the volumes of a series in one multi-frame file; it is read as one file per volume";
  }

  // Reads orientation and position into facts and returns the reason when either is missing,
  // malformed or not orthonormal. The values are stored before the axes are tested, so after a
  // refusal facts may hold an orientation that did not pass.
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
    // The dot product equals the cosine of the angle only for unit vectors, which the two length
    // tests beside it demand within the tolerance.
    const double dot = numbers[0] * numbers[3] + numbers[1] * numbers[4] + numbers[2] * numbers[5];
    const double tolerance = vorn::DiffusionDicomFileCheck::OrientationTolerance;
    // Written as a negated conjunction so that a NaN, for which every comparison is false, ends in
    // refusal. With a tolerance of 0.001 a length of 0.9995 passes and one of 0.998 does not.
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
  // The explicit length 2 puts the zero byte into the set; built from the plain literal, the
  // string would end before it. "ABC \0" is thus cut back to "ABC".
  const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
  if (end == std::string::npos)
    return std::string();
  // A character that is no padding is known to exist here, so begin is a valid index not beyond
  // end.
  const std::size_t begin = text.find_first_not_of(' ');
  return text.substr(begin, end + 1 - begin);
}

// For callers that need only the facts: the reader, and the data set in it, are dropped on return.
std::string vorn::DiffusionDicomFileCheck::Check(const std::string &file, Facts &facts)
{
  gdcm::Reader reader;
  return Check(file, reader, facts);
}

// Clears facts before reading, so a file that cannot be opened or parsed leaves defaults and not
// the values of the file checked before it.
std::string vorn::DiffusionDicomFileCheck::Check(const std::string &file, gdcm::Reader &reader, Facts &facts)
{
  facts = Facts();
  // The data set takes its own copy of every value: the stream may end
  // with this call.
  DICOMFileStream stream(file);
  reader.SetStream(stream);
  if (!stream.IsOpen() || !reader.Read())
    return file + " cannot be read as DICOM (damaged or cut short)";
  return Check(file, reader.GetFile(), facts);
}

// Runs the tests from cheap header values to geometry, each relying on the ones before it. Facts
// are filled only after the pixel data test, so an earlier refusal leaves them at their defaults.
std::string vorn::DiffusionDicomFileCheck::Check(const std::string &file, const gdcm::File &dicom, Facts &facts)
{
  facts = Facts();
  const gdcm::DataSet &dataset = dicom.GetDataSet();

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
  // The loop goes through pointers so that the named counts themselves receive the values. An
  // element that is missing or not two bytes long is refused here, before its value is used.
  for (Count *count : {&samples, &rows, &columns, &allocated, &stored})
    if (!ElementUnsignedShort(dataset, count->tag, count->value))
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
  // Refusing 0 here also keeps stored.value - 1 in the High Bit messages below from wrapping
  // around.
  if (stored.value == 0 || stored.value > allocated.value)
    return figure(stored, " for " + std::to_string(allocated.value) + " bits allocated");
  // 32 bits are let through only when the values need them: 32 allocated with 24 stored passes, 32
  // with 12 stored is refused, and so is 12 allocated.
  if (!(allocated.value == 8 || allocated.value == 16 || (allocated.value == 32 && stored.value > 16)))
    return figure(allocated, " for " + std::to_string(stored.value) +
                               " bits stored; 8 or 16 are read (32 for values of more than 16 bits)");
  // The pixel module allows one High Bit only, one less than Bits Stored;
  // the decoder would take any other for where the stored bits lie.
  Count high{TagHighBit, "High Bit", 0};
  if (!ElementUnsignedShort(dataset, high.tag, high.value))
    return file + " has no readable " + TaggedName(high.tag, high.name) + " (it must be Bits Stored - 1, " +
           std::to_string(stored.value - 1) + ")";
  // Adding 1 to the High Bit avoids a subtraction on unsigned numbers. For 12 stored bits only 11
  // passes.
  if (high.value + 1 != stored.value)
    return figure(high, " for " + std::to_string(stored.value) + " bits stored; it must be Bits Stored - 1, " +
                          std::to_string(stored.value - 1));

  std::uint64_t frames = 1;
  // A missing or blank Number of Frames leaves the count at 1.
  if (ElementBytes(dataset, TagNumberOfFrames, text) && !vorn::DiffusionDicomFileCheck::Unpadded(text).empty())
  {
    std::vector<double> numbers;
    // The comparison with floor refuses fractions such as 2.5. The upper bound of 1e6 keeps the
    // cast exact and the byte count below within 64 bits: 65535 x 65535 x 1e6 x 4 is about 1.7e16.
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
  // checks; of them the frames must fit: no fewer fragments than frames, and
  // an offset table, where there is one, of one offset per frame. Native
  // data must be exactly what the header describes.
  if (const gdcm::SequenceOfFragments *fragments = pixels.GetSequenceOfFragments())
  {
    const std::string name = TaggedName(TagPixelData, "Pixel Data");
    const std::uint64_t count = fragments->GetNumberOfFragments();
    // Each offset in the table takes four bytes. An empty table gives 0, which is accepted below
    // as no table at all.
    const std::uint64_t offsets = fragments->GetTable().GetByteValue() != nullptr
                                    ? fragments->GetTable().GetByteValue()->GetLength() / 4
                                    : 0;
    // Only too few fragments are refused, because one frame may be spread over several.
    if (count < frames)
      return file + ": its encapsulated " + name + " holds " + std::to_string(count) + " fragments for " +
             std::to_string(frames) + " frames";
    if (offsets != 0 && offsets != frames)
      return file + ": the Basic Offset Table of its encapsulated " + name + " gives " + std::to_string(offsets) +
             " offsets for " + std::to_string(frames) + " frames";
  }
  else
  {
    const gdcm::ByteValue *value = pixels.GetByteValue();
    const std::uint64_t length = value != nullptr ? static_cast<std::uint64_t>(value->GetLength()) : 0;
    // 128 rows x 128 columns x 1 frame x 2 bytes need 32768 bytes. A 3 x 5 frame of 8-bit pixels
    // needs 15, and 16 is accepted too because DICOM pads values to an even length. Missing bytes
    // count as length 0 and fail, since every factor is at least 1.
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
  // Read again because text has since been overwritten by other elements.
  facts.photometric = vorn::DiffusionDicomFileCheck::Unpadded(
    ElementBytes(dataset, TagPhotometricInterpretation, text) ? text : std::string());
  facts.bitsStored = stored.value;
  // A missing Pixel Representation is no reason to refuse: it counts as 0, unsigned.
  if (!ElementUnsignedShort(dataset, TagPixelRepresentation, facts.pixelRepresentation))
    facts.pixelRepresentation = 0;
  const std::string volumes = CheckFramesOfOneVolume(file, dataset, frames);
  if (!volumes.empty())
    return volumes;
  const std::string geometry = CheckPlaneGeometry(file, dataset, facts);
  if (!geometry.empty())
    return geometry;
  // Comes last, so these preconditions are tested only on files that passed everything above.
  return DICOMReadPreconditions::Check(file, dicom);
}

// Both Facts must come from a successful Check; default ones would compare equal to each other.
// Only the first difference, in table order, is reported.
std::string vorn::DiffusionDicomFileCheck::CheckSameAsFirst(const std::string &file,
                                                            const Facts &facts,
                                                            const std::string &firstFile,
                                                            const Facts &first)
{
  // Both values are kept as text, so one comparison and one message serve strings and numbers
  // alike.
  struct Meaning
  {
    const gdcm::Tag &tag;
    const char *name;
    std::string own;
    std::string theirs;
  };
  const Meaning meanings[] = {
    {TagPhotometricInterpretation, "Photometric Interpretation", "\"" + facts.photometric + "\"",
     "\"" + first.photometric + "\""},
    {TagBitsStored, "Bits Stored", std::to_string(facts.bitsStored), std::to_string(first.bitsStored)},
    {TagPixelRepresentation, "Pixel Representation", std::to_string(facts.pixelRepresentation),
     std::to_string(first.pixelRepresentation)}};
  for (const Meaning &meaning : meanings)
    if (meaning.own != meaning.theirs)
      return file + ": its " + TaggedName(meaning.tag, meaning.name) + " is " + meaning.own + " where " + firstFile +
             ", the first file of its series, gives " + meaning.theirs +
             " (the files of one series store their values alike)";
  return std::string();
}

std::string vorn::DiffusionDicomFileCheck::CheckMosaic(const std::string &file,
                                                       const Facts &facts,
                                                       std::uint64_t imagesInMosaic)
{
  // More tiles than pixels never fit; the bound also keeps t x t in range.
  const bool countable = imagesInMosaic > 0 && imagesInMosaic <= facts.rows * facts.columns;
  std::uint64_t tiles = 1;
  // Counts up to the smallest t with t x t >= n: for 30 images 5 x 5 = 25 is too few, so t is 6.
  // With an uncountable n the loop does not run and tiles stays 1, which keeps the divisions below
  // defined.
  while (countable && tiles * tiles < imagesInMosaic)
    ++tiles;
  // The integer quotients are the tile's height and width: a 384 x 384 frame with t = 6 gives 64 x
  // 64. A 1 x 100 frame with 50 images passes the pixel bound, but t = 8 leaves 1 / 8 = 0 rows and
  // it is refused.
  if (!countable || facts.frames != 1 || facts.rows / tiles == 0 || facts.columns / tiles == 0)
    return file + ": its CSA NumberOfImagesInMosaic " + std::to_string(imagesInMosaic) + " does not fit its " +
           std::to_string(facts.rows) + " x " + std::to_string(facts.columns) + " pixel frame" +
           (facts.frames != 1 ? " (" + std::to_string(facts.frames) + " frames)" : std::string());
  return std::string();
}
