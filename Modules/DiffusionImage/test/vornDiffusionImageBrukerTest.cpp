#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageNiftiReader.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace
{
  // A scan folder as the scanner writes it: <scan>/method with the diffusion
  // table, <scan>/pdata/1/visu_pars with the frame layout, and the voxels in
  // <scan>/pdata/1/2dseq (16-bit little-endian, x fastest, then y, slice, volume).
  constexpr unsigned int X = 3, Y = 2, Z = 2, Volumes = 4;

  std::int16_t Voxel(unsigned int x, unsigned int y, unsigned int z, unsigned int v)
  {
    return static_cast<std::int16_t>(1000 * v + 100 * z + 10 * y + x);
  }

  std::string WriteScan(const fs::path &scan, bool withMethod = true)
  {
    const fs::path pdata = scan / "pdata" / "1";
    fs::create_directories(pdata);
    if (withMethod)
      std::ofstream(scan / "method") << "##TITLE=Parameter List\n"
                                        "##$PVM_DwEffBval=( 4 )\n"
                                        "0 1000 1000 500\n"
                                        "##$PVM_DwGradVec=( 4, 3 )\n"
                                        "0 0 0 1 0 0 0 1 0 0 0 1\n"
                                        "##END=\n";
    std::ofstream(pdata / "visu_pars") << "##TITLE=Parameter List\n"
                                          "##JCAMPDX=4.24\n"
                                          "##$VisuCoreFrameCount=4\n"
                                          "##$VisuCoreDim=3\n"
                                          "##$VisuCoreSize=( 3 )\n"
                                          "3 2 2\n"
                                          "##$VisuCoreExtent=( 3 )\n"
                                          "6 4 5\n"
                                          "##$VisuCoreWordType=_16BIT_SGN_INT\n"
                                          "##$VisuCoreByteOrder=littleEndian\n"
                                          "##$VisuCoreDataSlope=( 4 )\n"
                                          "1 1 1 1\n"
                                          "##$VisuCoreDataOffs=( 4 )\n"
                                          "0 0 0 0\n"
                                          "##$VisuCorePosition=( 4, 3 )\n"
                                          "0 0 0 0 0 0 0 0 0 0 0 0\n"
                                          "##$VisuCoreOrientation=( 4, 9 )\n"
                                          "1 0 0 0 1 0 0 0 1 1 0 0 0 1 0 0 0 1 1 0 0 0 1 0 0 0 1 1 0 0 0 1 0 0 0 1\n"
                                          "##$VisuFGOrderDesc=( 1 )\n"
                                          "(4, <FG_DIFFUSION>, <>, 0, 0)\n"
                                          "##END=\n";
    std::ofstream data(pdata / "2dseq", std::ios::binary);
    for (unsigned int v = 0; v < Volumes; ++v)
      for (unsigned int z = 0; z < Z; ++z)
        for (unsigned int y = 0; y < Y; ++y)
          for (unsigned int x = 0; x < X; ++x)
          {
            const std::int16_t value = Voxel(x, y, z, v);
            const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xff),
                                            static_cast<unsigned char>((value >> 8) & 0xff)};
            data.write(reinterpret_cast<const char *>(bytes), 2);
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
