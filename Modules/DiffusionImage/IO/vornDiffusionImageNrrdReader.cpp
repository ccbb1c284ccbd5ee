#include "vornDiffusionImageNrrdReader.h"

#include "vornBValueMapProperty.h"
#include "vornDiffusionImageFileChecks.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageNrrdHeader.h"
#include "vornDiffusionImageReaderErrors.h"
#include "vornDiffusionImageShortConversion.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornNrrdHeaderCheck.h"
#include "vornNrrdPixelStream.h"

#include <itkByteSwapper.h>
#include <itkImageFileReader.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>

#include <algorithm>
#include <cctype>


namespace
{

  using ShortImage = itk::VectorImage<short, 3>;
  using DoubleImage = itk::VectorImage<double, 3>;

  template <typename TImage>
  typename TImage::Pointer ReadWith(const std::string &path, const vorn::NrrdHeaderFields &header)
  {
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetImageIO(itk::NrrdImageIO::New());
    reader->SetFileName(path);
    // ITK's NRRD IO verifies a gzip stream's check sum itself: one pass.
    vorn::ImageIOGeometryCheck::ReadVerifiedByIo(path, header, [&] { reader->Update(); });
    return reader->GetOutput();
  }

  std::string Lower(std::string text)
  {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  }

  /** A short DWI whose volumes lie along the first axis, attached or in one
   *  data file, raw or gzip, without skips: the file's values are the vector
   *  image's buffer as they lie, so they are streamed into it on one
   *  verified pass (NrrdPixelStream), with the geometry and the keys of the
   *  header io has read, as ITK's image file reader would give them. Null
   *  for any other file. */
  ShortImage::Pointer StreamShortDwi(const std::string &path,
                                     const vorn::NrrdHeaderFields &header,
                                     const itk::ImageIOBase *io)
  {
    vorn::ImageIOGeometryCheck::NrrdPixels pixels;
    if (io->GetComponentType() != itk::IOComponentEnum::SHORT || io->GetNumberOfDimensions() != 3 ||
        !vorn::ImageIOGeometryCheck::NrrdPixelPromise(path, header, pixels) || pixels.sizes.size() != 4 ||
        pixels.kinds.size() != 4 || pixels.sizes[0] != io->GetNumberOfComponents())
      return nullptr;
    const std::string first = Lower(pixels.kinds[0]);
    if (first != "vector" && first != "list")
      return nullptr;
    for (unsigned int i = 0; i < 3; ++i)
    {
      const std::string kind = Lower(pixels.kinds[i + 1]);
      if ((kind != "domain" && kind != "space") || pixels.sizes[i + 1] != io->GetDimensions(i))
        return nullptr;
    }

    // The image ITK's image file reader would give, without its second
    // reading of the header.
    auto image = ShortImage::New();
    vorn::DiffusionImageFileChecks::InformationFromIo(io, image);
    image->SetNumberOfComponentsPerPixel(io->GetNumberOfComponents());
    image->Allocate();

    const std::size_t values =
      image->GetLargestPossibleRegion().GetNumberOfPixels() * image->GetNumberOfComponentsPerPixel();
    short *buffer = image->GetBufferPointer();
    vorn::NrrdPixelStream stream(path, pixels);
    stream.Read(buffer, values * sizeof(short));
    stream.Finish();
    if (io->GetByteOrder() == itk::IOByteOrderEnum::BigEndian)
      itk::ByteSwapper<short>::SwapRangeFromSystemToBigEndian(buffer, values);
    else
      itk::ByteSwapper<short>::SwapRangeFromSystemToLittleEndian(buffer, values);
    return image;
  }

  /** Short files are read straight into the DWI's buffer; others through
   *  doubles and converted as DiffusionImageShortConversion says, since ITK's
   *  own cast would wrap 40000 to -25536 and truncate 0.7 to 0. Every check
   *  takes the header record `header`. */
  ShortImage::Pointer ReadAsShort(const std::string &path, const vorn::NrrdHeaderFields &header)
  {
    auto io = itk::NrrdImageIO::New();
    vorn::ImageIOGeometryCheck::ReadImageInformation(io, path, header);
    const auto type = io->GetComponentType();
    if (type == itk::IOComponentEnum::SHORT)
    {
      ShortImage::Pointer streamed = StreamShortDwi(path, header, io);
      return streamed.IsNotNull() ? streamed : ReadWith<ShortImage>(path, header);
    }

    DoubleImage::Pointer wide = ReadWith<DoubleImage>(path, header);
    auto image = ShortImage::New();
    image->CopyInformation(wide);
    image->SetRegions(wide->GetLargestPossibleRegion());
    image->SetNumberOfComponentsPerPixel(wide->GetNumberOfComponentsPerPixel());
    image->SetMetaDataDictionary(wide->GetMetaDataDictionary());
    image->Allocate();
    const std::size_t count =
      wide->GetLargestPossibleRegion().GetNumberOfPixels() * wide->GetNumberOfComponentsPerPixel();
    vorn::DiffusionImageShortConversion::Warn(
      path,
      vorn::DiffusionImageShortConversion::Convert(wide->GetBufferPointer(), image->GetBufferPointer(), count));
    return image;
  }
} // namespace

vorn::DiffusionImageNrrdReader::DiffusionImageNrrdReader()
  : AbstractFileReader(DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE(),
                       DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE_DESCRIPTION())
{
  // NRRD DWIs hold their gradients in the world frame (through the
  // measurement frame): the image rotation is for files whose gradients run
  // along the voxel axes, and off by default.
  Options defaults;
  defaults[DiffusionImageApplyRotationOption] = us::Any(false);
  SetDefaultOptions(defaults);
  m_ServiceRegistration = RegisterService();
}

vorn::DiffusionImageNrrdReader::DiffusionImageNrrdReader(const DiffusionImageNrrdReader &other)
  : AbstractFileReader(other)
{
}

vorn::DiffusionImageNrrdReader::~DiffusionImageNrrdReader() = default;

vorn::DiffusionImageNrrdReader *vorn::DiffusionImageNrrdReader::Clone() const
{
  return new DiffusionImageNrrdReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::DiffusionImageNrrdReader::DoRead()
{
  if (m_OutputCache.IsNull())
    InternalRead();
  return {m_OutputCache.GetPointer()};
}

void vorn::DiffusionImageNrrdReader::InternalRead()
{
  const std::string path = GetInputLocation();
  if (path.empty())
    DiffusionImageReaderErrors::ThrowEmptyFileName();

  LocaleSwitch localeSwitch("C");
  try
  {
    VORN_INFO << "DiffusionImageNrrdReader: reading image information";
    const std::string ext = DiffusionImageFileChecks::LowerExtension(*GetMimeType(), path);
    if (ext != ".dwi" && ext != ".nrrd" && ext != ".nhdr")
      vornThrow() << path << ": not a DWI NRRD file name (\".dwi\", \".nrrd\" or \".nhdr\" expected)";

    // The header record, read once: the checks, the pixel route and the
    // frame of the file's space take it.
    const NrrdHeaderFields header = NrrdHeaderFields::Read(path);
    ShortImage::Pointer itkImage = ReadAsShort(path, header);
    const unsigned int volumes = itkImage->GetNumberOfComponentsPerPixel();

    float referenceBValue = -1;
    bool bValueSeen = false;
    MeasurementFrameType frame;
    frame.set_identity();
    bool frameFromKey = false;
    MeasurementFrameType fieldFrame;
    bool frameFromField = false;
    std::vector<std::pair<unsigned int, GradientDirectionType>> gradients;

    const itk::MetaDataDictionary dictionary = itkImage->GetMetaDataDictionary();
    for (const std::string &key : dictionary.GetKeys())
    {
      std::string value;
      if (!itk::ExposeMetaData<std::string>(dictionary, key, value))
      {
        // The NRRD format's own "measurement frame:" field, as written by other tools.
        std::vector<std::vector<double>> field;
        if (key == "NRRD_measurement frame" &&
            itk::ExposeMetaData<std::vector<std::vector<double>>>(dictionary, key, field))
          frameFromField = DiffusionImageNrrdHeader::MeasurementFrameFromField(field, fieldFrame);
        continue;
      }
      if (DiffusionImageNrrdHeader::IsGradientKey(key))
      {
        gradients.emplace_back(DiffusionImageNrrdHeader::ParseGradientIndex(key),
                               DiffusionImageNrrdHeader::ParseGradient(key, value));
      }
      else if (key.find("DWMRI_b-value") != std::string::npos)
      {
        referenceBValue = DiffusionImageNrrdHeader::ParseBValue(key, value);
        bValueSeen = true;
      }
      else if (key.find("measurement frame") != std::string::npos)
      {
        MeasurementFrameType read = frame;
        if (DiffusionImageNrrdHeader::ParseMeasurementFrame(key, value, read))
          frame = read;
        else
          frame.set_identity();
        frameFromKey = true;
      }
    }
    // The format's own field wins over this system's text key (the header
    // check refused a file where the two differ). ITK hands the field over
    // already taken to LPS; without a frame the gradients are in the file's
    // space, which may be RAS.
    if (frameFromField)
      frame = fieldFrame;
    else if (!frameFromKey)
      frame = DiffusionImageNrrdHeader::SpaceToLps(header);

    auto directions = GradientDirectionsContainerType::New();
    if (!gradients.empty())
      directions = DiffusionImageNrrdHeader::OrderGradients(gradients, volumes, path);
    // Without the reference b-value the gradients' lengths say nothing.
    if (!bValueSeen && !gradients.empty())
      vornThrow() << "Cannot read \"" << path << "\": it holds gradients but no \"DWMRI_b-value\" key";
    gradients::CheckDirections(directions, referenceBValue, path);

    Image::Pointer image = GrabItkImageMemory(itkImage.GetPointer(), nullptr, nullptr, false);

    const BValueMapType bValueMap = BValueMapProperty::CreateBValueMap(directions, referenceBValue);
    DiffusionPropertyHelper::SetOriginalGradientContainer(image, directions.GetPointer());
    DiffusionPropertyHelper::SetMeasurementFrame(image, frame);
    DiffusionPropertyHelper::SetBValueMap(image, bValueMap);
    DiffusionPropertyHelper::SetReferenceBValue(image, referenceBValue);
    DiffusionPropertyHelper::SetApplyMatrixToGradients(image, us::any_cast<bool>(GetOptions()[DiffusionImageApplyRotationOption]));
    DiffusionPropertyHelper::InitializeImage(image);
    // The measurement frame and the image rotation can make a direction too long.
    gradients::CheckDirections(DiffusionPropertyHelper::GetGradientContainer(image), referenceBValue, path);

    m_OutputCache = image;
    m_CacheTime.Modified();
  }
  catch (...)
  {
    DiffusionImageReaderErrors::RethrowCurrent(path);
  }
}
