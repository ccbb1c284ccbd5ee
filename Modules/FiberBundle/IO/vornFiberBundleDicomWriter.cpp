#include "vornFiberBundleDicomWriter.h"

#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornLog.h"
#include "vornTractogramLocaleGuard.h"
#include "vornTractogramOutputFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmtract/trctractographyresults.h>
#include <dcmtk/dcmtract/trctrack.h>
#include <dcmtk/dcmtract/trctrackset.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <ctime>
#include <memory>

namespace
{
  const char *const DESCRIPTION = "Tractogram processed with Vorn Diffusion";
  const char *const MR_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.4";

  /** A setter DCMTK refuses does not stop the write: the value is left out. */
  void Set(const OFCondition &status, const char *attribute)
  {
    if (status.bad())
      VORN_WARN << "DICOM tractogram: " << attribute << " not set: " << status.text();
  }

  std::string Property(const vorn::FiberBundle &bundle, const char *key)
  {
    std::string value = "0";
    bundle.GetPropertyList()->GetStringProperty(key, value);
    return value;
  }
} // namespace

vorn::FiberBundleDicomWriter::FiberBundleDicomWriter()
  : AbstractFileWriter("FiberBundle", FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE(), "DICOM Fiber Bundle Writer")
{
  m_ServiceRegistration = this->RegisterService();
}

vorn::FiberBundleDicomWriter::FiberBundleDicomWriter(const FiberBundleDicomWriter &other) : AbstractFileWriter(other) {}

vorn::FiberBundleDicomWriter::~FiberBundleDicomWriter() = default;

vorn::FiberBundleDicomWriter *vorn::FiberBundleDicomWriter::Clone() const
{
  return new FiberBundleDicomWriter(*this);
}

void vorn::FiberBundleDicomWriter::Write()
{
  TractogramOutputFile output(*this, ".dcm");
  const std::string &path = output.GetPath();
  const auto *bundle = dynamic_cast<const FiberBundle *>(this->GetInput());
  if (!bundle)
    vornThrow() << "Cannot write DICOM tractogram '" << path << "': the input is not a fiber bundle.";
  vtkSmartPointer<vtkPolyData> polyData = bundle->GetFiberPolyData();

  const std::string patientId = Property(*bundle, "DICOM.patient_id");
  const std::string patientName = Property(*bundle, "DICOM.patient_name");
  const std::string studyUid = Property(*bundle, "DICOM.study_instance_uid");
  const std::string seriesUid = Property(*bundle, "DICOM.series_instance_uid");
  const std::string sopInstanceUid = Property(*bundle, "DICOM.sop_instance_uid");
  const std::string sopClassUid = Property(*bundle, "DICOM.sop_class_uid");
  const std::string frameOfReferenceUid = Property(*bundle, "DICOM.frame_of_reference_uid");
  const std::string algoValue = Property(*bundle, "DICOM.algo_family_code.value");
  const std::string algoMeaning = Property(*bundle, "DICOM.algo_family_code.meaning");
  const std::string modelValue = Property(*bundle, "DICOM.model_code.value");
  const std::string modelMeaning = Property(*bundle, "DICOM.model_code.meaning");
  const std::string anatomyValue = Property(*bundle, "DICOM.anatomy.value");
  const std::string anatomyMeaning = Property(*bundle, "DICOM.anatomy.meaning");

  TractogramLocaleGuard locale;

  const ContentIdentificationMacro contentIdentification("1", "TRACTOGRAM", DESCRIPTION, "ZOL@TAVR");
  const IODEnhGeneralEquipmentModule::EquipmentInfo equipment("ZOL@TAVR", "dcmtract library", "0815", "3.6.7");
  IODReferences references;
  auto *imageReference =
    new IODImageReference(patientId.c_str(), studyUid.c_str(), seriesUid.c_str(), sopInstanceUid.c_str(), MR_IMAGE_STORAGE);
  if (!references.add(imageReference))
  {
    delete imageReference;
    VORN_WARN << "DICOM tractogram: the image reference was refused";
  }

  // One reading of the clock for date and time, in UTC.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[20], time[20];
  std::strftime(date, sizeof date, "%Y%m%d", &utc);
  std::strftime(time, sizeof time, "%H%M%S", &utc);

  TrcTractographyResults *created = nullptr;
  OFCondition status = TrcTractographyResults::create(contentIdentification, date, time, equipment, references, created);
  std::unique_ptr<TrcTractographyResults> results(created);
  if (status.bad() || !results)
    vornThrow() << "Unable to save tractography as DICOM file: the results object could not be created: "
                << status.text() << " (" << path << ")";

  Set(results->getStudy().setStudyInstanceUID(studyUid.c_str()), "Study Instance UID");
  Set(results->getSeries().setSeriesInstanceUID(seriesUid.c_str()), "Series Instance UID");
  Set(results->getSOPCommon().setSOPInstanceUID(sopInstanceUid.c_str()), "SOP Instance UID");
  Set(results->getPatient().setPatientID(patientId.c_str()), "Patient ID");
  Set(results->getPatient().setPatientName(patientName.c_str()), "Patient's Name");
  Set(results->getSeries().setSeriesDescription(DESCRIPTION), "Series Description");
  Set(results->getFrameOfReference().setFrameOfReferenceUID(frameOfReferenceUid.c_str()), "Frame of Reference UID");

  DcmItem item;
  item.putAndInsertOFStringArray(DCM_PatientID, patientId.c_str());
  item.putAndInsertOFStringArray(DCM_StudyInstanceUID, studyUid.c_str());
  item.putAndInsertOFStringArray(DCM_SeriesInstanceUID, seriesUid.c_str());
  item.putAndInsertOFStringArray(DCM_SOPClassUID, sopClassUid.c_str());
  item.putAndInsertOFStringArray(DCM_SOPInstanceUID, sopInstanceUid.c_str());
  auto *instanceReference = new IODReference();
  if (!instanceReference->readFromItem(item) || !results->getReferencedInstances().add(instanceReference))
  {
    delete instanceReference;
    VORN_WARN << "DICOM tractogram: the referenced instance was refused";
  }

  CodeWithModifiers anatomy("");
  Set(anatomy.set(anatomyValue.c_str(), "SRT", anatomyMeaning.c_str()), "Track Set Anatomy");
  CodeSequenceMacro model;
  Set(model.set(modelValue.c_str(), "DCM", modelMeaning.c_str()), "Diffusion Model Code");
  AlgorithmIdentificationMacro algorithm;
  Set(algorithm.getAlgorithmFamilyCode().set(algoValue.c_str(), "DCM", algoMeaning.c_str()), "Algorithm Family Code");
  Set(algorithm.setAlgorithmName("0"), "Algorithm Name");
  Set(algorithm.setAlgorithmVersion("0"), "Algorithm Version");
  Set(algorithm.setAlgorithmParameters("0"), "Algorithm Parameters");
  Set(algorithm.setAlgorithmSource("0"), "Algorithm Source");

  TrcTrackSet *trackSet = nullptr;
  status = results->addTrackSet("TRACTOGRAM", DESCRIPTION, anatomy, model, algorithm, trackSet);
  if (status.bad() || !trackSet)
    vornThrow() << "Unable to save tractography as DICOM file: the track set was refused: " << status.text() << " ("
                << path << ")";

  // The point arrays stay alive until the object is saved.
  std::vector<std::vector<Float32>> pointArrays;
  pointArrays.reserve(bundle->GetNumFibers());
  const Uint16 colour[3] = {30000, 0, 0};
  vtkCellArray *lines = polyData->GetLines();
  for (unsigned int i = 0; i < bundle->GetNumFibers(); ++i)
  {
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    lines->GetCellAtId(i, count, ids);
    std::vector<Float32> &points = pointArrays.emplace_back(3 * static_cast<std::size_t>(count));
    for (vtkIdType j = 0; j < count; ++j)
    {
      double p[3];
      polyData->GetPoint(ids[j], p);
      for (int k = 0; k < 3; ++k)
        points[3 * j + k] = static_cast<Float32>(p[k]);
    }
    TrcTrack *track = nullptr;
    status = trackSet->addTrack(points.data(), static_cast<std::size_t>(count), colour, 1, track);
    if (status.bad() || !track)
      vornThrow() << "Unable to save tractography as DICOM file: fiber " << i << " (" << count
                  << " points) was refused: " << status.text() << " (" << path << ")";
  }

  status = results->saveFile(output.GetWritePath().c_str(), EXS_LittleEndianExplicit);
  results.reset();
  if (status.bad())
    vornThrow() << "Unable to save tractography as DICOM file: " << status.text() << " (" << path << ")";
  output.Commit();
  VORN_INFO << "DICOM Fiber bundle written to " << path;
}
