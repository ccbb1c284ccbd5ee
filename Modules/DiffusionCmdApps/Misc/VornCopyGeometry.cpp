// Gives an image the placement of a reference image: its whole index-to-world
// transform, or with --alignCentroid only the shift that makes the two image
// centres coincide. The voxels are not touched.
#include "vornGuardedRun.h"
#include "vornCommandLineParser.h"
#include "vornIOUtil.h"
#include "vornImage.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace
{
  /** World position of the centre of the voxel grid, the continuous index
   *  (size - 1) / 2: spacing and direction both count. */
  vorn::Point3D WorldCentre(const vorn::Image *image)
  {
    vorn::Point3D index;
    for (unsigned int d = 0; d < 3; ++d)
      index[d] = (static_cast<double>(image->GetDimension(static_cast<int>(d))) - 1.0) / 2.0;
    vorn::Point3D world;
    image->GetGeometry(0)->IndexToWorld(index, world);
    return world;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Copy Geometry");
  parser.setCategory("Preprocessing Tools");
  parser.setDescription("Copies transformation matrix of one image to another");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");

  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input image", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output image", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("ref", "r", vornCommandLineParser::String, "Reference:", "reference image", us::Any(), false,
                     false, false, vornCommandLineParser::Input);
  parser.addArgument("alignCentroid", "a", vornCommandLineParser::Bool, "align centroids", "align centroids",
                     us::Any(), true, false, false, vornCommandLineParser::None);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string referencePath = us::any_cast<std::string>(parsed["ref"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);
  const bool alignCentroid = parsed.count("alignCentroid") > 0 || parsed.count("a") > 0;

  return vorn::GuardedRun([&] {
    vorn::Image::Pointer reference = vorn::LoadImageFile(referencePath);
    vorn::Image::Pointer image = vorn::LoadImageFile(inputPath);

    // Held, not borrowed: SetGeometry below replaces the image's geometries by clones of this one.
    vorn::BaseGeometry::Pointer geometry = image->GetGeometry(0);
    if (alignCentroid)
    {
      const vorn::Point3D referenceCentre = WorldCentre(reference);
      const vorn::Point3D imageCentre = WorldCentre(image);
      vorn::Point3D origin = geometry->GetOrigin();
      for (unsigned int d = 0; d < 3; ++d)
        origin[d] += referenceCentre[d] - imageCentre[d];
      geometry->SetOrigin(origin);
    }
    else
    {
      geometry->SetIndexToWorldTransform(reference->GetGeometry(0)->GetIndexToWorldTransform());
      image->SetGeometry(geometry);
    }
    vorn::IOUtil::Save(image, outputPath, false);
    return EXIT_SUCCESS;
  });
}
