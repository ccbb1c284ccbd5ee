/*
 * Saves the peak image of a scene as compressed NRRD through the shared SerializeAs(), which gets
 * the type check's result, the extension, the error text and a function that writes to a given
 * path. The values stay along the fourth axis, so PeakImageReader takes such a file through its
 * 4-D branch.
 */
#include "vornPeakImageSerializer.h"

#include "vornImageToItk.h"
#include "vornPeakImage.h"
#include "vornSerializerMacros.h"

#include <itkImageFileWriter.h>
#include <itkNrrdImageIO.h>

namespace vorn
{
  VORN_REGISTER_SERIALIZER(PeakImageSerializer)
}

vorn::PeakImageSerializer::PeakImageSerializer() = default;

vorn::PeakImageSerializer::~PeakImageSerializer() = default;

std::string vorn::PeakImageSerializer::Serialize()
{
  // Null both when there is no data and when it is of another type.
  const auto *peaks = dynamic_cast<const PeakImage *>(GetData());
  return SerializeAs(peaks != nullptr,
                     ".peak",
                     " is not an vorn::PeakImage. Cannot serialize as Nrrd.",
                     [peaks](const std::string &path) {
                       // The voxels are presented to ITK without a copy.
                       auto view = ImageToItk<PeakImage::ItkPeakImageType>::New();
                       view->SetInput(peaks);
                       view->Update();
                       auto io = itk::NrrdImageIO::New();
                       io->UseCompressionOn();
                       auto writer = itk::ImageFileWriter<PeakImage::ItkPeakImageType>::New();
                       writer->SetInput(view->GetOutput());
                       // Set explicitly, since ITK picks an IO by file name and does not know
                       // ".peak" as NRRD.
                       writer->SetImageIO(io);
                       writer->SetFileName(path);
                       writer->Update();
                     });
}
