#include "vornDICOMReadPreconditions.h"

#include "vornDICOMFileStructure.h"
#include "vornDICOMNumbers.h"
#include "vornException.h"

#include <gdcmFile.h>
#include <gdcmMediaStorage.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTransferSyntax.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <vector>

namespace
{
  using gdcm::Tag;

  /** A data element the rules name: its tag and its name in the standard. */
  struct Element
  {
    Tag tag;
    const char *name;
  };

  const Element SamplesPerPixel{Tag(0x0028, 0x0002), "Samples per Pixel"};
  const Element Photometric{Tag(0x0028, 0x0004), "Photometric Interpretation"};
  const Element PlanarConfiguration{Tag(0x0028, 0x0006), "Planar Configuration"};
  const Element NumberOfFrames{Tag(0x0028, 0x0008), "Number of Frames"};
  const Element Rows{Tag(0x0028, 0x0010), "Rows"};
  const Element Columns{Tag(0x0028, 0x0011), "Columns"};
  const Element PixelSpacingOfGroups{Tag(0x0028, 0x0030), "Pixel Spacing"};
  const Element BitsAllocated{Tag(0x0028, 0x0100), "Bits Allocated"};
  const Element BitsStored{Tag(0x0028, 0x0101), "Bits Stored"};
  const Element PixelRepresentation{Tag(0x0028, 0x0103), "Pixel Representation"};
  const Element RescaleIntercept{Tag(0x0028, 0x1052), "Rescale Intercept"};
  const Element RescaleSlope{Tag(0x0028, 0x1053), "Rescale Slope"};
  const Element ImageOrientation{Tag(0x0020, 0x0037), "Image Orientation (Patient)"};
  const Element GridFrameOffsetVector{Tag(0x3004, 0x000C), "Grid Frame Offset Vector"};
  const Element PixelData{Tag(0x7FE0, 0x0010), "Pixel Data"};
  const Element SharedGroups{Tag(0x5200, 0x9229), "Shared Functional Groups Sequence"};
  const Element PerFrameGroups{Tag(0x5200, 0x9230), "Per-frame Functional Groups Sequence"};
  const Element PlanePosition{Tag(0x0020, 0x9113), "Plane Position Sequence"};
  const Element PlaneOrientation{Tag(0x0020, 0x9116), "Plane Orientation Sequence"};
  const Element PixelMeasures{Tag(0x0028, 0x9110), "Pixel Measures Sequence"};
  const Element PixelValueTransformation{Tag(0x0028, 0x9145), "Pixel Value Transformation Sequence"};

  std::string Named(const Element &element)
  {
    char tag[16];
    std::snprintf(tag, sizeof(tag), "(%04X,%04X)", element.tag.GetGroup(), element.tag.GetElement());
    return std::string(element.name) + " " + tag;
  }

  std::string WithoutPadding(const std::string &text)
  {
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    if (end == std::string::npos)
      return std::string();
    const std::size_t begin = text.find_first_not_of(' ');
    return text.substr(begin, end + 1 - begin);
  }

  const gdcm::DataElement *Find(const gdcm::DataSet &dataset, const Element &element)
  {
    return dataset.FindDataElement(element.tag) ? &dataset.GetDataElement(element.tag) : nullptr;
  }

  /** The value bytes of the element; false when it is missing or holds none. */
  bool Bytes(const gdcm::DataSet &dataset, const Element &element, std::string &bytes)
  {
    const gdcm::DataElement *found = Find(dataset, element);
    const gdcm::ByteValue *value = found != nullptr ? found->GetByteValue() : nullptr;
    if (value == nullptr || value->GetPointer() == nullptr || value->GetLength() == 0)
      return false;
    bytes.assign(value->GetPointer(), value->GetLength());
    return true;
  }

  /** The first value of an unsigned short element (GDCM has put the values of
   *  a big-endian data set into the machine's order on reading). */
  bool UnsignedShort(const gdcm::DataSet &dataset, const Element &element, std::uint64_t &number)
  {
    std::string bytes;
    if (!Bytes(dataset, element, bytes) || bytes.size() < 2)
      return false;
    number = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8u;
    return true;
  }

  /** The numbers of a DS or IS element; false when it is missing, empty or not numbers. */
  bool Numbers(const gdcm::DataSet &dataset, const Element &element, std::vector<double> &numbers)
  {
    std::string text;
    return Bytes(dataset, element, text) && vorn::ParseDICOMNumbers(WithoutPadding(text), numbers);
  }

  /** The items of a sequence element as GDCM's image helpers take them
   *  (GetValueAsSQ); null for an empty element, on which they assert, and
   *  for fragments of pixel data. */
  gdcm::SmartPointer<gdcm::SequenceOfItems> ItemsOf(const gdcm::DataElement &element)
  {
    if (element.IsEmpty() || element.GetSequenceOfFragments() != nullptr)
      return nullptr;
    return element.GetValueAsSQ();
  }

  /** The first item's data set of the sequence in dataset; false without one. */
  bool FirstItem(const gdcm::DataSet &dataset, const Element &sequence, gdcm::DataSet &item)
  {
    const gdcm::DataElement *found = Find(dataset, sequence);
    if (found == nullptr)
      return false;
    const gdcm::SmartPointer<gdcm::SequenceOfItems> items = ItemsOf(*found);
    if (!items || items->GetNumberOfItems() == 0)
      return false;
    item = items->GetItem(1).GetNestedDataSet();
    return true;
  }

  /** What the rules read of the file. */
  struct Facts
  {
    std::string path;
    const gdcm::DataSet *dataset = nullptr;
    gdcm::TransferSyntax syntax;
    gdcm::MediaStorage storage;
    bool hasPixelData = false;
    std::uint64_t samples = 1;
    std::uint64_t allocated = 0;
    std::uint64_t stored = 0;
    std::uint64_t representation = 0;
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::string photometric;

    std::string Its(const Element &element) const { return path + ": its " + Named(element); }
  };

  // ------------------------------------------------------------- the rules

  bool IsRle(const gdcm::TransferSyntax &syntax)
  {
    return syntax == gdcm::TransferSyntax::RLELossless;
  }

  bool IsJpeg2000(const gdcm::TransferSyntax &syntax)
  {
    using Syntax = gdcm::TransferSyntax;
    return syntax == Syntax::JPEG2000Lossless || syntax == Syntax::JPEG2000 || syntax == Syntax::JPEG2000Part2Lossless ||
           syntax == Syntax::JPEG2000Part2;
  }

  /** JPEG (baseline, extended, lossless) or JPEG-LS. */
  bool IsJpeg(const gdcm::TransferSyntax &syntax)
  {
    using Syntax = gdcm::TransferSyntax;
    const Syntax::TSType type = syntax;
    return (type >= Syntax::JPEGBaselineProcess1 && type <= Syntax::JPEGLosslessProcess14_1) ||
           type == Syntax::JPEGLSLossless || type == Syntax::JPEGLSNearLossless;
  }

  /** The samples per pixel of a colour model; 0 for a model GDCM does not know. */
  std::uint64_t SamplesOfModel(const std::string &model)
  {
    if (model == "MONOCHROME1" || model == "MONOCHROME2" || model == "PALETTE COLOR")
      return 1;
    if (model == "RGB" || model == "HSV" || model == "YBR_FULL" || model == "YBR_FULL_422" ||
        model == "YBR_PARTIAL_422" || model == "YBR_PARTIAL_420" || model == "YBR_ICT" || model == "YBR_RCT")
      return 3;
    if (model == "ARGB" || model == "CMYK")
      return 4;
    return 0;
  }

  /** The pixel description GDCM's pixel format takes: it asserts on other
   *  sample counts, planar configurations and pixel representations, and on
   *  a sample count other than the colour model's; its raw and overlay code
   *  masks the unused bits of 16-bit cells only, its RLE and JPEG codecs not
   *  those of 8-bit cells (RLE not of 32-bit ones either); no codec of a
   *  compressed syntax takes cells of one bit. */
  std::string PixelDescription(const Facts &facts)
  {
    const gdcm::DataSet &dataset = *facts.dataset;
    std::uint64_t value = 0;
    if (UnsignedShort(dataset, SamplesPerPixel, value) && value != 1 && value != 3 && value != 4)
      return facts.Its(SamplesPerPixel) + " is " + std::to_string(value) + "; 1, 3 or 4 are read";
    if (facts.samples > 1 && UnsignedShort(dataset, PlanarConfiguration, value) && value > 1)
      return facts.Its(PlanarConfiguration) + " is " + std::to_string(value) + "; 0 or 1 are read";
    if (UnsignedShort(dataset, PixelRepresentation, value) && value > 1)
      return facts.Its(PixelRepresentation) + " is " + std::to_string(value) + "; 0 (unsigned) or 1 (signed) are read";
    // GDCM takes the sample count of some colour models from the model.
    const std::uint64_t modelSamples = SamplesOfModel(facts.photometric);
    if (modelSamples != 0 && modelSamples != facts.samples)
      return facts.Its(Photometric) + " \"" + facts.photometric + "\" has " + std::to_string(modelSamples) +
             " samples per pixel where its " + Named(SamplesPerPixel) + " gives " + std::to_string(facts.samples);
    if (!facts.hasPixelData)
      return std::string();
    if (facts.stored > facts.allocated)
      return facts.Its(BitsStored) + " is " + std::to_string(facts.stored) + ", more than its " + Named(BitsAllocated) +
             " " + std::to_string(facts.allocated);
    const bool compressed = facts.syntax.IsEncapsulated();
    if (compressed && facts.allocated == 1)
      return facts.Its(BitsAllocated) + " is 1 in compressed pixel data; cells of one bit are read uncompressed only";
    const bool everyBit = compressed ? (facts.allocated == 8 && (IsRle(facts.syntax) || IsJpeg(facts.syntax))) ||
                                         (facts.allocated == 32 && IsRle(facts.syntax))
                                     : facts.allocated == 1 || facts.allocated == 8 || facts.allocated == 32 ||
                                         facts.allocated == 64;
    if (everyBit && facts.stored != facts.allocated)
      return facts.Its(BitsStored) +
             (facts.stored == 0 ? std::string(" is missing or 0") : " is " + std::to_string(facts.stored)) + " for " +
             Named(BitsAllocated) + " " + std::to_string(facts.allocated) + "; " +
             (compressed ? "RLE and JPEG cells of 8 bits (RLE of 32)" : "uncompressed cells of 1, 8, 32 and 64 bits") +
             " are read only with every bit stored";
    return std::string();
  }

  /** Whether the data of a segmented palette colour lookup table (16-bit
   *  words) is discrete and linear segments that expand to no more than
   *  entries values; indirect segments are not read. */
  bool SegmentsFit(const std::string &bytes, std::uint64_t entries)
  {
    if (bytes.size() % 2 != 0)
      return false;
    const std::size_t words = bytes.size() / 2;
    const auto word = [&bytes](std::size_t k) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                        static_cast<unsigned char>(bytes[2 * k + 1]) << 8u);
    };
    std::uint64_t expanded = 0;
    for (std::size_t k = 0; k < words;)
    {
      if (k + 2 > words)
        return false;
      const std::uint64_t opcode = word(k);
      const std::uint64_t length = word(k + 1);
      if (opcode == 0) // discrete: length values
        k += 2 + length;
      else if (opcode == 1) // linear: one value
        k += 3;
      else
        return false;
      if (k > words)
        return false;
      expanded += length;
    }
    return expanded <= entries;
  }

  /** The colour models GDCM's raw codec refuses to handle by assertion, and
   *  the palette its lookup table takes: one sample of 8 or 16 bits, each
   *  colour's data present; where a descriptor gives 8 or 16 bits (GDCM
   *  takes no others), as many entries as the pixels can address (it
   *  allocates the table by the pixels' bits), from value 0, 16-bit entries
   *  for 16-bit pixels, and data of exactly that size (a segmented table:
   *  of 16-bit pixels, in whole discrete and linear segments). */
  std::string ColourModel(const Facts &facts)
  {
    const std::string &model = facts.photometric;
    if ((model == "YBR_PARTIAL_420" || model == "YBR_PARTIAL_422" || model == "YBR_ICT") &&
        !facts.syntax.IsEncapsulated() && facts.hasPixelData)
      return facts.Its(Photometric) + " is \"" + model + "\", which is read only from compressed pixel data";
    if (model != "PALETTE COLOR" || !facts.hasPixelData)
      return std::string();
    const std::string palette = facts.Its(Photometric) + " is \"PALETTE COLOR\"";
    if (facts.samples != 1)
      return palette + " with " + Named(SamplesPerPixel) + " " + std::to_string(facts.samples) +
             "; a palette indexes one sample per pixel";
    if (facts.allocated != 8 && facts.allocated != 16)
      return palette + " with " + Named(BitsAllocated) + " " + std::to_string(facts.allocated) +
             "; palettes of 8- or 16-bit pixels are read";
    const char *colours[] = {"Red", "Green", "Blue"};
    const std::uint64_t entries = std::uint64_t(1) << facts.allocated;
    for (std::uint16_t c = 0; c < 3; ++c)
    {
      // descriptor, data and segmented data of the colour
      const std::uint16_t elements[3] = {static_cast<std::uint16_t>(0x1101 + c), static_cast<std::uint16_t>(0x1201 + c),
                                         static_cast<std::uint16_t>(0x1221 + c)};
      char tags[3][12];
      for (int k = 0; k < 3; ++k)
        std::snprintf(tags[k], sizeof(tags[k]), "(0028,%04X)", elements[k]);
      const Tag descriptorTag(0x0028, elements[0]);
      const Tag dataTag(0x0028, elements[1]);
      const Tag segmentedTag(0x0028, elements[2]);
      const std::string colour = colours[c];
      const std::string descriptorName = colour + " Palette Color Lookup Table Descriptor " + tags[0];
      const std::string dataName = colour + " Palette Color Lookup Table Data " + tags[1];
      const std::string segmentedName = "Segmented " + colour + " Palette Color Lookup Table Data " + tags[2];
      const bool plain = facts.dataset->FindDataElement(dataTag);
      const bool segmented = !plain && facts.dataset->FindDataElement(segmentedTag);
      if (!plain && !segmented)
        return palette + ", but it has no " + dataName;
      std::string bytes;
      std::uint64_t descriptor[3] = {0, 0, 0};
      if (Bytes(*facts.dataset, Element{descriptorTag, nullptr}, bytes))
        for (std::size_t k = 0; k < 3 && 2 * k + 1 < bytes.size(); ++k)
          descriptor[k] = static_cast<unsigned char>(bytes[2 * k]) | static_cast<unsigned char>(bytes[2 * k + 1]) << 8u;
      const std::uint64_t count = descriptor[0] == 0 ? 65536 : descriptor[0];
      const std::uint64_t bits = descriptor[2];
      if (bits != 8 && bits != 16)
        continue; // a table the DICOM library leaves aside
      if (count != entries || descriptor[1] != 0 || (facts.allocated == 16 && bits != 16))
        return palette + ", and its " + descriptorName + " gives " + std::to_string(count) + " entries from " +
               std::to_string(descriptor[1]) + " of " + std::to_string(bits) + " bits; " +
               std::to_string(facts.allocated) + "-bit pixels are read with " + std::to_string(entries) +
               " entries from 0 of " + (facts.allocated == 16 ? "16 bits" : "8 or 16 bits");
      const Element data{plain ? dataTag : segmentedTag, nullptr};
      if (!Bytes(*facts.dataset, data, bytes))
        continue; // an empty table, which the library leaves aside
      if (plain && bytes.size() != count * bits / 8)
        return palette + ", and its " + dataName + " holds " + std::to_string(bytes.size()) + " bytes where its " +
               descriptorName + " gives " + std::to_string(count * bits / 8);
      if (segmented && (facts.allocated != 16 || !SegmentsFit(bytes, count)))
        return palette + ", and its " + segmentedName + " is read only for 16-bit pixels, in whole discrete and "
               "linear segments of at most " + std::to_string(count) + " entries";
    }
    return std::string();
  }

  /** GDCM's raw codec reads the whole image from the value of uncompressed
   *  pixel data, past its end where it is shorter. */
  std::string PixelDataLength(const Facts &facts)
  {
    if (!facts.hasPixelData || facts.syntax.IsEncapsulated() || facts.allocated == 0)
      return std::string();
    const gdcm::DataSet &dataset = *facts.dataset;
    const gdcm::ByteValue *pixels = dataset.GetDataElement(PixelData.tag).GetByteValue();
    const std::uint64_t have = pixels != nullptr ? static_cast<std::uint64_t>(pixels->GetLength()) : 0;
    std::uint64_t frames = 1;
    std::vector<double> numbers;
    if (Numbers(dataset, NumberOfFrames, numbers) && numbers[0] >= 1 && numbers[0] < 1e9)
      frames = static_cast<std::uint64_t>(numbers[0]);
    const bool subsampled = facts.photometric == "YBR_FULL_422";
    const long double cells = static_cast<long double>(facts.rows) * facts.columns * frames *
                              (subsampled ? 2 : facts.samples);
    const long double need = facts.allocated == 1 ? std::ceil(cells / 8) : cells * (facts.allocated / 8);
    if (need <= static_cast<long double>(have))
      return std::string();
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << facts.Its(PixelData) << " holds " << have << " bytes, fewer than the " << std::fixed << std::setprecision(0)
         << need << " its " << facts.rows << " rows x " << facts.columns << " columns x " << frames << " frames of "
         << (subsampled ? std::string("2 (subsampled)") : std::to_string(facts.samples)) << " samples of "
         << facts.allocated << " bits need";
    return text.str();
  }

  /** GDCM takes an RT dose's frame spacing from the first two offsets of
   *  its Grid Frame Offset Vector, reading its Number of Frames beside it
   *  (of no other storage). */
  std::string FrameOffsets(const Facts &facts)
  {
    if (facts.storage != gdcm::MediaStorage::RTDoseStorage)
      return std::string();
    const gdcm::DataElement *offsets = Find(*facts.dataset, GridFrameOffsetVector);
    if (offsets == nullptr || offsets->IsEmpty())
      return std::string();
    const gdcm::DataElement *frames = Find(*facts.dataset, NumberOfFrames);
    if (frames == nullptr || frames->IsEmpty())
      return facts.Its(GridFrameOffsetVector) + " gives frame offsets, but it has no " + Named(NumberOfFrames) +
             ", which the DICOM library reads with them";
    std::string text;
    std::size_t count = 0;
    if (Bytes(*facts.dataset, GridFrameOffsetVector, text))
    {
      count = 1;
      for (char c : text)
        count += c == '\\' ? 1 : 0;
    }
    if (count < 2)
      return facts.Its(GridFrameOffsetVector) + " holds " + std::to_string(count) +
             " offset; the DICOM library takes the frame spacing from the first two";
    return std::string();
  }

  /** The place among GDCM's scalar types (8, 12, 16, 32 and 64 bits, each
   *  unsigned before signed) of the narrowest integer type that holds
   *  [low, high], as its rescaler picks it; -1 where none does. */
  int BestFit(double low, double high)
  {
    struct Type
    {
      double minimum;
      double maximum;
      int order;
    };
    const Type unsignedTypes[] = {{0, 255, 0}, {0, 65535, 4}, {0, 4294967295.0, 6}, {0, 18446744073709551615.0, 8}};
    const Type signedTypes[] = {{-128, 127, 1},
                                {-32768, 32767, 5},
                                {-2147483648.0, 2147483647.0, 7},
                                {-9223372036854775808.0, 9223372036854775807.0, 9}};
    for (const Type &type : low >= 0 ? unsignedTypes : signedTypes)
      if (low >= type.minimum && high <= type.maximum)
        return type.order;
    return -1;
  }

  /** The slope and intercept GDCM's image helper takes (with ITK's IO forcing
   *  it to): the Pixel Value Transformation of the functional groups, else
   *  the elements at top level (a slope of 0 there it takes for 1). */
  bool RescaleOf(const gdcm::DataSet &dataset, double &slope, double &intercept, std::string &where)
  {
    for (const Element &groups : {SharedGroups, PerFrameGroups})
    {
      gdcm::DataSet group;
      gdcm::DataSet transformation;
      std::vector<double> s;
      std::vector<double> i;
      if (FirstItem(dataset, groups, group) && FirstItem(group, PixelValueTransformation, transformation) &&
          Numbers(transformation, RescaleSlope, s) && Numbers(transformation, RescaleIntercept, i))
      {
        slope = s[0];
        intercept = i[0];
        where = "the " + Named(PixelValueTransformation) + " of its " + Named(groups);
        return true;
      }
    }
    std::vector<double> s;
    std::vector<double> i;
    const bool haveSlope = Numbers(dataset, RescaleSlope, s);
    const bool haveIntercept = Numbers(dataset, RescaleIntercept, i);
    if (!haveSlope && !haveIntercept)
      return false;
    slope = haveSlope && s[0] != 0 ? s[0] : 1.0;
    intercept = haveIntercept ? i[0] : 0.0;
    where = "its " + Named(RescaleSlope) + " and " + Named(RescaleIntercept);
    return true;
  }

  /** GDCM's image helper takes an MR image's rescaling only with its slope
   *  (and asserts on a slope of 0 where it finds none). Whole slope and
   *  intercept make ITK's DICOM IO hold the rescaled values in the integer
   *  type GDCM's rescaler picks, which it asserts is no narrower than the
   *  stored type. */
  std::string Rescaling(const Facts &facts)
  {
    const gdcm::DataSet &dataset = *facts.dataset;
    if (facts.storage == gdcm::MediaStorage::MRImageStorage &&
        (dataset.FindDataElement(RescaleIntercept.tag) || dataset.FindDataElement(RescaleSlope.tag)))
    {
      const gdcm::DataElement *slope = Find(dataset, RescaleSlope);
      if (slope == nullptr || slope->IsEmpty())
        return facts.path + ": its rescaling (" + Named(RescaleIntercept) + ") is given without a value of its " +
               Named(RescaleSlope);
    }
    double slope = 1;
    double intercept = 0;
    std::string where;
    if (!facts.hasPixelData || !RescaleOf(dataset, slope, intercept, where) || (slope == 1 && intercept == 0))
      return std::string();
    // ITK's DICOM IO sizes a rescaled image of several samples otherwise
    // than the rescaler fills it.
    if (facts.samples != 1)
    {
      std::ostringstream text;
      text.imbue(std::locale::classic());
      text << facts.path << ": " << where << " (" << slope << " and " << intercept << ") rescale an image of "
           << facts.samples << " samples per pixel; rescaled values are read of one sample only";
      return text.str();
    }
    // Fractional (or huge) values are rescaled to 64-bit floats, which hold any range.
    const auto whole = [](double x) {
      return std::isfinite(x) && std::abs(x) < 2147483648.0 && x == std::trunc(x);
    };
    if (!whole(slope) || !whole(intercept))
      return std::string();
    if (!(facts.allocated == 8 || facts.allocated == 16 || facts.allocated == 32) || facts.stored == 0 ||
        facts.stored > facts.allocated)
      return std::string();
    const bool signedValues = facts.representation == 1;
    const double span = std::ldexp(1.0, static_cast<int>(facts.stored));
    const double low = signedValues ? -span / 2 : 0;
    const double high = signedValues ? span / 2 - 1 : span - 1;
    const double a = slope * low + intercept;
    const double b = slope * high + intercept;
    const int order = BestFit(std::min(a, b), std::max(a, b));
    const int storedOrder = facts.allocated == 8 ? (signedValues ? 1 : 0)
                            : facts.allocated == 16 ? (signedValues ? 5 : 4)
                                                    : (signedValues ? 7 : 6);
    if (order < 0 || order < storedOrder)
    {
      std::ostringstream text;
      text.imbue(std::locale::classic());
      text << facts.path << ": " << where << " (" << slope << " and " << intercept << ") map its stored values "
           << low << " to " << high << " to " << std::min(a, b) << " to " << std::max(a, b) << ", which "
           << (order < 0 ? "no integer type holds" : "the DICOM library holds in a narrower type than the stored one");
      return text.str();
    }
    return std::string();
  }

  /** The storages of multi-frame images whose frame spacing GDCM computes
   *  from the frames' positions (along the orientation of the groups). */
  bool SpacingFromPositions(const gdcm::MediaStorage &storage)
  {
    static const char *const uids[] = {
      "1.2.840.10008.5.1.4.1.1.2.1",     "1.2.840.10008.5.1.4.1.1.2.2",     "1.2.840.10008.5.1.4.1.1.4.1",
      "1.2.840.10008.5.1.4.1.1.4.3",     "1.2.840.10008.5.1.4.1.1.4.4",     "1.2.840.10008.5.1.4.1.1.128.1",
      "1.2.840.10008.5.1.4.1.1.130",     "1.2.840.10008.5.1.4.1.1.13.1.1",  "1.2.840.10008.5.1.4.1.1.13.1.2",
      "1.2.840.10008.5.1.4.1.1.13.1.3",  "1.2.840.10008.5.1.4.1.1.13.1.4",  "1.2.840.10008.5.1.4.1.1.13.1.5",
      "1.2.840.10008.5.1.4.1.1.14.1",    "1.2.840.10008.5.1.4.1.1.14.2",    "1.2.840.10008.5.1.4.1.1.66.4",
      "1.2.840.10008.5.1.4.1.1.7.1",     "1.2.840.10008.5.1.4.1.1.7.2",     "1.2.840.10008.5.1.4.1.1.7.3",
      "1.2.840.10008.5.1.4.1.1.7.4",     "1.2.840.10008.5.1.4.1.1.77.1.5.4"};
    const char *uid = storage.GetString();
    if (uid == nullptr)
      return false;
    for (const char *candidate : uids)
      if (std::strcmp(uid, candidate) == 0)
        return true;
    return false;
  }

  /** The macros of the functional groups GDCM's image helpers read: each
   *  of their sequences present in the shared or the first per-frame group
   *  holds an item (an empty one they take for none and assert on). Of the
   *  storages whose frame spacing GDCM computes from the frames' positions,
   *  where the groups give a pixel spacing: an orientation in the shared or
   *  first per-frame group to compute it along, and an item in the Plane
   *  Position Sequence of every frame that has one. */
  std::string FunctionalGroups(const Facts &facts)
  {
    const gdcm::DataSet &dataset = *facts.dataset;
    bool spacing = false;
    bool orientation = false;
    gdcm::SmartPointer<gdcm::SequenceOfItems> perFrame;
    for (const Element &groups : {SharedGroups, PerFrameGroups})
    {
      const gdcm::DataElement *found = Find(dataset, groups);
      if (found == nullptr)
        continue;
      const gdcm::SmartPointer<gdcm::SequenceOfItems> items = ItemsOf(*found);
      if (!items || items->GetNumberOfItems() == 0)
        continue;
      if (groups.tag == PerFrameGroups.tag)
        perFrame = items;
      const gdcm::DataSet &group = items->GetItem(1).GetNestedDataSet();
      for (const Element &macro : {PlanePosition, PlaneOrientation, PixelMeasures, PixelValueTransformation})
      {
        const gdcm::DataElement *sequence = Find(group, macro);
        if (sequence == nullptr)
          continue;
        const gdcm::SmartPointer<gdcm::SequenceOfItems> macroItems = ItemsOf(*sequence);
        if (!macroItems || macroItems->GetNumberOfItems() == 0)
          return facts.Its(macro) + " in item 1 of its " + Named(groups) + " holds no item";
        const gdcm::DataSet &first = macroItems->GetItem(1).GetNestedDataSet();
        if (macro.tag == PixelMeasures.tag && first.FindDataElement(PixelSpacingOfGroups.tag))
          spacing = true;
        if (macro.tag == PlaneOrientation.tag && first.FindDataElement(ImageOrientation.tag))
          orientation = true;
      }
    }
    if (!spacing || !SpacingFromPositions(facts.storage))
      return std::string();
    if (!orientation)
      return facts.path + ": its functional groups give a " + Named(PixelSpacingOfGroups) + " but no " + Named(ImageOrientation) +
             " in the " + Named(PlaneOrientation) + " of the shared or the first per-frame group: its frames cannot "
             "be placed";
    const std::size_t frames = perFrame ? perFrame->GetNumberOfItems() : 0;
    for (std::size_t i = 2; i <= frames; ++i)
    {
      const gdcm::DataElement *sequence = Find(perFrame->GetItem(i).GetNestedDataSet(), PlanePosition);
      if (sequence == nullptr)
        continue;
      const gdcm::SmartPointer<gdcm::SequenceOfItems> positions = ItemsOf(*sequence);
      if (!positions || positions->GetNumberOfItems() == 0)
        return facts.Its(PlanePosition) + " in item " + std::to_string(i) + " of its " + Named(PerFrameGroups) +
               " holds no item";
    }
    return std::string();
  }

  std::uint32_t Little32(const std::string &bytes, std::size_t at)
  {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return value;
  }

  std::uint32_t Big(const std::string &bytes, std::size_t at, int count)
  {
    std::uint32_t value = 0;
    for (int k = 0; k < count; ++k)
      value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
  }

  /** The columns, rows, components and sample precision (bits) a code
   *  stream at the start of a fragment gives: a JPEG 2000 one (its image
   *  size less the image offset, its component count and first component's
   *  depth, from the size marker that follows the start of the code stream,
   *  raw or in the boxes of a JP2 file), or a JPEG or JPEG-LS one (its start
   *  of frame, found by walking the marker segments from the start of the
   *  image). False where the fragment begins no such stream (a frame's
   *  continuation, or damage the codec reports). */
  bool StreamGrid(const std::string &bytes, bool jpeg2000, std::uint64_t grid[4])
  {
    const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (jpeg2000)
    {
      // A raw code stream starts with its start marker; a JP2 file with its
      // signature box, its code stream in a box after the header's.
      static const char jp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', '\x87', '\n'};
      const bool raw = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0x4F;
      const bool boxed = bytes.size() >= 12 && bytes.compare(0, 12, jp2, 12) == 0;
      if (!raw && !boxed)
        return false;
      const std::size_t end = raw ? std::min<std::size_t>(bytes.size(), 43) : std::min<std::size_t>(bytes.size(), 1 << 16);
      for (std::size_t at = 0; at + 43 <= end; ++at)
        if (byte(at) == 0xFF && byte(at + 1) == 0x4F && byte(at + 2) == 0xFF && byte(at + 3) == 0x51)
        {
          // SIZ: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz, Ssiz...
          const std::size_t siz = at + 2;
          const std::uint64_t x = Big(bytes, siz + 6, 4);
          const std::uint64_t y = Big(bytes, siz + 10, 4);
          const std::uint64_t x0 = Big(bytes, siz + 14, 4);
          const std::uint64_t y0 = Big(bytes, siz + 18, 4);
          grid[0] = x >= x0 ? x - x0 : 0;
          grid[1] = y >= y0 ? y - y0 : 0;
          grid[2] = Big(bytes, siz + 38, 2);
          grid[3] = (byte(siz + 40) & 0x7F) + 1;
          return true;
        }
      return false;
    }
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
      return false;
    std::size_t at = 2;
    while (at + 4 <= bytes.size())
    {
      if (byte(at) != 0xFF)
        return false;
      while (at + 1 < bytes.size() && byte(at + 1) == 0xFF) // fill bytes
        ++at;
      if (at + 4 > bytes.size())
        return false;
      const unsigned marker = byte(at + 1);
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
      {
        at += 2;
        continue;
      }
      if (marker == 0xDA || marker == 0xD9) // start of scan, end of image: no frame header before them
        return false;
      const bool startOfFrame = (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                 marker != 0xCC) || marker == 0xF7;
      if (startOfFrame)
      {
        if (at + 10 > bytes.size())
          return false;
        // Lf, P, Y, X, Nf
        grid[3] = byte(at + 4);
        grid[1] = Big(bytes, at + 5, 2);
        grid[0] = Big(bytes, at + 7, 2);
        grid[2] = byte(at + 9);
        return true;
      }
      at += 2 + Big(bytes, at + 2, 2);
    }
    return false;
  }

  /** The frames of compressed pixel data against the header: GDCM's codecs
   *  write a frame of the code stream's own size into a buffer of the
   *  header's (and assert on a component count other than the header's),
   *  and its RLE codec divides by the segments a frame's header gives. */
  std::string CompressedFrames(const Facts &facts)
  {
    if (!facts.syntax.IsEncapsulated() || !facts.hasPixelData)
      return std::string();
    const gdcm::SequenceOfFragments *fragments =
      facts.dataset->GetDataElement(PixelData.tag).GetSequenceOfFragments();
    if (fragments == nullptr)
      return std::string();
    const bool jpeg2000 = IsJpeg2000(facts.syntax);
    const bool jpeg = IsJpeg(facts.syntax);
    const bool rle = IsRle(facts.syntax);
    const std::string where = " of its " + Named(PixelData);
    if (jpeg && facts.allocated > 16)
      return facts.Its(BitsAllocated) + " is " + std::to_string(facts.allocated) +
             " for JPEG pixel data; the JPEG codecs read cells of 8 or 16 bits";
    if (rle)
    {
      if (facts.photometric == "YBR_FULL_422" || facts.photometric == "YBR_PARTIAL_422" ||
          facts.photometric == "YBR_PARTIAL_420")
        return facts.Its(Photometric) + " is \"" + facts.photometric +
               "\" for RLE pixel data, which holds every sample of every pixel";
      if (facts.samples != 1 && facts.samples != 3)
        return facts.Its(SamplesPerPixel) + " is " + std::to_string(facts.samples) +
               " for RLE pixel data; 1 or 3 are read";
      if (facts.allocated != 8 && facts.allocated != 16 && facts.allocated != 32)
        return facts.Its(BitsAllocated) + " is " + std::to_string(facts.allocated) +
               " for RLE pixel data; 8, 16 or 32 are read";
    }
    for (std::size_t f = 0; f < fragments->GetNumberOfFragments(); ++f)
    {
      const gdcm::ByteValue *value = fragments->GetFragment(f).GetByteValue();
      if (value == nullptr || value->GetPointer() == nullptr)
        continue;
      const std::string bytes(value->GetPointer(), value->GetLength());
      const std::string fragment = "fragment " + std::to_string(f + 1) + where;
      if (rle)
      {
        // The header of one frame: the number of segments, then where each begins.
        if (bytes.size() < 64)
          return facts.path + ": " + fragment + " holds " + std::to_string(bytes.size()) +
                 " bytes, less than the 64-byte header of an RLE frame";
        const std::uint32_t segments = Little32(bytes, 0);
        const std::uint64_t expected = facts.samples * (facts.allocated / 8);
        if (segments != expected)
          return facts.path + ": the RLE header of " + fragment + " gives " + std::to_string(segments) +
                 " segments where " + std::to_string(expected) + " (one per byte of each sample) are read";
        std::uint32_t previous = 0;
        for (std::uint32_t s = 0; s < segments; ++s)
        {
          const std::uint32_t offset = Little32(bytes, 4 + 4 * s);
          if ((s == 0 && offset != 64) || offset <= previous || offset >= bytes.size())
            return facts.path + ": the RLE header of " + fragment + " puts segment " + std::to_string(s + 1) +
                   " at byte " + std::to_string(offset) + " of " + std::to_string(bytes.size()) +
                   " (segments follow the 64-byte header in order, inside the fragment)";
          previous = offset;
        }
        continue;
      }
      if (!jpeg && !jpeg2000)
        continue;
      std::uint64_t grid[4];
      if (!StreamGrid(bytes, jpeg2000, grid))
        continue;
      // GDCM's JPEG codec takes the frame's precision for the bits stored,
      // and ITK's DICOM IO asserts that the pixel type it read is the one it
      // decoded.
      const std::uint64_t stored = facts.stored != 0 ? facts.stored : facts.allocated;
      const bool jpegProcess = IsJpeg(facts.syntax) && facts.syntax != gdcm::TransferSyntax::JPEGLSLossless &&
                               facts.syntax != gdcm::TransferSyntax::JPEGLSNearLossless;
      if (jpegProcess && stored > grid[3])
        return facts.path + ": the JPEG code stream of " + fragment + " holds samples of " + std::to_string(grid[3]) +
               " bits where its " + Named(BitsStored) + (facts.stored != 0 ? " gives " : " (missing, so Bits Allocated) gives ") +
               std::to_string(stored);
      if (grid[0] != facts.columns || (grid[1] != facts.rows && !(grid[1] == 0 && jpeg)) || grid[2] != facts.samples)
        return facts.path + ": the " + (jpeg2000 ? "JPEG 2000" : "JPEG") + " code stream of " + fragment + " holds " +
               std::to_string(grid[0]) + " x " + std::to_string(grid[1]) + " pixels of " + std::to_string(grid[2]) +
               " components where " + Named(Columns) + ", " + Named(Rows) + " and " + Named(SamplesPerPixel) +
               " give " + std::to_string(facts.columns) + " x " + std::to_string(facts.rows) + " of " +
               std::to_string(facts.samples);
    }
    return std::string();
  }
} // namespace

std::string vorn::DICOMReadPreconditions::Check(const std::string &path)
{
  bool sound = false;
  return Check(path, sound);
}

std::string vorn::DICOMReadPreconditions::Check(const std::string &path, bool &sound)
{
  std::string reason;
  sound = DICOMFileStructure::IsSound(path, reason);
  if (!sound)
    return path + " is damaged or cut short (" + reason + ")";
  gdcm::Reader reader;
  reader.SetFileName(path.c_str());
  if (!reader.Read())
    return path + " cannot be read as DICOM";
  return Check(path, reader.GetFile());
}

std::string vorn::DICOMReadPreconditions::Check(const std::string &path, const gdcm::File &file)
{
  Facts facts;
  facts.path = path;
  facts.dataset = &file.GetDataSet();
  facts.syntax = file.GetHeader().GetDataSetTransferSyntax();
  facts.storage.SetFromFile(file);
  const gdcm::DataSet &dataset = *facts.dataset;
  facts.hasPixelData = dataset.FindDataElement(PixelData.tag) && !dataset.GetDataElement(PixelData.tag).IsEmpty();
  UnsignedShort(dataset, SamplesPerPixel, facts.samples);
  UnsignedShort(dataset, BitsAllocated, facts.allocated);
  UnsignedShort(dataset, BitsStored, facts.stored);
  UnsignedShort(dataset, PixelRepresentation, facts.representation);
  UnsignedShort(dataset, Rows, facts.rows);
  UnsignedShort(dataset, Columns, facts.columns);
  std::string text;
  if (Bytes(dataset, Photometric, text))
    facts.photometric = WithoutPadding(text);

  for (auto rule :
       {PixelDescription, ColourModel, PixelDataLength, FrameOffsets, Rescaling, FunctionalGroups, CompressedFrames})
  {
    std::string reason = rule(facts);
    if (!reason.empty())
      return reason;
  }
  return std::string();
}

void vorn::DICOMReadPreconditions::Require(const std::string &path)
{
  const std::string reason = Check(path);
  if (!reason.empty())
    vornThrow() << reason;
}
