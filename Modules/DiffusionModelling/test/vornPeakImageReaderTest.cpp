/*
 * Exercises reading peak images from peak, NRRD and NIfTI files, and the point at which their line
 * geometry gets built. The first test writes files into a temporary directory, loads them through
 * IOUtil or directly through the reader, and compares voxels, names, headers and errors. The
 * second detects when lines are built by asking whether the VTK companion library is loaded, so it
 * depends on running in a process where nothing has loaded that library yet.
 */
#include "../../FiberBundle/test/CompanionLoading/vornCompanionLoaded.h"
#include "vornIOUtil.h"
#include "vornModelFileTestFixtures.h"
#include "vornModelImageTestFixtures.h"
#include "vornPeakImage.h"
#include "vornPeakImageReader.h"
#include "vornPeakImageSerializer.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornShImage.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImageFileWriter.h>
#include <itkNrrdImageIO.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
  namespace files = vorn::testing::files;
}

TEST(PeakImageReader, SerializedPeaksReadBackAndNamesAndLayouts)
{
  vorn::testing::TemporaryDirectory dir;
  // Values differ by component and by x: at (2, 1, 1, 5), the voxel compared below, the value is
  // 0.1 * 6 + 0.01 * 2 = 0.62.
  auto file = files::Scalar4D({3, 2, 2, 6}, [](const itk::Index<4> &i) { return 0.1 * (i[3] + 1) + 0.01 * i[0]; });
  auto peaks = vorn::testing::models::ModelFrom<vorn::PeakImage>(file.GetPointer());

  auto serializer = vorn::PeakImageSerializer::New();
  serializer->SetData(peaks);
  serializer->SetFilenameHint("peaks");
  serializer->SetWorkingDirectory(dir.Path().string());
  const std::string name = serializer->Serialize();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.substr(name.size() - 11), "_peaks.peak");
  auto back = vorn::IOUtil::Load<vorn::PeakImage>(dir.File(name), nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetDimension(3), 6u);
  // The fourth axis carries two peaks of three components, and the image counts these six values
  // as time steps too.
  EXPECT_EQ(back->GetTimeSteps(), 6u);
  auto itkBack = back->GetItkPeakImage();
  const itk::Index<4> i{{2, 1, 1, 5}};
  EXPECT_EQ(itkBack->GetPixel(i), file->GetPixel(i));
  EXPECT_EQ(itkBack->GetSpacing()[1], 2.5);
  EXPECT_GT(back->GetPolyData()->GetNumberOfCells(), 0);

  files::Write(file.GetPointer(), dir.File("subj.peaks.nii.gz"));
  // Six values per voxel fit the SH type too: the preference decides.
  const vorn::PreferenceListReaderOptionsFunctor preferPeaks({"Peak Image"});
  auto nifti = vorn::IOUtil::Load<vorn::PeakImage>(dir.File("subj.peaks.nii.gz"), &preferPeaks);
  const vorn::PreferenceListReaderOptionsFunctor preferSh({"SH Image"});
  EXPECT_TRUE(vorn::IOUtil::Load<vorn::ShImage>(dir.File("subj.peaks.nii.gz"), &preferSh));
  ASSERT_TRUE(nifti);
  // The name loses ".peaks" as well as the file extension.
  EXPECT_EQ(nifti->GetProperty("name")->GetValueAsString(), "subj") << nifti->GetProperty("name")->GetValueAsString();
  // Dots in the stem: the extension is the last one.
  for (const char *name : {"pk.v2.peak", "pk.v2.nrrd", "pk.v2.nii.gz"})
  {
    vorn::IOUtil::Save(peaks, dir.File(name));
    auto dotted = vorn::IOUtil::Load<vorn::PeakImage>(dir.File(name), &preferPeaks);
    ASSERT_TRUE(dotted) << name;
    EXPECT_EQ(dotted->GetItkPeakImage()->GetPixel(i), file->GetPixel(i)) << name;
  }
  // The NRRD the writer writes says its world frame, the values on an axis of their own.
  {
    std::ifstream written(dir.File("pk.v2.nrrd"), std::ios::binary);
    std::string header, line;
    // A NRRD header ends at the first empty line, so the loop stops before the binary voxels.
    // Lines keep their newline so that the searches below can anchor a field at the start of a
    // line.
    while (std::getline(written, line) && !line.empty())
      header += line + "\n";
    EXPECT_NE(header.find("\nspace: left-posterior-superior\n"), std::string::npos) << header;
    // "none" marks the axis without a direction in space. It comes first here, so the peak values
    // are the fastest axis in the file, while the image in memory has them last.
    EXPECT_NE(header.find("\nspace directions: none ("), std::string::npos) << header;
    EXPECT_NE(header.find("\ncontent: peaks\n"), std::string::npos) << header;
  }
  // A file of the 4-D layout written before reads as it did.
  files::Write(file.GetPointer(), dir.File("peaks.nrrd"));
  std::filesystem::copy_file(dir.File("peaks.nrrd"), dir.File("peaks.NRRD"));

  vorn::PeakImageReader reader;
  reader.SetInput(dir.File("peaks.nrrd"));
  EXPECT_EQ(reader.Read().size(), 1u);
  // Formats are told apart whatever the case of the extension.
  reader.SetInput(dir.File("peaks.NRRD"));
  EXPECT_EQ(reader.Read().size(), 1u);

  // Three components of 0.0001 make a vector about 0.00017 long, too short for a segment. The file
  // still reads as a valid image, with lines that hold no cells.
  auto tiny = files::Scalar4D({2, 2, 1, 3}, [](const itk::Index<4> &) { return 0.0001; });
  files::Write(tiny.GetPointer(), dir.File("tiny.nrrd"));
  reader.SetInput(dir.File("tiny.nrrd"));
  const auto tinyRead = reader.Read(); // keeps the image alive
  auto tinyPeaks = dynamic_cast<vorn::PeakImage *>(tinyRead.at(0).GetPointer());
  ASSERT_NE(tinyPeaks, nullptr);
  EXPECT_EQ(tinyPeaks->GetPolyData()->GetNumberOfCells(), 0);

  auto flat = itk::Image<float, 3>::New();
  flat->SetRegions(itk::Image<float, 3>::RegionType(itk::Image<float, 3>::SizeType{{2, 2, 2}}));
  flat->Allocate(true);
  auto writer = itk::ImageFileWriter<itk::Image<float, 3>>::New();
  writer->SetInput(flat);
  // ITK otherwise chooses the IO from the file name, and ".peak" is not an extension its NRRD IO
  // lists.
  writer->SetImageIO(itk::NrrdImageIO::New());
  writer->SetFileName(dir.File("x.peak"));
  writer->Update();
  reader.SetInput(dir.File("x.peak"));
  try
  {
    reader.Read();
    ADD_FAILURE();
  }
  catch (const vorn::Exception &e)
  {
    // The 3-D file passes as NRRD but has no axis of peak values, so the reader must refuse it
    // with this message.
    EXPECT_NE(std::string(e.GetDescription()).find("Fourth dimension needs to be a multiple of 3"), std::string::npos);
  }
}

// Reading builds no lines: a program that only reads peaks loads no VTK. The
// lines come at their first use, the same as if built at the read, and a
// colour set before that first use holds.
TEST(PeakImageReader, LinesAreBuiltAtTheirFirstUse)
{
  // The later check that reading loads no VTK companion means something only if the library is
  // absent at the start.
  if (vorn::testing::CompanionLoaded("VornDiffusionModellingVtk"))
    GTEST_SKIP() << "the VTK companion is loaded already (tests run in one process)";
  vorn::testing::TemporaryDirectory dir;
  // Column 0 gets the vector (1, 0, 0), column 1 gets (0, 1, 0) and column 2 repeats column 0.
  // Components 3 to 5 stay zero, so the 3 * 2 voxels give one segment each, six in all.
  auto file = files::Scalar4D({3, 2, 1, 6}, [](const itk::Index<4> &i) { return i[3] == i[0] % 2 ? 1.0 : 0.0; });
  files::Write(file.GetPointer(), dir.File("peaks.nrrd"));
  const vorn::PreferenceListReaderOptionsFunctor preferPeaks({"Peak Image"});
  auto read = vorn::IOUtil::Load<vorn::PeakImage>(dir.File("peaks.nrrd"), &preferPeaks);
  ASSERT_TRUE(read);
  EXPECT_FALSE(vorn::testing::CompanionLoaded("VornDiffusionModellingVtk"));

  auto coloured = vorn::IOUtil::Load<vorn::PeakImage>(dir.File("peaks.nrrd"), &preferPeaks);
  const auto before = coloured->GetMTime();
  // A colour needs points to sit on, so this call builds the lines first. The GetPolyData call
  // below must then return them with this colour, not colour them by orientation again.
  coloured->SetCustomColor(10, 20, 30);
  EXPECT_TRUE(vorn::testing::CompanionLoaded("VornDiffusionModellingVtk"));
  EXPECT_GT(coloured->GetMTime(), before);
  auto *colours = vtkUnsignedCharArray::SafeDownCast(coloured->GetPolyData()->GetPointData()->GetArray("FIBER_COLORS"));
  ASSERT_NE(colours, nullptr);
  ASSERT_EQ(colours->GetNumberOfTuples(), 2 * 6);
  // Six segments have twelve points; this is the blue byte of the last one, index 11, with four
  // bytes per point.
  EXPECT_EQ(colours->GetValue(4 * 11 + 2), 30);

  // The same lines as a build by hand: x peaks in even columns, y peaks in odd ones.
  const auto mtime = read->GetMTime();
  vtkPolyData *lines = read->GetPolyData();
  // Unlike SetCustomColor above, the deferred build leaves the modification time alone.
  EXPECT_EQ(read->GetMTime(), mtime) << "a getter does not modify the image";
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(read->GetPolyData(), lines) << "built once";
  auto byHand = vorn::testing::models::ModelFrom<vorn::PeakImage>(read->GetItkPeakImage().GetPointer());
  byHand->ConstructPolydata();
  vtkPolyData *expected = byHand->GetPolyData();
  ASSERT_EQ(lines->GetNumberOfPoints(), expected->GetNumberOfPoints());
  ASSERT_EQ(lines->GetNumberOfCells(), 6);
  for (vtkIdType p = 0; p < lines->GetNumberOfPoints(); ++p)
  {
    double a[3], b[3];
    lines->GetPoint(p, a);
    expected->GetPoint(p, b);
    // Both builds start from the same voxels and geometry, so the coordinates are compared without
    // a tolerance.
    EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << p;
  }
  auto *orientation = vtkUnsignedCharArray::SafeDownCast(lines->GetPointData()->GetArray("FIBER_COLORS"));
  ASSERT_NE(orientation, nullptr);
  EXPECT_EQ(orientation->GetValue(0), 255); // the first segment lies along x
}
