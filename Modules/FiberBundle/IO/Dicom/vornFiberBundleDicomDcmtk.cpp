// The DCMTK side of the DICOM tractogram reader, writer and mime type of
// libVornFiberBundle, installed as its codec when this library loads.

#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleDicomCodec.h"
#include "vornLog.h"
#include "vornTractogramLocaleGuard.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmtract/trctractographyresults.h>
#include <dcmtk/dcmtract/trctrack.h>
#include <dcmtk/dcmtract/trctrackset.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace
{
  const char *const TRACTOGRAPHY_RESULTS_STORAGE = "1.2.840.10008.5.1.4.1.1.66.6";
  const char *const DESCRIPTION = "Tractogram processed with Vorn Diffusion";
  const char *const MR_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.4";

  /** A getter's value; "-" or "0" (the preset) when it delivers none. */
  std::string Value(const std::function<OFCondition(OFString &)> &getter, const char *preset)
  {
    OFString value = preset;
    getter(value);
    return value.c_str();
  }

  /** A setter DCMTK refuses does not stop the write: the value is left out. */
  void Set(const OFCondition &status, const char *attribute)
  {
    if (status.bad())
      VORN_WARN << "DICOM tractogram: " << attribute << " not set: " << status.text();
  }

  /** A value the object cannot do without: DCMTK's refusal fails the write. */
  void Require(const OFCondition &status, const char *attribute, const std::string &path)
  {
    if (status.bad())
      vornThrow() << "Unable to save tractography as DICOM file: " << attribute << ": " << status.text()
                  << " (" << path << ")";
  }

  std::string Property(const vorn::FiberBundle &bundle, const char *key)
  {
    std::string value = "0";
    bundle.GetPropertyList()->GetStringProperty(key, value);
    return value;
  }

  std::vector<vorn::BaseData::Pointer> ReadTractogram(const std::string &path)
  {
    using namespace vorn;
    TractogramLocaleGuard locale;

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
          vornThrow() << "Cannot read DICOM tractogram " << path << ": track set " << ts
                      << " holds a track without point data";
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
        {"DICOM.frame_of_reference_uid",
         [&](OFString &v) { return r.getFrameOfReference().getFrameOfReferenceUID(v); }},
      };
      for (const auto &[key, getter] : properties)
        bundle->GetPropertyList()->SetStringProperty(key, Value(getter, "0"));

      bundles.push_back(bundle.GetPointer());
      VORN_INFO << "Fiber bundle read";
    }
    return bundles;
  }

  /** Whether the text is a UID: numbers without leading zeros joined by
   *  single dots, at most 64 characters, and not made of zeros only ("0" is
   *  what a read leaves where the file had no value). */
  bool IsUid(const std::string &text)
  {
    if (text.empty() || text.size() > 64 || text.front() == '.' || text.back() == '.')
      return false;
    bool nonZero = false;
    for (std::size_t start = 0; start <= text.size();)
    {
      const std::size_t stop = std::min(text.find('.', start), text.size());
      const std::string component = text.substr(start, stop - start);
      if (component.empty() || component.find_first_not_of("0123456789") != std::string::npos ||
          (component.size() > 1 && component[0] == '0'))
        return false;
      nonZero = nonZero || component != "0";
      start = stop + 1;
    }
    return nonZero;
  }

  /** A new UID under the given root of DCMTK's. */
  std::string NewUid(const char *root, const std::string &path)
  {
    char uid[100] = {};
    if (!dcmGenerateUniqueIdentifier(uid, root) || !IsUid(uid))
      vornThrow() << "Unable to save tractography as DICOM file: no UID could be generated (" << path << ")";
    return uid;
  }

  /** The bundle's UID under the key where it holds one; where it holds none
   *  (or a value that is no UID, which is told), empty. "0" and "-" are what
   *  the tractogram and DWI readers leave where the file had no value. */
  std::string PropertyUid(const vorn::FiberBundle &bundle, const char *key)
  {
    std::string value;
    if (!bundle.GetPropertyList()->GetStringProperty(key, value))
      return {};
    if (IsUid(value))
      return value;
    if (!value.empty() && value != "0" && value != "-")
      VORN_WARN << "DICOM tractogram: " << key << " \"" << value << "\" is no UID and is not written";
    return {};
  }

  void WriteTractogram(const vorn::FiberBundle &bundle, const std::string &path, const std::string &writePath)
  {
    using namespace vorn;
    vtkSmartPointer<vtkPolyData> polyData = bundle.GetFiberPolyData();

    const std::string patientId = Property(bundle, "DICOM.patient_id");
    const std::string patientName = Property(bundle, "DICOM.patient_name");
    // The object written is an instance of its own: a new SOP Instance UID at
    // every write. It stays in the study, series and frame of reference of
    // its source where the bundle names them (a tractogram read from DICOM,
    // or tracked on a DWI read from DICOM); the source object's own UID goes
    // to the reference. The results object must reference a source: where
    // the bundle names none (a tractogram from a .trk file), the reference
    // names one of new UIDs in the object's study, an MR image the toolkit
    // does not know of.
    const std::string sourceSeriesUid = PropertyUid(bundle, "DICOM.series_instance_uid");
    const std::string sourceClassUid = PropertyUid(bundle, "DICOM.sop_class_uid");
    std::string studyUid = PropertyUid(bundle, "DICOM.study_instance_uid");
    if (studyUid.empty())
      studyUid = NewUid(SITE_STUDY_UID_ROOT, path);
    const std::string seriesUid = sourceSeriesUid.empty() ? NewUid(SITE_SERIES_UID_ROOT, path) : sourceSeriesUid;
    std::string frameUid = PropertyUid(bundle, "DICOM.frame_of_reference_uid");
    if (frameUid.empty())
      frameUid = NewUid(SITE_INSTANCE_UID_ROOT, path);
    const std::string instanceUid = NewUid(SITE_INSTANCE_UID_ROOT, path);
    std::string sourceInstanceUid = PropertyUid(bundle, "DICOM.sop_instance_uid");
    if (sourceInstanceUid.empty())
      sourceInstanceUid = NewUid(SITE_INSTANCE_UID_ROOT, path);
    const std::string referencedSeriesUid =
      sourceSeriesUid.empty() ? NewUid(SITE_SERIES_UID_ROOT, path) : sourceSeriesUid;
    const std::string algoValue = Property(bundle, "DICOM.algo_family_code.value");
    const std::string algoMeaning = Property(bundle, "DICOM.algo_family_code.meaning");
    const std::string modelValue = Property(bundle, "DICOM.model_code.value");
    const std::string modelMeaning = Property(bundle, "DICOM.model_code.meaning");
    const std::string anatomyValue = Property(bundle, "DICOM.anatomy.value");
    const std::string anatomyMeaning = Property(bundle, "DICOM.anatomy.meaning");

    TractogramLocaleGuard locale;

    const ContentIdentificationMacro contentIdentification("1", "TRACTOGRAM", DESCRIPTION, "ZOL@TAVR");
    const IODEnhGeneralEquipmentModule::EquipmentInfo equipment("ZOL@TAVR", "dcmtract library", "0815", "3.6.7");
    // One reference, listed both in the Referenced Instance Sequence and in
    // the Common Instance Reference.
    IODReferences references;
    auto *source = new IODImageReference(patientId.c_str(), studyUid.c_str(), referencedSeriesUid.c_str(),
      sourceInstanceUid.c_str(), sourceClassUid.empty() ? MR_IMAGE_STORAGE : sourceClassUid.c_str());
    if (!references.add(source))
    {
      delete source;
      vornThrow() << "Unable to save tractography as DICOM file: the source reference was refused (" << path << ")";
    }

    // One reading of the clock for date and time, in UTC.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[20], time[20];
    std::strftime(date, sizeof date, "%Y%m%d", &utc);
    std::strftime(time, sizeof time, "%H%M%S", &utc);

    TrcTractographyResults *created = nullptr;
    OFCondition status =
      TrcTractographyResults::create(contentIdentification, date, time, equipment, references, created);
    std::unique_ptr<TrcTractographyResults> results(created);
    if (status.bad() || !results)
      vornThrow() << "Unable to save tractography as DICOM file: the results object could not be created: "
                  << status.text() << " (" << path << ")";

    // The identity of the object is no value DCMTK may leave out.
    Require(results->getStudy().setStudyInstanceUID(studyUid.c_str()), "Study Instance UID", path);
    Require(results->getSeries().setSeriesInstanceUID(seriesUid.c_str()), "Series Instance UID", path);
    Require(results->getSOPCommon().setSOPInstanceUID(instanceUid.c_str()), "SOP Instance UID", path);
    Set(results->getPatient().setPatientID(patientId.c_str()), "Patient ID");
    Set(results->getPatient().setPatientName(patientName.c_str()), "Patient's Name");
    Set(results->getSeries().setSeriesDescription(DESCRIPTION), "Series Description");
    Require(results->getFrameOfReference().setFrameOfReferenceUID(frameUid.c_str()), "Frame of Reference UID", path);
    // The references were sorted by study when the object was created, before
    // it had its study: sorted again, a source of the same study is listed
    // under this study's series.
    results->getCommonInstanceReference().addReferences(references, studyUid.c_str());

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
      vornThrow() << "Unable to save tractography as DICOM file: the track set was refused: " << status.text()
                  << " (" << path << ")";

    // The point arrays stay alive until the object is saved.
    std::vector<std::vector<Float32>> pointArrays;
    pointArrays.reserve(bundle.GetNumFibers());
    const Uint16 colour[3] = {30000, 0, 0};
    vtkCellArray *lines = polyData->GetLines();
    for (unsigned int i = 0; i < bundle.GetNumFibers(); ++i)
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

    // Two series attributes DCMTK's results object does not write: the
    // Series Number (required in both of the object's series modules; it
    // drops the one it is given) and Laterality, empty, as nothing tells
    // which side the tracks lie on (it has no empty value for it).
    DcmFileFormat file;
    status = results->writeDataset(*file.getDataset());
    results.reset();
    if (status.good())
      status = file.getDataset()->putAndInsertString(DCM_SeriesNumber, "1");
    if (status.good())
      status = file.getDataset()->insertEmptyElement(DCM_Laterality);
    if (status.good())
      status = file.saveFile(writePath.c_str(), EXS_LittleEndianExplicit);
    if (status.bad())
      vornThrow() << "Unable to save tractography as DICOM file: " << status.text() << " (" << path << ")";
  }

  bool IsTractogram(const std::string &path)
  {
    // This runs on every DICOM file the IO layer is asked to load: values
    // longer than a UID stay on disk, only the element structure is parsed.
    DcmFileFormat file;
    const OFCondition status = file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 256, ERM_autoDetect);
    if (status.bad())
      return false;
    OFString sopClass;
    if (file.getDataset()->findAndGetOFString(DCM_SOPClassUID, sopClass).bad() || sopClass.empty())
      return false;
    return sopClass == TRACTOGRAPHY_RESULTS_STORAGE;
  }
} // namespace

const vorn::FiberBundleDicomCodec *vornFiberBundleDicomCodec()
{
  static const vorn::FiberBundleDicomCodec codec{ReadTractogram, WriteTractogram, IsTractogram};
  return &codec;
}
