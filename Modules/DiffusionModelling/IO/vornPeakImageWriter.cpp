#include "vornPeakImageWriter.h"

#include "vornFileExtension.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornLocaleSwitch.h"
#include "vornModelFileConvention.h"

#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itksys/SystemTools.hxx>

vorn::PeakImageWriter::PeakImageWriter()
  : ModelImageWriter("PeakImage",
                     DiffusionIOMimeTypes::PEAK_MIMETYPE(),
                     DiffusionIOMimeTypes::PEAK_MIMETYPE_DESCRIPTION(),
                     "PeakImageWriter")
{
  SetRanking(DiffusionIOMimeTypes::PEAK_RANKING());
  RegisterService();
}

void vorn::PeakImageWriter::Write()
{
  const PeakImage *input = InputToWrite();
  const std::string path = GetOutputLocation();
  const std::string extension = LowerCaseFileExtension(path);
  const bool nrrd = extension == ".peak" || extension == ".nrrd";
  if (!nrrd && !ModelFileConvention::IsNiftiName(path))
    vornThrow() << "Cannot write the peak image " << path
                << ": peak images are written as .peak or .nrrd (NRRD) or as NIfTI (.nii, .nii.gz).";

  LocaleSwitch localeSwitch("C");
  // A copy of its own: NIfTI vectors change frame on the way out.
  PeakImage::ItkPeakImageType::Pointer peaks = input->GetItkPeakImage();
  itk::ImageIOBase::Pointer io;
  CompressionStep step;
  if (nrrd)
  {
    io = itk::NrrdImageIO::New();
    // Marked, so that a peak count whose value count fits an SH image still
    // opens as a peak image.
    itk::EncapsulateMetaData<std::string>(peaks->GetMetaDataDictionary(), "NRRD_content",
                                          DiffusionIOMimeTypes::PEAK_NRRD_CONTENT());
    step = NrrdCompressionStep(path);
  }
  else
  {
    io = itk::NiftiImageIO::New();
    ModelFileConvention::SwapLpsRas(peaks);
    step = NiftiCompressionStep(path);
  }
  if (nrrd)
  {
    // NRRD: a 3-D image in LPS space ("space: left-posterior-superior") with
    // the peak values along a non-spatial axis first (space direction "none"),
    // as the DWI NRRDs have their volumes, so that NRRD readers place the grid
    // in world space.
    auto writer = itk::ImageFileWriter<ModelFileConvention::ListAxisImageType>::New();
    writer->SetInput(ModelFileConvention::ToListAxis(peaks));
    writer->SetImageIO(io);
    WriteStaged(writer.GetPointer(), path, step, "peak image");
    return;
  }
  auto writer = itk::ImageFileWriter<PeakImage::ItkPeakImageType>::New();
  writer->SetInput(peaks);
  writer->SetImageIO(io);
  WriteStaged(writer.GetPointer(), path, step, "peak image");
}
