/*
 * Runs the built VornFiberClustering program as a separate process and judges it by its exit code,
 * its printed text and the files it leaves behind. A fixture gives each test a temporary folder
 * with a tractogram of two well separated bundles, so the right clustering is known in advance: 10
 * fibers and 6 fibers. Result files are read back with VTK directly, so the checks do not depend
 * on the program's own reader. The tests cover cluster and centroid files, output prefixes,
 * image-based metrics and refused input.
 */
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorn::testing;

namespace
{
  /** Two bundles of straight fibers along x (0 to 20 mm): 10 fibers at
   *  heights 0 to 0.9 and 6 at heights 40 to 40.5, interleaved. */
  void WriteTwoBundles(const std::string &path)
  {
    // The bundles lie about 40 mm apart but are under 1 mm wide. As the fibers alternate for the
    // first 12 entries, a result that merely followed the file order would not separate them.
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto addFiber = [&](double y) {
      // The announced size has to match the 21 points the loop adds, x = 0 to 20 inclusive.
      lines->InsertNextCell(21);
      for (int x = 0; x <= 20; ++x)
        lines->InsertCellPoint(points->InsertNextPoint(x, y, 0));
    };
    for (int i = 0; i < 10; ++i)
    {
      addFiber(0.1 * i);
      // Stops the upper bundle at 6 fibers while the lower one goes on to 10. The unequal sizes
      // make the order "largest first" testable.
      if (i < 6)
        addFiber(40 + 0.1 * i);
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileName(path.c_str());
    // A fatal assertion returns from the enclosing function, which therefore has to return void.
    // It ends only this helper, not the test that called it.
    ASSERT_EQ(1, writer->Write());
  }

  struct Bundle
  {
    // Stays -1 when the file does not exist, which tells a missing file from a tractogram with 0
    // fibers.
    vtkIdType fibers = -1;
    std::vector<float> weights;
  };

  Bundle ReadBundle(const std::string &path)
  {
    Bundle bundle;
    if (!std::filesystem::exists(path))
      return bundle;
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkPolyData *polyData = reader->GetOutput();
    bundle.fibers = polyData->GetNumberOfLines();
    // The cast gives null if the array is absent or not of type float. The weights then stay empty
    // and the comparison in the test fails, without a crash.
    if (auto *weights = vtkFloatArray::SafeDownCast(polyData->GetCellData()->GetArray("FIBER_WEIGHTS")))
      for (vtkIdType i = 0; i < weights->GetNumberOfValues(); ++i)
        bundle.weights.push_back(weights->GetValue(i));
    return bundle;
  }

  template <unsigned int VDimension>
  void WriteImage(const std::string &path)
  {
    using ImageType = itk::Image<float, VDimension>;
    auto image = ImageType::New();
    typename ImageType::RegionType region;
    typename ImageType::SizeType size;
    // The image is 30 voxels wide and 50 along y. With ITK's default spacing of 1 and origin 0 it
    // contains both bundles, whose y values reach 40.5; 30 voxels along y would leave the upper
    // one outside.
    size.Fill(30);
    size[1] = 50;
    region.SetSize(size);
    image->SetRegions(region);
    // The argument asks for zeroed voxels, so the image has the same value everywhere and cannot
    // separate fibers by itself.
    image->Allocate(true);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->Update();
  }

  struct Fixture
  {
    // Declared first because the two paths below are initialised from it; members are set up in
    // the order of their declaration.
    TemporaryDirectory folder;
    std::string input = folder.File("b.fib");
    // The closing slash makes the root a folder. Tests add file names to it directly, without a
    // separator.
    std::string out = folder.File("out") + "/";

    Fixture()
    {
      WriteTwoBundles(input);
      std::filesystem::create_directory(out);
    }

    ProgramResult Run(std::vector<std::string> extra) const
    {
      std::vector<std::string> arguments = {"-i", input, "-o", out};
      // Extra arguments follow the standard input and output options, so a test states only what
      // is special about it.
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      return RunProgram(BuiltProgram("VornFiberClustering"), arguments);
    }

    std::vector<std::string> Files() const
    {
      std::vector<std::string> names;
      for (const auto &entry : std::filesystem::directory_iterator(out))
        names.push_back(entry.path().filename().string());
      // Directory iteration has no defined order, so sorting is needed before comparing with a
      // fixed list. Capitals sort before small letters, which puts "Cluster_0.fib" ahead of
      // "b_Centroids.fib".
      std::sort(names.begin(), names.end());
      return names;
    }
  };
} // namespace

TEST(VornFiberClustering, OneFilePerClusterLargestFirst)
{
  Fixture f;
  const ProgramResult result = f.Run({});
  ASSERT_EQ(0, result.exitCode) << result.out << result.err;
  EXPECT_NE(std::string::npos, result.out.find("Metric: EU_MEAN (w=1)")) << result.out;
  EXPECT_EQ((std::vector<std::string>{"Cluster_0.fib", "Cluster_1.fib"}), f.Files());
  const Bundle first = ReadBundle(f.out + "Cluster_0.fib");
  EXPECT_EQ(10, first.fibers);
  // The weights carry the cluster's number: every fiber of cluster 0 has weight 0 and every fiber
  // of cluster 1 has weight 1.
  EXPECT_EQ(std::vector<float>(10, 0.0f), first.weights);
  const Bundle second = ReadBundle(f.out + "Cluster_1.fib");
  EXPECT_EQ(6, second.fibers);
  EXPECT_EQ(std::vector<float>(6, 1.0f), second.weights);
}

TEST(VornFiberClustering, CentroidFiles)
{
  {
    // Each block has its own fixture, so files from one run cannot satisfy or spoil the listing of
    // the next.
    Fixture f;
    ASSERT_EQ(0, f.Run({"--output_centroids"}).exitCode);
    EXPECT_EQ((std::vector<std::string>{"Centroid_0.fib", "Centroid_1.fib", "Cluster_0.fib", "Cluster_1.fib"}),
              f.Files());
    EXPECT_EQ(1, ReadBundle(f.out + "Centroid_1.fib").fibers);
  }
  {
    Fixture f;
    ASSERT_EQ(0, f.Run({"--output_centroids", "--merge_centroids"}).exitCode);
    // Merging replaces the numbered centroid files by a single one named after the input "b.fib";
    // it holds one fiber per cluster, hence the count of 2.
    EXPECT_EQ((std::vector<std::string>{"Cluster_0.fib", "Cluster_1.fib", "b_Centroids.fib"}), f.Files());
    EXPECT_EQ(2, ReadBundle(f.out + "b_Centroids.fib").fibers);
  }
  {
    Fixture f;
    ASSERT_EQ(0, f.Run({"--only_centroids", "--output_centroids"}).exitCode);
    EXPECT_EQ((std::vector<std::string>{"Centroid_0.fib", "Centroid_1.fib"}), f.Files());
  }
  {
    Fixture f;
    // Leaving out the clusters without asking for centroids writes nothing at all, yet the run
    // counts as a success.
    ASSERT_EQ(0, f.Run({"--only_centroids"}).exitCode);
    EXPECT_TRUE(f.Files().empty());
  }
}

TEST(VornFiberClustering, OutputRootIsAPrefix)
{
  Fixture f;
  // Without a closing slash the last part of the root is put in front of each file name instead of
  // naming a folder.
  const ProgramResult result = RunProgram(BuiltProgram("VornFiberClustering"), {"-i", f.input, "-o", f.out + "pre"});
  ASSERT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ((std::vector<std::string>{"preCluster_0.fib", "preCluster_1.fib"}), f.Files());
}

TEST(VornFiberClustering, MetricImages)
{
  Fixture f;
  const std::string map3d = f.folder.File("map.nrrd");
  const std::string map2d = f.folder.File("flat.nrrd");
  WriteImage<3>(map3d);
  WriteImage<2>(map2d);

  // Three metrics come with three weights, as the program demands equal counts. The unknown FOO is
  // reported and dropped, and the remaining two still separate the bundles into two files.
  ProgramResult result = f.Run({"--metrics", "EU_MEAN", "MAP", "FOO", "--metric_weights", "2", "0.5", "5",
                                "--scalar_map", map3d});
  ASSERT_EQ(0, result.exitCode) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Metric: MAP (w=0.5)")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Unknown metric: FOO")) << result.out;
  EXPECT_EQ(2u, f.Files().size());
  EXPECT_TRUE(std::filesystem::exists(f.out + "Cluster_1.fib"));

  // A parcellation (an all-zero image here) read as labels: every fiber has
  // the same surroundings, so all join one cluster.
  result = RunProgram(BuiltProgram("VornFiberClustering"),
                      {"-i", f.input, "-o", f.out + "anat_", "--metrics", "ANAT", "--parcellation", map3d});
  ASSERT_EQ(0, result.exitCode) << result.out;
  EXPECT_TRUE(std::filesystem::exists(f.out + "anat_Cluster_0.fib"));
  EXPECT_FALSE(std::filesystem::exists(f.out + "anat_Cluster_1.fib"));

  // A scalar map that is not 3-D only drops its metric.
  result = f.Run({"--metrics", "MAP", "--scalar_map", map2d});
  // MAP was the only metric requested, so dropping it leaves none and the run fails. Cluster files
  // from the first run are still in the folder, which is why only the exit code and message are
  // checked.
  EXPECT_EQ(1, result.exitCode);
  EXPECT_NE(std::string::npos, result.err.find("No metric selected!")) << result.out;
}

TEST(VornFiberClustering, Refusals)
{
  struct Case
  {
    std::vector<std::string> arguments;
    std::string text;
  };
  Fixture f;
  const std::string missing = f.folder.File("missing.fib");
  const std::string image = f.folder.File("image.nrrd");
  WriteImage<3>(image);
  // Refused before the input is loaded: the missing input is never mentioned.
  const Case early[] = {
    {{"--metrics", "EU_MEAN", "EU_STD", "--metric_weights", "1"}, "Each metric needs an associated metric weight!"},
    {{"--cluster_size", "0"}, "cluster size"},
    {{"--cluster_size", "-5"}, "cluster size"},
    {{"--fiber_points", "-1"}, "fiber points"},
  };
  // These cases bring their own input, and the expected text names the cause. An image given as
  // tractogram, and a tractogram given as image, are both reported with the path of the file
  // concerned.
  const Case late[] = {
    {{"-i", missing}, missing},
    {{"-i", f.input, "--metrics", "MAP"}, "No metric selected!"},
    {{"-i", f.input, "--metric_weights", "x"}, "bad lexical cast"},
    {{"-i", image}, "File " + image + " does not hold a tractogram."},
    {{"-i", f.input, "--input_centroids", image}, "File " + image + " does not hold a tractogram."},
    {{"-i", f.input, "--metrics", "MAP", "--scalar_map", f.input}, "File " + f.input + " does not hold an image."},
    {{"-i", f.input, "--fiber_points", "1"}, "Minimum two points required for resampling!"},
  };
  auto run = [&](const Case &c, bool beforeLoading) {
    std::vector<std::string> arguments = {"-o", f.out};
    // The missing input acts as a probe: had the program tried to load it first, its path would
    // show up in the output.
    if (beforeLoading)
      arguments.insert(arguments.end(), {"-i", missing});
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult result = RunProgram(BuiltProgram("VornFiberClustering"), arguments);
    // Both streams are searched together, so a case does not depend on which of them carries the
    // message.
    const std::string all = result.out + result.err;
    EXPECT_EQ(1, result.exitCode) << c.text;
    EXPECT_NE(std::string::npos, all.find(c.text)) << c.text << ": " << all;
    if (beforeLoading)
    {
      EXPECT_EQ(std::string::npos, all.find(missing)) << c.text << ": " << all;
    }
    // The fixture is shared by all cases, so a file left by any refused run would also fail the
    // cases after it.
    EXPECT_TRUE(f.Files().empty()) << c.text;
  };
  for (const Case &c : early)
    run(c, true);
  for (const Case &c : late)
    run(c, false);

  // An output folder that is not there is refused before the clustering.
  const std::string noFolder = f.folder.File("none") + "/";
  const ProgramResult unwritable = RunProgram(BuiltProgram("VornFiberClustering"), {"-i", f.input, "-o", noFolder});
  EXPECT_EQ(1, unwritable.exitCode);
  EXPECT_NE(std::string::npos, unwritable.err.find("the folder " + f.folder.File("none") + " does not exist"))
    << unwritable.err;

  // No arguments: exit 1, nothing written.
  EXPECT_EQ(1, RunProgram(BuiltProgram("VornFiberClustering"), {}).exitCode);
}
