/*
 * Reads a NRRD file through ITK as a vector image whose length per voxel comes from the file,
 * copies the first 252 values of each voxel into fixed-length pixels and casts the result to an
 * OdfImage. Failures inside the read leave DoRead as an ImageFileReaderException. The default
 * constructor registers the reader as a service, whereas the copies made by Clone do not register
 * themselves.
 */
#include "vornNrrdOdfImageReader.h"

#include "vornIOMessage.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLocaleSwitch.h"
#include "vornOdfImage.h"

#include <itkImageFileReader.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>

#include <algorithm>

vorn::NrrdOdfImageReader::NrrdOdfImageReader()
  : AbstractFileReader(DiffusionIOMimeTypes::ODF_MIMETYPE(), DiffusionIOMimeTypes::ODF_MIMETYPE_DESCRIPTION())
{
  m_ServiceRegistration = RegisterService();
}

vorn::NrrdOdfImageReader::NrrdOdfImageReader(const NrrdOdfImageReader &other) : AbstractFileReader(other)
{
}

vorn::NrrdOdfImageReader::~NrrdOdfImageReader() = default;

vorn::NrrdOdfImageReader *vorn::NrrdOdfImageReader::Clone() const
{
  return new NrrdOdfImageReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::NrrdOdfImageReader::DoRead()
{
  const std::string path = GetInputLocation();
  // Thrown ahead of the try block, so the handlers below do not wrap this message again.
  if (path.empty())
    throw itk::ImageFileReaderException(
      __FILE__, __LINE__, "Sorry, the filename of the ODF image to be read is empty!", "Unknown");
  try
  {
    // NRRD headers write numbers with a decimal point, which a locale with a decimal comma would
    // misparse.
    LocaleSwitch localeSwitch("C");
    using VectorImageType = itk::VectorImage<float, 3>;
    using OdfImageType = itk::Image<itk::Vector<float, 252>, 3>;
    auto reader = itk::ImageFileReader<VectorImageType>::New();
    reader->SetFileName(path);
    auto io = itk::NrrdImageIO::New();
    ImageIOGeometryCheck::ReadImageInformation(io, path);
    reader->SetImageIO(io);
    ImageIOGeometryCheck::ReadOnce(io, path, [&] { reader->Update(); });
    VectorImageType::Pointer vectors = reader->GetOutput();
    const unsigned int count = vectors->GetNumberOfComponentsPerPixel();
    // The copy below takes 252 floats per voxel, so a shorter pixel would make it run into the
    // next voxel and, at the last one, past the buffer.
    if (count < 252)
      vornThrow() << "The ODF image " << path << " holds " << count << " values per voxel; 252 are needed.";

    auto odfs = OdfImageType::New();
    // A new ITK image has unit spacing, zero origin and identity direction, so the grid must be
    // carried over explicitly.
    odfs->SetSpacing(vectors->GetSpacing());
    odfs->SetOrigin(vectors->GetOrigin());
    odfs->SetDirection(vectors->GetDirection());
    odfs->SetRegions(vectors->GetLargestPossibleRegion());
    odfs->Allocate();
    const std::size_t voxels = odfs->GetLargestPossibleRegion().GetNumberOfPixels();
    const float *in = vectors->GetBufferPointer();
    OdfImageType::PixelType *out = odfs->GetBufferPointer();
    // The input advances by count, not 252: with count = 253, voxel 2 is copied from indices 506
    // to 757 and the value at 758 is dropped.
    for (std::size_t v = 0; v < voxels; ++v)
      std::copy(in + v * count, in + v * count + 252, out[v].GetDataPointer());

    itk::SmartPointer<Image> image = OdfImage::New().GetPointer();
    CastToVornImage(odfs.GetPointer(), image);
    return {image.GetPointer()};
  }
  catch (const std::exception &e)
  {
    throw itk::ImageFileReaderException(__FILE__, __LINE__, IOReason(e).c_str(), "Unknown");
  }
  catch (...)
  {
    throw itk::ImageFileReaderException(
      __FILE__, __LINE__, "Sorry, an error occurred while reading the requested ODF file!", "Unknown");
  }
}
