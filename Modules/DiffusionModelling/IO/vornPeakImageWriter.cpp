#include "vornPeakImageWriter.h"

#include "vornDiffusionIOMimeTypes.h"
#include "vornException.h"
#include "vornGzipFile.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornModelFileConvention.h"
#include "vornPeakImage.h"

#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itksys/SystemTools.hxx>

vorn::PeakImageWriter::PeakImageWriter()
  : AbstractFileWriter("PeakImage", DiffusionIOMimeTypes::PEAK_MIMETYPE(), DiffusionIOMimeTypes::PEAK_MIMETYPE_DESCRIPTION())
{
  RegisterService();
}

vorn::PeakImageWriter::PeakImageWriter(const PeakImageWriter &other) : AbstractFileWriter(other)
{
}

vorn::PeakImageWriter::~PeakImageWriter() = default;

vorn::PeakImageWriter *vorn::PeakImageWriter::Clone() const
{
  return new PeakImageWriter(*this);
}

vorn::AbstractFileIO::ConfidenceLevel vorn::PeakImageWriter::GetConfidenceLevel() const
{
  return dynamic_cast<const PeakImage *>(GetInput()) ? Supported : Unsupported;
}

void vorn::PeakImageWriter::Write()
{
  const auto *input = dynamic_cast<const PeakImage *>(GetInput());
  if (!input)
  {
    VORN_ERROR << "Sorry, input to PeakImageWriter is nullptr!";
    vornThrow() << "Sorry, input to PeakImageWriter is nullptr!";
  }
  const std::string path = GetOutputLocation();
  if (path.empty())
  {
    VORN_ERROR << "Sorry, filename has not been set!";
    vornThrow() << "Sorry, filename has not been set!";
  }
  const std::string extension = itksys::SystemTools::GetFilenameExtension(path);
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
  auto writer = itk::ImageFileWriter<PeakImage::ItkPeakImageType>::New();
  writer->SetInput(peaks);
  writer->SetImageIO(io);
  // Written plain, then compressed on several threads.
  writer->SetUseCompression(step != CompressionStep::NrrdData);
  try
  {
    WriteBesideTargetCompressed(path, step, [&](const std::string &stagedPath) {
      writer->SetFileName(stagedPath);
      writer->Update();
    });
  }
  catch (const itk::ExceptionObject &e)
  {
    vornThrow() << "Could not write the peak image " << path << ": " << e.GetDescription();
  }
}
