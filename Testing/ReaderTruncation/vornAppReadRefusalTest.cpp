// What the apps read and cannot: MetaImage files (as ITK writes them) whose
// data the MetaImage library would fail to read and hand out all the same, and
// inputs that are no regular file (a FIFO fed a whole file, a device), which
// the readers would wait on. Each is refused in one line naming the file,
// exit 1, and nothing is written.

#include "vornTestFifoFeeder.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
  namespace refusal
  {
    using vorn::testing::FifoFeeder;
    using vorn::testing::TemporaryDirectory;

    /** An FA-like map of noise, written by ITK's own writer for `io`. */
    void WriteMap(itk::ImageIOBase *io, const std::string &path, bool compressed)
    {
      using ImageType = itk::Image<float, 3>;
      auto image = ImageType::New();
      image->SetRegions(itk::Size<3>{{12, 10, 8}});
      image->Allocate();
      std::uint32_t state = 9;
      for (std::size_t i = 0; i < image->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
      {
        state = state * 1664525u + 1013904223u;
        image->GetBufferPointer()[i] = static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
      }
      auto writer = itk::ImageFileWriter<ImageType>::New();
      writer->SetInput(image);
      writer->SetImageIO(io);
      writer->SetFileName(path);
      writer->SetUseCompression(compressed);
      writer->Update();
    }

    std::string Slurp(const std::string &path)
    {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void Spill(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    std::string Replaced(std::string text, const std::string &from, const std::string &to)
    {
      const auto at = text.find(from);
      return at == std::string::npos ? text : text.replace(at, from.size(), to);
    }

    /** A DWI of two volumes as a scanner's converter writes it: short voxels. */
    void WriteDwi(const std::string &path)
    {
      using ImageType = itk::Image<short, 4>;
      auto image = ImageType::New();
      image->SetRegions(itk::Size<4>{{4, 4, 3, 2}});
      image->Allocate();
      image->FillBuffer(700);
      auto writer = itk::ImageFileWriter<ImageType>::New();
      writer->SetInput(image);
      writer->SetImageIO(itk::NiftiImageIO::New());
      writer->SetFileName(path);
      writer->Update();
    }

    /** Runs a built app; one that still runs after a minute (waiting on a
     *  pipe) is killed and counts as failed. Its log lines go to standard
     *  output, its refusal to standard error. */
    vorn::testing::ProgramResult RunApp(const std::string &app, const std::vector<std::string> &arguments)
    {
      return vorn::testing::RunProgram(vorn::testing::BuiltProgram(app), arguments, std::chrono::minutes(1));
    }

    /** One line on standard error that names the file and says why. */
    void ExpectOneLineRefusal(const vorn::testing::ProgramResult &run, const std::string &named, const std::string &reason)
    {
      EXPECT_EQ(run.exitCode, 1) << run.err;
      std::string text = run.err;
      while (!text.empty() && text.back() == '\n')
        text.pop_back();
      EXPECT_EQ(text.find('\n'), std::string::npos) << run.err;
      EXPECT_NE(text.find(named), std::string::npos) << run.err;
      EXPECT_NE(text.find(reason), std::string::npos) << run.err;
    }
  } // namespace refusal
} // namespace

TEST(AppReadRefusal, MetaImageDataThatCannotBeReadIsRefusedInOneLineAndNothingIsWritten)
{
  using namespace refusal;
  struct Case
  {
    const char *name;
    bool detached, compressed;
    // The written files (header, and data file where detached) as they are damaged.
    std::function<void(std::string &header, std::string &data)> damage;
    const char *reason;
  };
  auto cut = [](double fraction) {
    return [fraction](std::string &, std::string &data) {
      data.resize(static_cast<std::size_t>(fraction * static_cast<double>(data.size())));
    };
  };
  const Case cases[] = {
    // Two bytes of "LOCAL" damaged: with its line end, or before more text.
    {"LOCAL damaged", false, false,
     [](std::string &header, std::string &) { header = Replaced(header, "LOCAL", "LOCA\xff\xff"); },
     "which cannot be opened"},
    {"LOCAL line damaged", false, false,
     [](std::string &header, std::string &) { header = Replaced(header, "LOCAL\n", "LOCA\xff%s%n 3\xff"); },
     "no file name pattern"},
    {"compressed size 1e-320", false, true,
     [](std::string &header, std::string &) {
       const auto at = header.find("CompressedDataSize = ");
       header.replace(at, header.find('\n', at) - at, "CompressedDataSize = 1e-320");
     },
     "gives CompressedDataSize \"1e-320\", which is no count of bytes"},
    {"raw, cut", false, false, cut(0.7), "more than its"},
    {"compressed, cut", false, true, cut(0.7), "cut short"},
    {"detached raw, cut", true, false, cut(0.5), "image.raw\", more than its"},
    {"detached compressed, cut", true, true, cut(0.9), "image.zraw\" ends"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    const std::string header = dir.File(c.detached ? "image.mhd" : "image.mha");
    WriteMap(itk::MetaImageIO::New(), header, c.compressed);
    // The local data lies after the header's last line.
    std::string text = Slurp(header);
    const std::string dataFile = c.detached ? dir.File(c.compressed ? "image.zraw" : "image.raw") : "";
    std::string data = c.detached ? Slurp(dataFile) : text.substr(text.find("ElementDataFile = LOCAL\n") + 24);
    text.resize(text.size() - (c.detached ? 0 : data.size()));
    c.damage(text, data);
    if (c.detached)
    {
      Spill(header, text);
      Spill(dataFile, data);
    }
    else
      Spill(header, text + data);

    const std::string output = dir.File("fa.nii");
    const vorn::testing::ProgramResult run = RunApp("VornFormatConverter", {"-i", header, "-o", output});
    ExpectOneLineRefusal(run, header, c.reason);
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ((run.out + run.err).find("MetaImage:"), std::string::npos) << "the library's own lines: " << run.err;
  }
}

TEST(AppReadRefusal, InputsThatAreNoRegularFileAreRefusedWithoutWaitingOnThem)
{
  using namespace refusal;
  TemporaryDirectory dir;
  WriteMap(itk::NiftiImageIO::New(), dir.File("whole.nii.gz"), true);
  const std::string nifti = Slurp(dir.File("whole.nii.gz"));

  // A DWI whose b-values come through a pipe.
  WriteDwi(dir.File("dwi.nii.gz"));
  Spill(dir.File("dwi.bvec"), "0 1\n0 0\n0 0\n");
  // A MetaImage whose data file is a pipe.
  Spill(dir.File("map.mhd"), "ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n"
                             "ElementDataFile = map.raw\n");
  std::filesystem::create_directory(dir.File("dicom"));

  struct Case
  {
    const char *name;
    std::string fifo; // fed the NIfTI; empty: none
    std::string app;
    std::vector<std::string> arguments;
    std::string named;
  };
  const Case cases[] = {
    {"NIfTI through a FIFO", dir.File("in.nii.gz"), "VornFormatConverter",
     {"-i", dir.File("in.nii.gz"), "-o", dir.File("out.nii")}, dir.File("in.nii.gz")},
    {"a character device", "", "VornFormatConverter", {"-i", "/dev/zero", "-o", dir.File("out.nii")}, "/dev/zero"},
    {"streamed tractogram", dir.File("in.tck"), "VornFiberStatistics",
     {"-i", dir.File("in.tck"), "-o", dir.File("out.txt")}, dir.File("in.tck")},
    {"streamed density", dir.File("tracts.tck"), "VornTractDensity",
     {"-i", dir.File("tracts.tck"), "-o", dir.File("out.nii")}, dir.File("tracts.tck")},
    {"tensors read in slabs", dir.File("tensors.dti"), "VornDiffusionIndices",
     {"-i", dir.File("tensors.dti"), "--index", "fa", "-o", dir.File("out.nii")}, dir.File("tensors.dti")},
    {"gradient side file", dir.File("dwi.bval"), "VornFormatConverter",
     {"-i", dir.File("dwi.nii.gz"), "-o", dir.File("out.nrrd")}, dir.File("dwi.bval")},
    {"MetaImage data file", dir.File("map.raw"), "VornFormatConverter",
     {"-i", dir.File("map.mhd"), "-o", dir.File("out.nii")}, dir.File("map.raw")},
    {"a file of a DICOM folder", dir.File("dicom/slice.dcm"), "VornDiffusionDicomLoader",
     {"-i", dir.File("dicom"), "-o", dir.File("out.nii")}, dir.File("dicom/slice.dcm")},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FifoFeeder> feeder;
    if (!c.fifo.empty())
    {
      ASSERT_EQ(mkfifo(c.fifo.c_str(), 0600), 0);
      feeder = std::make_unique<FifoFeeder>(c.fifo, nifti);
    }
    const vorn::testing::ProgramResult run = RunApp(c.app, c.arguments);
    ExpectOneLineRefusal(run, c.named, "is not a regular file");
    // Looked at, never opened: the writer was never let in.
    if (feeder)
    {
      EXPECT_EQ(feeder->Fed(), 0);
    }
    feeder.reset();
    for (const char *output : {"out.nii", "out.txt", "out.nrrd"})
      EXPECT_FALSE(std::filesystem::exists(dir.File(output))) << output;
    if (!c.fifo.empty())
      std::filesystem::remove(c.fifo);
  }
}
