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
#include <vtkPolyData.h>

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
    while (std::getline(written, line) && !line.empty())
      header += line + "\n";
    EXPECT_NE(header.find("\nspace: left-posterior-superior\n"), std::string::npos) << header;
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
    EXPECT_NE(std::string(e.GetDescription()).find("Fourth dimension needs to be a multiple of 3"), std::string::npos);
  }
}
