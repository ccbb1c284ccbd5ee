/*
 * Reads a 4-D file of spherical-harmonic coefficients into a ShImage with one vector per voxel.
 * DoRead() loads the floats, scales NIfTI coefficients to the toolkit's frame, and picks the order
 * from the length of the fourth axis. ConvertShImage() then rearranges the voxels for that order
 * and labels the result with the convention chosen in the reader's options. References are dropped
 * as early as possible along the way, because the file's layout and the vector layout are each as
 * large as the whole image.
 */
#include "vornShImageReader.h"

#include "vornIOMessage.h"
#include "vornGrabItkImageMemory.h"

#include "vornFileExtension.h"
#include "itkShCoefficientImageImporter.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLocaleSwitch.h"
#include "vornModelFileConvention.h"
#include "vornNiftiSformGeometry.h"
#include "vornOnePassNiftiImageIO.h"
#include "vornShImage.h"

#include <itkImageFileReader.h>
#include <itkImageIOFactory.h>
#include <itkNrrdImageIO.h>
#include <itksys/SystemTools.hxx>

#include <memory>
#include <utility>

// This text is also the key under which the option is stored and looked up, so changing it orphans
// options saved under the old wording.
const std::string vorn::ShImageReader::CONVENTION_OPTION = "Assume MRtrix/Vorn style SH convention (else FSL/Dipy)";

vorn::ShImageReader::ShImageReader()
  : AbstractFileReader(DiffusionIOMimeTypes::SH_MIMETYPE(), DiffusionIOMimeTypes::SH_MIMETYPE_DESCRIPTION())
{
  Options defaults;
  defaults[CONVENTION_OPTION] = us::Any(true);
  SetDefaultOptions(defaults);
  m_ServiceRegistration = RegisterService();
}

// As with the peak reader, a copy holds no service registration of its own.
vorn::ShImageReader::ShImageReader(const ShImageReader &other) : AbstractFileReader(other)
{
}

vorn::ShImageReader::~ShImageReader() = default;

vorn::ShImageReader *vorn::ShImageReader::Clone() const
{
  return new ShImageReader(*this);
}

// Expects an image whose fourth axis has (L+1)(L+2)/2 entries; DoRead() ensures this by choosing L
// from that length.
template <int L>
itk::SmartPointer<vorn::Image> vorn::ShImageReader::ConvertShImage(itk::SmartPointer<itk::Image<float, 4>> image)
{
  auto importer = itk::ShCoefficientImageImporter<float, L>::New();
  importer->SetInputImage(image);
  importer->GenerateData();
  // This smart pointer keeps the importer's output alive after the importer is released below.
  auto coefficients = importer->GetCoefficientImage();
  // The file's layout is not needed once the voxels have theirs.
  importer = nullptr;
  // The importer held the image as its input, so both references have to go before the memory can
  // be freed; the caller gave up its own by moving it in.
  image = nullptr;

  auto shImage = ShImage::New();
  // A label only: no coefficient is changed here. For NIfTI the factors applied in DoRead() come
  // from the same option, so label and values agree.
  shImage->SetShConvention(OptionConvention());

  itk::SmartPointer<Image> result = shImage.GetPointer();
  // No second copy of the coefficients.
  GrabItkImageMemory(coefficients.GetPointer(), result.GetPointer(), nullptr, false);
  return result;
}

vorn::ShConvention::SH_CONVENTION vorn::ShImageReader::OptionConvention() const
{
  const Options options = GetOptions();
  const auto option = options.find(CONVENTION_OPTION);
  // True means MRTRIX, false FSL. A missing option leaves an empty Any, whose cast to bool throws
  // instead of silently choosing a convention.
  return us::any_cast<bool>(option == options.end() ? us::Any() : option->second) ? ShImage::MRTRIX : ShImage::FSL;
}

std::vector<vorn::BaseData::Pointer> vorn::ShImageReader::DoRead()
{
  LocaleSwitch localeSwitch("C");
  const std::string path = GetInputLocation();
  // Thrown outside the try block, so this message reaches the caller as it stands.
  if (path.empty())
    throw itk::ImageFileReaderException(__FILE__, __LINE__, "Sorry, the filename is empty!", "Unknown");
  try
  {
    auto reader = itk::ImageFileReader<itk::Image<float, 4>>::New();
    reader->SetFileName(path);
    // ".shi" is NRRD, though no image IO knows the name.
    // NIfTI pixels come from one verified pass over the file.
    itk::ImageIOBase::Pointer io;
    if (HasFileExtension(path, ".shi"))
      io = itk::NrrdImageIO::New();
    else
      io = OnePassNiftiImageIO::CreateForReading(path);
    // With no IO set, the ITK reader looks for a suitable one through its factories.
    if (io)
    {
      ImageIOGeometryCheck::ReadImageInformation(io, path);
      reader->SetImageIO(io);
    }
    ImageIOGeometryCheck::ReadOnce(io, path, [&] { reader->Update(); });
    itk::SmartPointer<itk::Image<float, 4>> image = reader->GetOutput();
    NiftiSformGeometry::Place(io.GetPointer(), image.GetPointer());
    // Noted now because the IO is released before the coefficients are scaled.
    const bool nifti = ModelFileConvention::IsNifti(io.GetPointer());
    // Only the image is kept: the conversion below lets go of it as soon as it can.
    reader = nullptr;
    io = nullptr;

    // The length of the fourth axis is the number of coefficients per voxel: 28 selects order 6.
    const auto count = image->GetLargestPossibleRegion().GetSize(3);
    // NIfTI files hold MRtrix3's world RAS coefficients.
    if (nifti)
      ModelFileConvention::ScaleCoefficients(
        image, ModelFileConvention::ShNiftiFactors(static_cast<unsigned int>(count), OptionConvention()), true);

    itk::SmartPointer<Image> result;
    switch (count)
    {
      case 6:
        // The move passes on the local reference; a copy would keep the file's voxels alive during
        // the whole conversion.
        result = ConvertShImage<2>(std::move(image));
        break;
      case 15:
        result = ConvertShImage<4>(std::move(image));
        break;
      case 28:
        result = ConvertShImage<6>(std::move(image));
        break;
      case 45:
        result = ConvertShImage<8>(std::move(image));
        break;
      case 66:
        result = ConvertShImage<10>(std::move(image));
        break;
      case 91:
        result = ConvertShImage<12>(std::move(image));
        break;
      default:
        // Also reached by counts that fit no even order, such as 10 or 16; the handler below turns
        // the exception into ITK's type.
        vornThrow() << "SH order larger 12 not supported";
    }
    return {result.GetPointer()};
  }
  catch (const std::exception &e)
  {
    // Callers thus meet one exception type for failures of the IO, the geometry step, the option
    // and the conversion, with the original reason kept in the text.
    throw itk::ImageFileReaderException(__FILE__, __LINE__, IOReason(e).c_str(), "Unknown");
  }
  catch (...)
  {
    throw itk::ImageFileReaderException(
      __FILE__, __LINE__, "Sorry, an error occurred while reading the requested SH file!", "Unknown");
  }
}

// One instantiation for each case in DoRead(). A further order needs its case there, and one in
// ShImage::ConstructRgbImage() before it can be displayed.
template itk::SmartPointer<vorn::Image> vorn::ShImageReader::ConvertShImage<2>(itk::SmartPointer<itk::Image<float, 4>>);
template itk::SmartPointer<vorn::Image> vorn::ShImageReader::ConvertShImage<4>(itk::SmartPointer<itk::Image<float, 4>>);
template itk::SmartPointer<vorn::Image> vorn::ShImageReader::ConvertShImage<6>(itk::SmartPointer<itk::Image<float, 4>>);
template itk::SmartPointer<vorn::Image> vorn::ShImageReader::ConvertShImage<8>(itk::SmartPointer<itk::Image<float, 4>>);
template itk::SmartPointer<vorn::Image> vorn::ShImageReader::ConvertShImage<10>(itk::SmartPointer<itk::Image<float, 4>>);
template itk::SmartPointer<vorn::Image> vorn::ShImageReader::ConvertShImage<12>(itk::SmartPointer<itk::Image<float, 4>>);
