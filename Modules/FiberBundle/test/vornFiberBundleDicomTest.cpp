// DICOM Tractography Results: writer and reader round trip with the "DICOM."
// properties, the written file as plain dcmdata sees it, several track sets,
// and refused input.

#include "vornFiberBundleDicomReader.h"
#include "vornFiberBundleDicomWriter.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTractogramIOTestHelpers.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvrof.h>
#include <dcmtk/dcmtract/trctractographyresults.h>
#include <dcmtk/dcmtract/trctrack.h>
#include <dcmtk/dcmtract/trctrackset.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  // The two tracks differ in length, three points and two, so a swapped order or a wrong point
  // count shows. Values such as 1.1 have no exact float form, so the tests compare with float
  // copies and not with these doubles.
  const std::vector<Fiber> Tracts = {{{1.1, -2.2, 3.3}, {4, 5, 6}, {7, 8, 9.5}}, {{-10, 0.1, 0.2}, {-11, 0.3, 0.4}}};

  // Serves both as the values MakeTaggedBundle sets and as the list of keys DicomPropertiesOf
  // looks up, so a key added here is also expected back by the round trip. The SOP class is that
  // of an MR image: class and instance describe the source of the tracts, not the object that gets
  // written.
  const std::map<std::string, std::string> Properties = {
    {"DICOM.patient_id", "PID-7"},
    {"DICOM.patient_name", "Doe^Jane"},
    {"DICOM.study_instance_uid", "1.2.3.4.1"},
    {"DICOM.series_instance_uid", "1.2.3.4.2"},
    {"DICOM.sop_instance_uid", "1.2.3.4.3"},
    {"DICOM.sop_class_uid", "1.2.840.10008.5.1.4.1.1.4"},
    {"DICOM.frame_of_reference_uid", "1.2.3.4.4"},
    {"DICOM.algo_family_code.value", "113211"},
    {"DICOM.algo_family_code.meaning", "Deterministic"},
    {"DICOM.model_code.value", "113231"},
    {"DICOM.model_code.meaning", "Single Tensor"},
    {"DICOM.anatomy.value", "T-A0095"},
    {"DICOM.anatomy.meaning", "White matter of brain and spinal cord"},
  };

  FiberBundle::Pointer MakeTaggedBundle()
  {
    auto bundle = MakeBundle(Tracts);
    for (const auto &[key, value] : Properties)
      bundle->GetPropertyList()->SetStringProperty(key, value);
    return bundle;
  }

  class DicomTractogram : public ::testing::Test
  {
  protected:
    // Reader and writer live for the whole suite and serve only as prototypes. Write and Read work
    // on clones, so the input and path of one call are not set on the shared objects.
    static void SetUpTestSuite()
    {
      s_Reader = std::make_unique<vorn::FiberBundleDicomReader>();
      s_Writer = std::make_unique<vorn::FiberBundleDicomWriter>();
    }
    static void TearDownTestSuite()
    {
      s_Reader.reset();
      s_Writer.reset();
    }

    // The clone is owned here, so it is freed as well when Write throws, which the last test
    // allows for.
    void Write(const FiberBundle *bundle, const std::string &path)
    {
      std::unique_ptr<vorn::FiberBundleDicomWriter> writer(s_Writer->Clone());
      writer->SetInput(bundle);
      writer->SetOutputLocation(path);
      writer->Write();
    }

    std::vector<vorn::BaseData::Pointer> Read(const std::string &path)
    {
      std::unique_ptr<vorn::FiberBundleDicomReader> reader(s_Reader->Clone());
      reader->SetInput(path);
      return reader->Read();
    }

    // Looks up only the keys of Properties and leaves out a key the bundle does not have.
    // Comparing whole maps therefore tells a missing property from one with an empty value.
    static std::map<std::string, std::string> DicomPropertiesOf(const FiberBundle *bundle)
    {
      std::map<std::string, std::string> found;
      for (const auto &entry : Properties)
      {
        std::string value;
        if (bundle->GetPropertyList()->GetStringProperty(entry.first, value))
          found[entry.first] = value;
      }
      return found;
    }

    // GoogleTest builds a new fixture object for each test, so each test has its own folder
    // object, while the two statics below are shared.
    TemporaryDirectory m_Folder;
    static std::unique_ptr<vorn::FiberBundleDicomReader> s_Reader;
    static std::unique_ptr<vorn::FiberBundleDicomWriter> s_Writer;
  };
  std::unique_ptr<vorn::FiberBundleDicomReader> DicomTractogram::s_Reader;
  std::unique_ptr<vorn::FiberBundleDicomWriter> DicomTractogram::s_Writer;
} // namespace

TEST_F(DicomTractogram, RoundTripKeepsPointsAndProperties)
{
  const std::string path = m_Folder.File("tracts.dcm");
  auto bundle = MakeTaggedBundle();
  Write(bundle, path);
  const auto data = Read(path);
  ASSERT_EQ(data.size(), 1u);
  auto *read = dynamic_cast<FiberBundle *>(data[0].GetPointer());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(FibersOf(read), FibersOf(bundle)); // both hold float coordinates
  // The SOP class and instance read back are the object's own (a new
  // instance at every write); the source's went into the reference.
  auto found = DicomPropertiesOf(read);
  EXPECT_NE(found["DICOM.sop_instance_uid"], Properties.at("DICOM.sop_instance_uid"));
  EXPECT_NE(found["DICOM.sop_instance_uid"], "0");
  auto expected = Properties;
  expected["DICOM.sop_class_uid"] = "1.2.840.10008.5.1.4.1.1.66.6";
  // The new instance UID cannot be known beforehand, so the value read is taken over into the
  // expected map. The two checks above have already ruled out the source's UID and the "0"
  // placeholder.
  expected["DICOM.sop_instance_uid"] = found["DICOM.sop_instance_uid"];
  EXPECT_EQ(found, expected);

  const vorn::FiberBundleMimeTypes::FiberBundleDicomMimeType mimeType;
  // The copy has lost the .dcm ending, so the MIME type has to accept the file on something other
  // than that extension.
  fs::copy_file(path, m_Folder.File("tracts.img"));
  EXPECT_TRUE(mimeType.AppliesTo(m_Folder.File("tracts.img")));
}

TEST_F(DicomTractogram, WrittenFileAsPlainDcmdataSeesIt)
{
  const std::string path = m_Folder.File("tracts.dcm");
  Write(MakeTaggedBundle(), path);

  // Loading with dcmdata alone keeps the project's reader out of the check, so a mistake that
  // writer and reader share, and that the round trip would hide, can show here.
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(path.c_str()).good());
  DcmDataset *data = file.getDataset();
  OFString sopClass, label, transferSyntax;
  data->findAndGetOFString(DCM_SOPClassUID, sopClass);
  data->findAndGetOFString(DCM_ContentLabel, label);
  // The transfer syntax stands in the file's meta header and not in the dataset, hence the
  // different source. The value expected below is Explicit VR Little Endian.
  file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, transferSyntax);
  EXPECT_EQ(sopClass, "1.2.840.10008.5.1.4.1.1.66.6");
  EXPECT_EQ(label, "TRACTOGRAM");
  EXPECT_EQ(transferSyntax, "1.2.840.10008.1.2.1");
  // One reference, to the source the properties name.
  DcmItem *reference = nullptr;
  OFString referencedClass, referencedInstance;
  ASSERT_TRUE(data->findAndGetSequenceItem(DCM_ReferencedInstanceSequence, reference, 0).good());
  reference->findAndGetOFString(DCM_ReferencedSOPClassUID, referencedClass);
  reference->findAndGetOFString(DCM_ReferencedSOPInstanceUID, referencedInstance);
  EXPECT_EQ(referencedClass, Properties.at("DICOM.sop_class_uid").c_str());
  EXPECT_EQ(referencedInstance, Properties.at("DICOM.sop_instance_uid").c_str());
  // Items count from 0, so failing to find item 1 proves that the sequence holds exactly one
  // reference.
  EXPECT_TRUE(data->findAndGetSequenceItem(DCM_ReferencedInstanceSequence, reference, 1).bad());

  std::vector<float> points;
  DcmStack stack;
  // The search goes down into the nested sequences, and the stack remembers where the last hit
  // was. It has to be the same stack on each pass, or the search would find the first track again
  // without end.
  while (data->search(DCM_PointCoordinatesData, stack, ESM_afterStackTop, OFTrue).good())
  {
    auto *element = dynamic_cast<DcmFloatingPointSingle *>(stack.top());
    ASSERT_NE(element, nullptr);
    Float32 *values = nullptr;
    ASSERT_TRUE(element->getFloat32Array(values).good());
    // The length is in bytes: the first track has 3 points of 3 coordinates, 36 bytes, which gives
    // 9 values. With the 6 of the second track, 15 values are collected in file order.
    points.insert(points.end(), values, values + element->getLength() / sizeof(Float32));
  }
  std::vector<float> expected;
  for (const Fiber &fiber : Tracts)
    for (const Point &p : fiber)
      for (double v : p)
        expected.push_back(static_cast<float>(v));
  EXPECT_EQ(points, expected);
}

TEST_F(DicomTractogram, OneBundlePerTrackSet)
{
  const std::string path = m_Folder.File("tracts.dcm");
  Write(MakeTaggedBundle(), path);

  // A second track set with its own codes and a one-point track.
  {
    TrcTractographyResults *loaded = nullptr;
    ASSERT_TRUE(TrcTractographyResults::loadFile(path.c_str(), loaded).good());
    // loadFile hands over a newly allocated object, which is owned from here on. The track set and
    // track pointers obtained below belong to that object and must not be deleted.
    std::unique_ptr<TrcTractographyResults> results(loaded);
    CodeWithModifiers anatomy("");
    anatomy.set("T-A0100", "SRT", "Corpus callosum");
    CodeSequenceMacro model("113232", "DCM", "Multi Tensor");
    AlgorithmIdentificationMacro algorithm;
    algorithm.getAlgorithmFamilyCode().set("113212", "DCM", "Probabilistic");
    algorithm.setAlgorithmName("x");
    algorithm.setAlgorithmVersion("1");
    TrcTrackSet *set = nullptr;
    ASSERT_TRUE(results->addTrackSet("SECOND", "second", anatomy, model, algorithm, set).good());
    const Float32 point[3] = {1, 2, 3};
    const Uint16 colour[3] = {1, 2, 3};
    TrcTrack *track = nullptr;
    ASSERT_TRUE(set->addTrack(point, 1, colour, 1, track).good());
    ASSERT_TRUE(results->saveFile(path.c_str()).good());
  }

  const auto data = Read(path);
  ASSERT_EQ(data.size(), 2u);
  auto *first = dynamic_cast<FiberBundle *>(data[0].GetPointer());
  auto *second = dynamic_cast<FiberBundle *>(data[1].GetPointer());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetNumFibers(), 2u);
  // A track of a single point comes back as a fiber of one point instead of being dropped.
  EXPECT_EQ(FibersOf(second), (std::vector<Fiber>{{{1, 2, 3}}}));
  auto secondProperties = DicomPropertiesOf(second);
  EXPECT_EQ(secondProperties["DICOM.anatomy.meaning"], "Corpus callosum");
  EXPECT_EQ(secondProperties["DICOM.algo_family_code.value"], "113212");
  // The patient is stored once for the whole file, so the second bundle has the same ID, while
  // anatomy and algorithm family come from its own track set.
  EXPECT_EQ(secondProperties["DICOM.patient_id"], "PID-7");
}

TEST_F(DicomTractogram, RefusedInputThrowsNamingTheFile)
{
  // A track set without tracking algorithm identification.
  const std::string path = m_Folder.File("tracts.dcm");
  Write(MakeTaggedBundle(), path);
  {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmItem *set = nullptr;
    ASSERT_TRUE(file.getDataset()->findAndGetSequenceItem(DCM_TrackSetSequence, set, 0).good());
    // remove only detaches the sequence and passes its ownership to the caller, so it has to be
    // deleted here.
    delete set->remove(DCM_TrackingAlgorithmIdentificationSequence);
    // dcmdata saves the dataset without checking it against the tractography object, so the result
    // is still a readable DICOM file that lacks just this sequence.
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
  }
  const std::string garbage = m_Folder.File("garbage.dcm");
  std::ofstream(garbage) << "not DICOM at all";
  for (const std::string &file : {path, garbage})
  {
    try
    {
      Read(file);
      ADD_FAILURE() << file;
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(file), std::string::npos) << e.GetDescription();
    }
  }
  // The same two files again, so the locale is checked where reading fails and not only where it
  // succeeds. Without a suitable locale the test is marked as skipped, after the checks above have
  // run.
  for (const std::string &file : {path, garbage})
    if (!ExpectLocaleKept([&] { Read(file); }, file))
      GTEST_SKIP() << "no decimal-comma locale";
}

TEST_F(DicomTractogram, RefusedValuesAreReportedAndAFailedWriteLeavesNoFile)
{
  // Without properties the identifiers are "0" but the UIDs, which are new;
  // a property that is no UID is told and replaced by a new one.
  const std::string plain = m_Folder.File("plain.dcm");
  Write(MakeBundle(Tracts), plain);
  auto data = Read(plain);
  ASSERT_EQ(data.size(), 1u);
  auto found = DicomPropertiesOf(dynamic_cast<FiberBundle *>(data[0].GetPointer()));
  EXPECT_EQ(found["DICOM.patient_id"], "0");
  for (const char *key : {"DICOM.study_instance_uid", "DICOM.series_instance_uid", "DICOM.frame_of_reference_uid"})
    EXPECT_NE(found[key], "0") << key;

  auto bundle = MakeTaggedBundle();
  // A backslash separates values in DICOM, so this string counts as two values where Patient ID
  // takes one.
  bundle->GetPropertyList()->SetStringProperty("DICOM.patient_id", "two\\values");
  // The component "02" starts with a zero, which a UID does not allow.
  bundle->GetPropertyList()->SetStringProperty("DICOM.study_instance_uid", "1.02.3");
  CapturingLogBackend log;
  const std::string path = m_Folder.File("long.dcm");
  // Both outcomes are accepted, but each must match the disk: a write that returns has left a
  // file, and one that throws has left none. The warnings are expected either way.
  try
  {
    Write(bundle, path);
    EXPECT_TRUE(fs::exists(path));
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_FALSE(fs::exists(path)) << e.GetDescription();
  }
  EXPECT_GE(CountRecords(log, vorn::LogLevel::Warn, "Patient ID"), 1u);
  EXPECT_EQ(CountRecords(log, vorn::LogLevel::Warn, "DICOM.study_instance_uid \"1.02.3\" is no UID"), 1u);
}
