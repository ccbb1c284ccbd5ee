#include "vornDiffusionImageNiftiReader.h"

#include "vornBValueMapProperty.h"
#include "vornBrukerMethodFile.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionImageFileChecks.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageReaderErrors.h"
#include "vornDiffusionImageShortConversion.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"

#include <itkBruker2dseqImageIO.h>
#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>
#include <itkVectorImage.h>
#include <itksys/SystemTools.hxx>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNIFTIImageHeader.h>
#include <vtkNIFTIImageReader.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkDataArray.h>

#include <algorithm>
#include <fstream>

namespace
{
  const char *const ApplyRotationOption = "Apply image rotation to gradients";

  using VectorImageType = itk::VectorImage<short, 3>;

  /** The 4-D image (x, y, z, volume) as a vector image, one copy, each value
   *  converted to short with saturation. */
  template <typename TPixel>
  VectorImageType::Pointer ToVectorImage(itk::Image<TPixel, 4> *image4d, bool identityDirection, std::size_t &clamped)
  {
    const auto region4d = image4d->GetLargestPossibleRegion();
    auto result = VectorImageType::New();
    VectorImageType::SpacingType spacing;
    VectorImageType::PointType origin;
    VectorImageType::DirectionType direction;
    VectorImageType::RegionType region;
    for (unsigned int i = 0; i < 3; ++i)
    {
      spacing[i] = image4d->GetSpacing()[i];
      origin[i] = image4d->GetOrigin()[i];
      for (unsigned int j = 0; j < 3; ++j)
        direction[i][j] = identityDirection ? (i == j ? 1.0 : 0.0) : image4d->GetDirection()[i][j];
      region.SetIndex(i, region4d.GetIndex(i));
      region.SetSize(i, region4d.GetSize(i));
    }
    const unsigned int volumes = static_cast<unsigned int>(region4d.GetSize(3));
    result->SetSpacing(spacing);
    result->SetOrigin(origin);
    result->SetDirection(direction);
    result->SetRegions(region);
    result->SetNumberOfComponentsPerPixel(volumes);
    result->Allocate();

    const std::size_t voxels = region.GetNumberOfPixels();
    const TPixel *in = image4d->GetBufferPointer();
    short *out = result->GetBufferPointer();
    // The 4-D buffer runs x fastest, then y, z and the volume.
    for (unsigned int k = 0; k < volumes; ++k)
      for (std::size_t v = 0; v < voxels; ++v)
        out[v * volumes + k] =
          vorn::DiffusionImageShortConversion::Convert(static_cast<double>(in[k * voxels + v]), clamped);
    return result;
  }

  template <typename TPixel>
  VectorImageType::Pointer ReadItk(const std::string &path, itk::ImageIOBase *io, bool identity, std::size_t &clamped)
  {
    auto reader = itk::ImageFileReader<itk::Image<TPixel, 4>>::New();
    reader->SetFileName(path);
    reader->SetImageIO(io);
    reader->Update();
    return ToVectorImage<TPixel>(reader->GetOutput(), identity, clamped);
  }

  /** Short files as short, anything else through double, so no value wraps. */
  VectorImageType::Pointer ReadWithIo(const std::string &path, itk::ImageIOBase *io, bool identity, std::size_t &clamped)
  {
    io->SetFileName(path);
    io->ReadImageInformation();
    if (io->GetComponentType() == itk::IOComponentEnum::SHORT)
      return ReadItk<short>(path, io, identity, clamped);
    return ReadItk<double>(path, io, identity, clamped);
  }

  /** The VTK route. Geometry as ITK's NIfTI IO gives it: the q-form (else the
   *  s-form) maps VTK's data coordinates to RAS; rows x and y are negated for
   *  the toolkit's LPS world. */
  VectorImageType::Pointer ReadVtk(const std::string &path, std::size_t &clamped)
  {
    vtkNew<vtkNIFTIImageReader> reader;
    reader->SetFileName(path.c_str());
    reader->SetTimeAsVector(true);
    reader->Update();
    vtkImageData *data = reader->GetOutput();
    vtkNIFTIImageHeader *header = reader->GetNIFTIHeader();
    const long long dims = header->GetDim(0);
    if (dims != 4)
      vornThrow() << "Image dimension " << dims << " not supported!";

    vtkNew<vtkMatrix4x4> matrix;
    if (reader->GetQFormMatrix() != nullptr)
      matrix->DeepCopy(reader->GetQFormMatrix());
    else if (reader->GetSFormMatrix() != nullptr)
      matrix->DeepCopy(reader->GetSFormMatrix());

    int extent[6];
    data->GetExtent(extent);
    double spacing[3], vtkOrigin[3];
    data->GetSpacing(spacing);
    data->GetOrigin(vtkOrigin);
    const double flip[3] = {-1, -1, 1};

    auto result = VectorImageType::New();
    VectorImageType::SpacingType itkSpacing;
    VectorImageType::PointType origin;
    VectorImageType::DirectionType direction;
    VectorImageType::SizeType size;
    for (unsigned int i = 0; i < 3; ++i)
    {
      itkSpacing[i] = spacing[i];
      origin[i] = flip[i] * (matrix->GetElement(i, 0) * vtkOrigin[0] + matrix->GetElement(i, 1) * vtkOrigin[1] +
                             matrix->GetElement(i, 2) * vtkOrigin[2] + matrix->GetElement(i, 3));
      for (unsigned int j = 0; j < 3; ++j)
        direction[i][j] = flip[i] * matrix->GetElement(i, j);
      size[i] = static_cast<VectorImageType::SizeValueType>(extent[2 * i + 1] - extent[2 * i] + 1);
    }
    const int volumes = data->GetNumberOfScalarComponents();
    result->SetSpacing(itkSpacing);
    result->SetOrigin(origin);
    result->SetDirection(direction);
    result->SetRegions(size);
    result->SetNumberOfComponentsPerPixel(volumes);
    result->Allocate();
    vtkDataArray *scalars = data->GetPointData()->GetScalars();
    const vtkIdType tuples = scalars->GetNumberOfTuples();
    short *out = result->GetBufferPointer();
    for (vtkIdType v = 0; v < tuples; ++v)
      for (int k = 0; k < volumes; ++k)
        out[v * volumes + k] = vorn::DiffusionImageShortConversion::Convert(scalars->GetComponent(v, k), clamped);
    return result;
  }

  std::string FirstExisting(const std::vector<std::string> &candidates)
  {
    for (const std::string &c : candidates)
      if (itksys::SystemTools::FileExists(c, true))
        return c;
    return "";
  }
} // namespace

vorn::DiffusionImageNiftiReader::DiffusionImageNiftiReader()
  : AbstractFileReader(DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE(),
                       DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_DESCRIPTION())
{
  Options defaults;
  defaults[ApplyRotationOption] = us::Any(true);
  SetDefaultOptions(defaults);
  m_ServiceRegistration = RegisterService();
}

vorn::DiffusionImageNiftiReader::DiffusionImageNiftiReader(const DiffusionImageNiftiReader &other)
  : AbstractFileReader(other), m_ForceVtkRoute(other.m_ForceVtkRoute)
{
}

vorn::DiffusionImageNiftiReader::~DiffusionImageNiftiReader() = default;

vorn::DiffusionImageNiftiReader *vorn::DiffusionImageNiftiReader::Clone() const
{
  return new DiffusionImageNiftiReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::DiffusionImageNiftiReader::DoRead()
{
  if (m_OutputCache.IsNull())
    InternalRead();
  return {m_OutputCache.GetPointer()};
}

void vorn::DiffusionImageNiftiReader::InternalRead()
{
  const std::string path = GetInputLocation();
  if (path.empty())
    DiffusionImageReaderErrors::ThrowEmptyFileName();

  LocaleSwitch localeSwitch("C");
  try
  {
    VORN_INFO << "DiffusionImageNiftiReader: reading image information";
    const std::string ext = DiffusionImageFileChecks::LowerExtension(*GetMimeType(), path);
    const bool nifti = ext == ".nii" || ext == ".nii.gz";

    std::size_t clamped = 0;
    VectorImageType::Pointer vectorImage;
    if (!nifti)
    {
      auto bruker = itk::Bruker2dseqImageIO::New();
      if (!bruker->CanReadFile(path.c_str()))
        vornThrow() << path << ": neither a NIfTI file nor a Bruker 2dseq file";
      VORN_INFO << "Reading bruker 2dseq file";
      VORN_INFO << "Setting image matrix to identity (bruker hack!!!)";
      vectorImage = ReadWithIo(path, bruker, true, clamped);
    }
    else
    {
      auto io = itk::NiftiImageIO::New();
      if (!m_ForceVtkRoute && io->CanReadFile(path.c_str()))
        vectorImage = ReadWithIo(path, io, false, clamped);
      else
      {
        vtkNew<vtkNIFTIImageReader> probe;
        if (probe->CanReadFile(path.c_str()) == 0)
          vornThrow() << path << ": not a readable NIfTI file";
        vectorImage = ReadVtk(path, clamped);
      }
    }
    DiffusionImageShortConversion::WarnClamped(path, clamped);
    const unsigned int volumes = vectorImage->GetNumberOfComponentsPerPixel();

    MeasurementFrameType frame;
    frame.set_identity();
    double referenceBValue = -1;
    GradientDirectionsContainerType::Pointer directions;
    if (!nifti)
    {
      VORN_INFO << "Parsing bruker method file for gradient information.";
      const std::string methodPath = itksys::SystemTools::GetFilenamePath(path) + "/../../method";
      std::ifstream method(methodPath);
      if (!method)
        vornThrow() << "No valid gradient information found. (method file " << methodPath << " cannot be opened)";
      directions = BrukerMethodFile::Parse(method, referenceBValue);
    }
    else
    {
      std::string dir = itksys::SystemTools::GetFilenamePath(path);
      std::string stem = GetMimeType()->GetFilenameWithoutExtension(path);
      if (!dir.empty())
      {
        stem = dir + "/" + stem;
        dir += "/";
      }
      const std::string bvals = FirstExisting({stem + ".bvals", stem + ".bval", dir + "bvals", dir + "bval"});
      const std::string bvecs = FirstExisting({stem + ".bvecs", stem + ".bvec", dir + "bvecs", dir + "bvec"});
      if (bvals.empty())
        vornThrow() << path << ": no b-value file found (" << stem << ".bvals, " << stem << ".bval, " << dir
                    << "bvals or " << dir << "bval)";
      if (bvecs.empty())
        vornThrow() << path << ": no gradient file found (" << stem << ".bvecs, " << stem << ".bvec, " << dir
                    << "bvecs or " << dir << "bvec)";
      AddReadFile(bvals);
      AddReadFile(bvecs);
      directions = gradients::ReadBvalsBvecs(bvals, bvecs, referenceBValue);
    }
    if (directions->Size() != volumes)
      vornThrow() << path << ": " << directions->Size() << " gradient directions for " << volumes << " volumes";

    Image::Pointer image = GrabItkImageMemory(vectorImage.GetPointer(), nullptr, nullptr, false);
    const BValueMapType bValueMap =
      BValueMapProperty::CreateBValueMap(directions, static_cast<float>(referenceBValue));
    DiffusionPropertyHelper::SetOriginalGradientContainer(image, directions.GetPointer());
    DiffusionPropertyHelper::SetMeasurementFrame(image, frame);
    DiffusionPropertyHelper::SetBValueMap(image, bValueMap);
    DiffusionPropertyHelper::SetReferenceBValue(image, static_cast<float>(referenceBValue));
    DiffusionPropertyHelper::SetApplyMatrixToGradients(image, us::any_cast<bool>(GetOptions()[ApplyRotationOption]));
    DiffusionPropertyHelper::InitializeImage(image);

    m_OutputCache = image;
    m_CacheTime.Modified();
  }
  catch (...)
  {
    DiffusionImageReaderErrors::RethrowCurrent(path);
  }
}
