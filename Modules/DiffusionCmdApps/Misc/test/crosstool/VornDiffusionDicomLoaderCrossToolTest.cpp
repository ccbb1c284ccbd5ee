// The DICOM loader against MRtrix3 on a real scanner's data: the two Siemens
// mosaic DWI files that Debian's python3-nibabel ships as test data (b = 0 and
// b = 1000, 48 slices of 128 x 128 tiled into 896 x 896). The DWI written must
// lie where MRtrix3 places the same folder: grid, spacing, directions, origin
// and the diffusion gradient. Needs python3-nibabel and mrtrix3.

#include "vornDicomAppsTestSupport.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkVectorImage.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vorn::testing;
namespace fs = std::filesystem;

namespace
{
  const char *const NibabelDicomData = "/usr/lib/python3/dist-packages/nibabel/nicom/tests/data";

  /** Unzips a gzip file; false when it cannot be read. */
  bool Gunzip(const std::string &from, const std::string &to)
  {
    gzFile in = gzopen(from.c_str(), "rb");
    if (in == nullptr)
      return false;
    std::ofstream out(to, std::ios::binary);
    char buffer[1 << 16];
    int got = 0;
    while ((got = gzread(in, buffer, sizeof(buffer))) > 0)
      out.write(buffer, got);
    gzclose(in);
    return got == 0 && static_cast<bool>(out);
  }

  /** The program's path on PATH, "" when it is not there. */
  std::string OnPath(const std::string &name)
  {
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
      if (!folder.empty() && fs::exists(fs::path(folder) / name))
        return (fs::path(folder) / name).string();
    return "";
  }

  /** The numbers mrinfo prints for one query on the folder, as stored in the
   *  files (not realigned to the nearest axes), row by row. */
  std::vector<std::vector<double>> PeerValues(const std::string &folder, const std::string &query)
  {
    const ProgramResult run =
      RunProgram(OnPath("mrinfo"), {folder, "-config", "RealignTransform", "false", query, "-quiet"});
    EXPECT_EQ(run.exitCode, 0) << "mrinfo " << query << ": " << run.err;
    std::vector<std::vector<double>> rows;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line))
    {
      std::istringstream numbers(line);
      std::vector<double> row;
      std::string number;
      while (numbers >> number)
        row.push_back(std::strtod(number.c_str(), nullptr));
      if (!row.empty())
        rows.push_back(row);
    }
    return rows;
  }
} // namespace

TEST(DiffusionDicomLoaderCrossTool, SiemensMosaicLandsWhereMrtrixPutsIt)
{
  ASSERT_FALSE(OnPath("mrinfo").empty()) << "MRtrix3 (mrtrix3) is not installed";
  TemporaryDirectory root;
  const fs::path folder = root.Path() / "mosaic";
  fs::create_directories(folder);
  for (const char *name : {"siemens_dwi_0.dcm", "siemens_dwi_1000.dcm"})
    ASSERT_TRUE(Gunzip(std::string(NibabelDicomData) + "/" + name + ".gz", (folder / name).string()))
      << name << ".gz of python3-nibabel not found under " << NibabelDicomData;

  const ProgramResult run =
    RunProgram(BuiltProgram("VornDiffusionDicomLoader"), {"-i", folder.string(), "-o", root.File("dwi.nrrd")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  vorn::Image::Pointer dwi = LoadDwi(root.File("dwi.nrrd"));
  ASSERT_TRUE(dwi.IsNotNull());
  const auto pixels = vorn::DiffusionPropertyHelper::GetItkVectorImage(dwi);

  // MRtrix3 speaks RAS, the toolkit LPS: x and y change sign.
  const double toLps[3] = {-1, -1, 1};
  const auto size = PeerValues(folder.string(), "-size");
  const auto spacing = PeerValues(folder.string(), "-spacing");
  const auto transform = PeerValues(folder.string(), "-transform");
  const auto gradients = PeerValues(folder.string(), "-dwgrad");
  ASSERT_EQ(size.size(), 1u);
  ASSERT_EQ(size[0].size(), 4u);
  ASSERT_EQ(spacing.size(), 1u);
  ASSERT_GE(spacing[0].size(), 3u);
  ASSERT_GE(transform.size(), 3u);
  ASSERT_EQ(gradients.size(), 2u);

  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(pixels->GetLargestPossibleRegion().GetSize(i), size[0][i]) << "axis " << i;
    EXPECT_NEAR(pixels->GetSpacing()[i], spacing[0][i], 1e-4) << "axis " << i;
    EXPECT_NEAR(pixels->GetOrigin()[i], toLps[i] * transform[i][3], 0.01) << "origin " << i;
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(pixels->GetDirection()[i][j], toLps[i] * transform[i][j], 1e-4) << "direction " << i << j;
  }
  ASSERT_EQ(pixels->GetNumberOfComponentsPerPixel(), size[0][3]);

  // The gradients in world coordinates: the measurement frame applied to the
  // directions as stored, each of the length sqrt(b / reference b).
  const auto frame = vorn::DiffusionPropertyHelper::GetMeasurementFrame(dwi);
  const auto original = vorn::DiffusionPropertyHelper::GetOriginalGradientContainer(dwi);
  const double reference = vorn::DiffusionPropertyHelper::GetReferenceBValue(dwi);
  ASSERT_EQ(original->Size(), 2u);
  for (unsigned int v = 0; v < 2; ++v)
  {
    const vnl_vector_fixed<double, 3> world = frame * original->ElementAt(v);
    const double b = reference * world.squared_magnitude();
    EXPECT_NEAR(b, gradients[v][3], 0.01) << "volume " << v;
    for (unsigned int k = 0; k < 3 && b > 0; ++k)
      EXPECT_NEAR(world[k] / world.magnitude(), toLps[k] * gradients[v][k], 1e-4) << "volume " << v << " axis " << k;
  }
}
