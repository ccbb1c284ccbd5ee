#include "vornDiffusionImageNrrdWriter.h"

#include "vornDiffusionImageFileChecks.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageNrrdHeader.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornGzipFile.h"

#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>
#include <vnl/algo/vnl_determinant.h>
#include <vnl/algo/vnl_svd.h>

#include <cmath>


vorn::DiffusionImageNrrdWriter::DiffusionImageNrrdWriter()
  : AbstractFileWriter("Image",
                       DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE(),
                       DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE_DESCRIPTION())
{
  RegisterService();
}

vorn::DiffusionImageNrrdWriter::DiffusionImageNrrdWriter(const DiffusionImageNrrdWriter &other)
  : AbstractFileWriter(other)
{
}

vorn::DiffusionImageNrrdWriter::~DiffusionImageNrrdWriter() = default;

vorn::DiffusionImageNrrdWriter *vorn::DiffusionImageNrrdWriter::Clone() const
{
  return new DiffusionImageNrrdWriter(*this);
}

vorn::AbstractFileWriter::ConfidenceLevel vorn::DiffusionImageNrrdWriter::GetConfidenceLevel() const
{
  return DiffusionImageFileChecks::Confidence(GetInput());
}

void vorn::DiffusionImageNrrdWriter::Write()
{
  const Image *input = DiffusionImageFileChecks::RequireInputAndLocation(*this, "DiffusionImageNrrdWriter");
  itk::VectorImage<short, 3>::Pointer itkImage;
  CastToItkImage(input, itkImage);

  LocaleSwitch localeSwitch("C");
  itk::MetaDataDictionary &dictionary = itkImage->GetMetaDataDictionary();

  // NRRD DWIs hold world = M * g. Directions read under a frame alone (a
  // NRRD's) are written back under that frame, as the file had them; any
  // others (along the voxel axes, as from FSL files) as world directions
  // under the identity frame.
  const GradientDirectionsContainerType *world = DiffusionPropertyHelper::GetGradientContainer(input);
  const GradientDirectionsContainerType *original = DiffusionPropertyHelper::GetOriginalGradientContainer(input);
  bool applyMatrix = true, applyMf = true;
  input->GetPropertyList()->GetBoolProperty(DiffusionPropertyHelper::APPLY_MATRIX_TO_GRADIENTS, applyMatrix);
  input->GetPropertyList()->GetBoolProperty(DiffusionPropertyHelper::APPLY_MF_TO_GRADIENTS, applyMf);
  // Row vectors: g * frame is the world direction.
  MeasurementFrameType frame;
  frame.set_identity();
  // A singular frame cannot be undone: such directions go out as world ones.
  if (applyMf && !applyMatrix && std::abs(vnl_determinant(DiffusionPropertyHelper::GetMeasurementFrame(input).as_ref())) > 1e-9)
    frame = DiffusionPropertyHelper::GetMeasurementFrame(input);

  GradientDirectionsContainerType::ConstPointer directions;
  if (world != nullptr && world->Size() > 0)
  {
    VORN_INFO << "Saving original gradient directions";
    const MeasurementFrameType back(vnl_svd<double>(frame.as_ref(), 0.0).pinverse());
    auto stored = GradientDirectionsContainerType::New();
    for (unsigned int i = 0; i < world->Size(); ++i)
      stored->InsertElement(i, world->ElementAt(i) * back);
    directions = stored;
  }
  else if (original != nullptr && original->Size() > 0)
  {
    // Not initialised: the originals as they are, under their own frame.
    VORN_INFO << "Saving original gradient directions";
    directions = original;
    frame = DiffusionPropertyHelper::GetMeasurementFrame(input);
  }

  if (frame.absolute_value_max() != 0)
  {
    itk::EncapsulateMetaData<std::string>(
      dictionary, "measurement frame", DiffusionImageNrrdHeader::FormatMeasurementFrame(frame));
    // The format's own field too, so that other tools see the frame.
    itk::EncapsulateMetaData<std::vector<std::vector<double>>>(
      dictionary, "NRRD_measurement frame", DiffusionImageNrrdHeader::MeasurementFrameToField(frame));
  }
  itk::EncapsulateMetaData<std::string>(dictionary, "modality", "DWMRI");

  if (directions != nullptr && directions->Size() > 0)
  {
    itk::EncapsulateMetaData<std::string>(
      dictionary, "DWMRI_b-value", DiffusionImageNrrdHeader::FormatBValue(DiffusionPropertyHelper::GetReferenceBValue(input)));
    for (unsigned int i = 0; i < directions->Size(); ++i)
      itk::EncapsulateMetaData<std::string>(dictionary,
                                            DiffusionImageNrrdHeader::GradientKey(i),
                                            DiffusionImageNrrdHeader::FormatGradient(directions->ElementAt(i)));
  }

  std::string ext = DiffusionImageFileChecks::LowerExtension(*GetMimeType(), GetOutputLocation());
  if (ext.empty())
  {
    ext = ".nrrd";
    SetOutputLocation(GetOutputLocation() + ext);
  }
  if (ext != ".nrrd" && ext != ".dwi" && ext != ".nhdr")
    vornThrow() << GetOutputLocation()
                << ": DiffusionImageNrrdWriter writes \".nrrd\", \".dwi\" or \".nhdr\" files only";

  auto io = itk::NrrdImageIO::New();
  auto writer = itk::ImageFileWriter<itk::VectorImage<short, 3>>::New();
  writer->UseInputMetaDataDictionaryOn();
  writer->SetInput(itkImage);
  writer->SetImageIO(io);
  // Written plain, then compressed on several threads.
  const CompressionStep step = NrrdCompressionStep(GetOutputLocation());
  writer->SetUseCompression(step != CompressionStep::NrrdData);
  // Beside the target first: a failed write keeps an older file.
  WriteBesideTargetCompressed(GetOutputLocation(), step, [&](const std::string &staged) {
    writer->SetFileName(staged);
    writer->Update();
  });
}
