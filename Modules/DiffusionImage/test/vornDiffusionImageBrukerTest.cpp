#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageNiftiReader.h"
#include "vornIOUtil.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornTestTemporaryDirectory.h"

#include <itkBruker2dseqImageIO.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using Helper = vorn::DiffusionPropertyHelper;

namespace
{
  // A scan folder as the scanner writes it: <scan>/method with the diffusion
  // table, <scan>/pdata/1/visu_pars with the frame layout, and the voxels in
  // <scan>/pdata/1/2dseq: 16-bit little-endian frames of X x Y, the slice
  // frame group innermost, then the diffusion volumes.
  constexpr unsigned int X = 4, Y = 3, Z = 2, Volumes = 5;
  constexpr unsigned int Frames = Z * Volumes;

  std::int16_t Voxel(unsigned int x, unsigned int y, unsigned int z, unsigned int v)
  {
    return static_cast<std::int16_t>(1000 * v + 100 * z + 10 * y + x - 2500);
  }

  // ITK's parameter file reader skips the first eight lines unread: the
  // fixed header the scanner writes (five "##" lines, three "$$" lines).
  const char *const ParameterFileHeader = "##TITLE=Parameter List\n"
                                          "##JCAMPDX=4.24\n"
                                          "##DATATYPE=Parameter Values\n"
                                          "##ORIGIN=Test scanner\n"
                                          "##OWNER=vorn\n"
                                          "$$ Thu Dec 17 02:00:00 2026 UTC\n"
                                          "$$ /data/study/7/pdata/1\n"
                                          "$$ process 4711\n";

  std::string Repeated(const std::string &value, unsigned int count)
  {
    std::string text;
    for (unsigned int i = 0; i < count; ++i)
      text += (i ? " " : "") + value;
    return text;
  }

  /** b-values 0, 1000, 1000, 500, 1000; the gradient vectors are not unit
   *  vectors, as the method file may give them. */
  const char *const DiffusionTable = "##$PVM_DwEffBval=( 5 )\n"
                                     "0 1000 1000 500\n"
                                     "1000\n"
                                     "##$PVM_DwGradVec=( 5, 3 )\n"
                                     "0 0 0 1 0 0 0 2 0 0 0 1\n"
                                     "3 3 0\n";

  void WriteMethod(const fs::path &path, const std::string &table = DiffusionTable)
  {
    std::ofstream(path) << ParameterFileHeader << "##$Method=<User:DtiEpi>\n" << table << "##END=\n";
  }

  std::string WriteScan(const fs::path &scan, bool withMethod = true)
  {
    const fs::path pdata = scan / "pdata" / "1";
    fs::create_directories(pdata);
    if (withMethod)
      WriteMethod(scan / "method");
    // Slope and offset per frame, position and orientation per slice (ITK
    // counts the slices by the positions); the slices are rotated 90 degrees
    // about z.
    std::ofstream(pdata / "visu_pars") << ParameterFileHeader << "##$VisuCoreFrameCount=" << Frames << "\n"
                                       << "##$VisuCoreDim=2\n"
                                       << "##$VisuCoreSize=( 2 )\n"
                                       << X << " " << Y << "\n"
                                       << "##$VisuCoreExtent=( 2 )\n"
                                       << "8 9\n"
                                       << "##$VisuCoreFrameThickness=( 1 )\n"
                                       << "2\n"
                                       << "##$VisuCoreWordType=_16BIT_SGN_INT\n"
                                       << "##$VisuCoreByteOrder=littleEndian\n"
                                       << "##$VisuCoreDataSlope=( " << Frames << " )\n"
                                       << Repeated("1", Frames) << "\n"
                                       << "##$VisuCoreDataOffs=( " << Frames << " )\n"
                                       << Repeated("0", Frames) << "\n"
                                       << "##$VisuCorePosition=( " << Z << ", 3 )\n"
                                       << "-5 -4 10 -5 -4 12.5\n"
                                       << "##$VisuCoreOrientation=( " << Z << ", 9 )\n"
                                       << Repeated("0 1 0 -1 0 0 0 0 1", Z) << "\n"
                                       << "$$ @vis= VisuFGOrderDesc\n"
                                       << "##$VisuFGOrderDesc=( 2 )\n"
                                       << "(" << Z << ", <FG_SLICE>, <>, 0, 2) (" << Volumes
                                       << ", <FG_DIFFUSION>, <>, 2, 0)\n"
                                       << "##$VisuAcqRepetitionTime=( 1 )\n"
                                       << "3000\n"
                                       << "##END=\n";
    std::ofstream data(pdata / "2dseq", std::ios::binary);
    for (unsigned int v = 0; v < Volumes; ++v)
      for (unsigned int z = 0; z < Z; ++z)
        for (unsigned int y = 0; y < Y; ++y)
          for (unsigned int x = 0; x < X; ++x)
          {
            const auto value = static_cast<std::uint16_t>(Voxel(x, y, z, v));
            const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
            data.write(bytes, 2);
          }
    return (pdata / "2dseq").string();
  }
} // namespace

TEST(DiffusionImageBruker, ScanFolderIsADwiOnlyWithItsMethodFile)
{
  vorn::testing::TemporaryDirectory dir;
  const auto &nifti = vorn::DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE();
  EXPECT_TRUE(nifti.AppliesTo(WriteScan(dir.Path() / "with")));
  // The scanner's own reader would take it, but without the diffusion table it is no DWI.
  EXPECT_FALSE(nifti.AppliesTo(WriteScan(dir.Path() / "without", false)));
  // A file without an extension outside a scan folder is no DWI either.
  std::ofstream(dir.File("2dseq")) << "x";
  EXPECT_FALSE(nifti.AppliesTo(dir.File("2dseq")));
}

TEST(DiffusionImageBruker, LoadReadsVoxelsAndTheMethodFilesDiffusionTable)
{
  vorn::testing::TemporaryDirectory dir;
  // Study folders carry dots; the image file itself has no extension.
  const std::string path = WriteScan(dir.Path() / "20261217_mouse.1A1" / "7");
  const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
  const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(path, &functor);
  ASSERT_EQ(data.size(), 1u);
  auto *image = dynamic_cast<vorn::Image *>(data[0].GetPointer());
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(Helper::IsDiffusionWeightedImage(image));

  // One component per volume of the method file, each voxel as written.
  std::vector<short> expected;
  for (unsigned int z = 0; z < Z; ++z)
    for (unsigned int y = 0; y < Y; ++y)
      for (unsigned int x = 0; x < X; ++x)
        for (unsigned int v = 0; v < Volumes; ++v)
          expected.push_back(Voxel(x, y, z, v));
  EXPECT_EQ(vorn::testing::Voxels(image), expected);

  EXPECT_EQ(Helper::GetReferenceBValue(image), 1000.0f);
  EXPECT_EQ(Helper::GetBValueVector(image), (std::vector<int>{0, 1000, 1000, 500, 1000}));
  const double half = std::sqrt(0.5);
  const std::vector<vorn::GradientDirectionType> directions = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, half}, {half, half, 0}};
  for (const auto *container : {Helper::GetOriginalGradientContainer(image), Helper::GetGradientContainer(image)})
  {
    ASSERT_EQ(container->Size(), Volumes);
    for (unsigned int i = 0; i < Volumes; ++i)
      EXPECT_LT((container->ElementAt(i) - directions[i]).magnitude(), 1e-6) << i;
  }
  EXPECT_EQ(Helper::GetMeasurementFrame(image), vorn::MeasurementFrameType().set_identity());

  // Spacing and origin as the scanner's image reader finds them; the axes are
  // the identity although the slices are rotated.
  auto io = itk::Bruker2dseqImageIO::New();
  io->SetFileName(path);
  io->ReadImageInformation();
  ASSERT_EQ(io->GetDimensions(2), Z);
  ASSERT_NE(io->GetDirection(0)[0], 1.0);
  const vorn::BaseGeometry *geometry = image->GetGeometry(0);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(geometry->GetSpacing()[i], io->GetSpacing(i), 1e-9) << i;
    EXPECT_NEAR(geometry->GetOrigin()[i], io->GetOrigin(i), 1e-9) << i;
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(geometry->GetMatrixColumn(j)[i], i == j ? io->GetSpacing(i) : 0.0, 1e-9) << i << "," << j;
  }
}

TEST(DiffusionImageBruker, AFrameLayoutTheImageReaderRefusesNamesTheFile)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string path = WriteScan(dir.Path() / "scan");
  std::ofstream(fs::path(path).parent_path() / "visu_pars") << "##TITLE=Parameter List\n##END=\n";
  std::unique_ptr<vorn::DiffusionImageNiftiReader> reader(vorn::DiffusionImageNiftiReader().Clone());
  reader->SetInput(path);
  try
  {
    reader->DoRead();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(path), std::string::npos) << e.GetDescription();
  }
}

TEST(DiffusionImageBruker, AMethodFileThatDoesNotFitIsNamed)
{
  struct Case
  {
    const char *table;
    const char *message;
    bool namesMethodFile;
  };
  const Case cases[] = {
    {"##$PVM_DwEffBval=( 5 )\n0 1000 1000 500 1000\n##$PVM_DwGradVec=( 4, 3 )\n0 0 0 1 0 0 0 1 0 0 0 1\n",
     "No valid gradient information found.", true},
    {"##$PVM_DwEffBval=( 1 )\nabc\n##$PVM_DwGradVec=( 1, 3 )\n1 0 0\n", "\"abc\"", true},
    // A table that fits itself but not the image.
    {"##$PVM_DwEffBval=( 4 )\n0 1000 1000 500\n##$PVM_DwGradVec=( 4, 3 )\n0 0 0 1 0 0 0 1 0 0 0 1\n",
     "4 gradient directions for 5 volumes", false},
  };
  for (const Case &c : cases)
  {
    vorn::testing::TemporaryDirectory dir;
    const std::string path = WriteScan(dir.Path() / "scan", false);
    WriteMethod(dir.Path() / "scan" / "method", c.table);
    std::unique_ptr<vorn::DiffusionImageNiftiReader> reader(vorn::DiffusionImageNiftiReader().Clone());
    reader->SetInput(path);
    const std::string text = vorn::testing::ThrownText([&] { reader->DoRead(); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    if (c.namesMethodFile)
    {
      EXPECT_NE(text.find("/pdata/1/../../method"), std::string::npos) << text;
    }
  }
}
