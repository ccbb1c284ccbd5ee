#include "vornFiberBundleDicomReader.h"

#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornLog.h"
#include "vornTractogramLocaleGuard.h"

#include <dcmtk/dcmtract/trctractographyresults.h>
#include <dcmtk/dcmtract/trctrack.h>
#include <dcmtk/dcmtract/trctrackset.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <functional>
#include <memory>

namespace
{
  /** A getter's value; "-" or "0" (the preset) when it delivers none. */
  std::string Value(const std::function<OFCondition(OFString &)> &getter, const char *preset)
  {
    OFString value = preset;
    getter(value);
    return value.c_str();
  }
} // namespace

vorn::FiberBundleDicomReader::FiberBundleDicomReader()
  : AbstractFileReader(FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE(), "DICOM Fiber Bundle Reader")
{
  m_ServiceRegistration = this->RegisterService();
}

vorn::FiberBundleDicomReader::FiberBundleDicomReader(const FiberBundleDicomReader &other) : AbstractFileReader(other) {}

vorn::FiberBundleDicomReader::~FiberBundleDicomReader() = default;

vorn::FiberBundleDicomReader *vorn::FiberBundleDicomReader::Clone() const
{
  return new FiberBundleDicomReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::FiberBundleDicomReader::DoRead()
{
  TractogramLocaleGuard locale;
  const std::string &path = this->GetInputLocation();

  TrcTractographyResults *loaded = nullptr;
  const OFCondition status = TrcTractographyResults::loadFile(path.c_str(), loaded);
  std::unique_ptr<TrcTractographyResults> results(loaded);
  if (status.bad() || !results)
    vornThrow() << "Unable to load tractography dicom file: " << status.text() << " (" << path << ")";

  TrcTractographyResults &r = *results;
  VORN_INFO << "Patient Name: " << Value([&](OFString &v) { return r.getPatient().getPatientName(v); }, "-");
  VORN_INFO << "Study       : " << Value([&](OFString &v) { return r.getStudy().getStudyInstanceUID(v); }, "-");
  VORN_INFO << "Series      : " << Value([&](OFString &v) { return r.getSeries().getSeriesInstanceUID(v); }, "-");
  VORN_INFO << "Instance    : " << Value([&](OFString &v) { return r.getSOPCommon().getSOPInstanceUID(v); }, "-");
  VORN_INFO << "-------------------------------------------------------------------------";

  std::vector<BaseData::Pointer> bundles;
  const OFVector<TrcTrackSet *> &trackSets = r.getTrackSets();
  for (std::size_t ts = 0; ts < trackSets.size(); ++ts)
  {
    TrcTrackSet &set = *trackSets[ts];
    VORN_INFO << "  Track Set #" << ts << ": " << set.getNumberOfTracks() << " Tracks, "
              << set.getNumberOfTrackSetStatistics() << " Track Set Statistics, " << set.getNumberOfTrackStatistics()
              << " Track Statistics, " << set.getNumberOfMeasurements() << " Measurements ";

    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (TrcTrack *track : set.getTracks())
    {
      // The count is what DCMTK derives from the stored element, never a
      // separate field of the file.
      const Float32 *data = nullptr;
      const std::size_t count = track ? track->getTrackData(data) : 0;
      if (count > 0 && !data)
        vornThrow() << "Cannot read DICOM tractogram " << path << ": track set " << ts << " holds a track without point data";
      lines->InsertNextCell(static_cast<vtkIdType>(count));
      for (std::size_t p = 0; p < count; ++p)
        lines->InsertCellPoint(points->InsertNextPoint(data[3 * p], data[3 * p + 1], data[3 * p + 2]));
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    auto bundle = FiberBundle::New(polyData);

    const OFVector<AlgorithmIdentificationMacro *> &algorithms = set.getTrackingAlgorithmIdentification();
    if (algorithms.empty() || !algorithms[0])
      vornThrow() << "Cannot read DICOM tractogram " << path << ": track set " << ts
                  << " has no tracking algorithm identification";
    CodeSequenceMacro &family = algorithms[0]->getAlgorithmFamilyCode();
    CodeSequenceMacro &model = set.getDiffusionModelCode();
    CodeWithModifiers &anatomy = set.getTrackSetAnatomy();
    const std::vector<std::pair<const char *, std::function<OFCondition(OFString &)>>> properties = {
      {"DICOM.algo_family_code.value", [&](OFString &v) { return family.getCodeValue(v); }},
      {"DICOM.algo_family_code.meaning", [&](OFString &v) { return family.getCodeMeaning(v); }},
      {"DICOM.model_code.value", [&](OFString &v) { return model.getCodeValue(v); }},
      {"DICOM.model_code.meaning", [&](OFString &v) { return model.getCodeMeaning(v); }},
      {"DICOM.anatomy.value", [&](OFString &v) { return anatomy.getCodeValue(v); }},
      {"DICOM.anatomy.meaning", [&](OFString &v) { return anatomy.getCodeMeaning(v); }},
      {"DICOM.patient_id", [&](OFString &v) { return r.getPatient().getPatientID(v); }},
      {"DICOM.patient_name", [&](OFString &v) { return r.getPatient().getPatientName(v); }},
      {"DICOM.study_instance_uid", [&](OFString &v) { return r.getStudy().getStudyInstanceUID(v); }},
      {"DICOM.series_instance_uid", [&](OFString &v) { return r.getSeries().getSeriesInstanceUID(v); }},
      {"DICOM.sop_instance_uid", [&](OFString &v) { return r.getSOPCommon().getSOPInstanceUID(v); }},
      {"DICOM.sop_class_uid", [&](OFString &v) { return r.getSOPCommon().getSOPClassUID(v); }},
      {"DICOM.frame_of_reference_uid", [&](OFString &v) { return r.getFrameOfReference().getFrameOfReferenceUID(v); }},
    };
    for (const auto &[key, getter] : properties)
      bundle->GetPropertyList()->SetStringProperty(key, Value(getter, "0"));

    bundles.push_back(bundle.GetPointer());
    VORN_INFO << "Fiber bundle read";
  }
  return bundles;
}
