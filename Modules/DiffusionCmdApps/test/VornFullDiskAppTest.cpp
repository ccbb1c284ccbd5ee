// An app whose output does not fit (a small device, one with no room left, or
// the file size limit, down to the last byte of a file) fails in one line
// naming the output and leaves the folder as it was: the old output byte for
// byte, its gradient files too, no staging folder. An app
// killed mid-write (SIGKILL, which no handler sees) leaves its staging folder,
// and the next app that writes beside it removes it, and no folder of a
// process that still runs.

#include "vornStoppedWriteSupport.h"
#include "vornTestSmallDevice.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace vorn::testing;
namespace fs = std::filesystem;

namespace
{
  std::string FileBytes(const fs::path &file)
  {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /** The entries of a folder (FolderContent) with their sizes, for a message. */
  std::string Listed(const std::map<std::string, std::string> &content)
  {
    std::string listed;
    for (const auto &entry : content)
      listed += entry.first + " (" + std::to_string(entry.second.size()) + " bytes) ";
    return listed;
  }

  /** The folder holds what it held, byte for byte. */
  void ExpectUnchanged(const fs::path &folder, const std::map<std::string, std::string> &before)
  {
    const std::map<std::string, std::string> after = FolderContent(folder);
    EXPECT_TRUE(after == before) << "before: " << Listed(before) << "\nafter: " << Listed(after);
  }

  /** Runs a built app (no file size limit). */
  ProgramResult RunApp(const std::string &name, const std::vector<std::string> &args)
  {
    return RunProgram(BuiltProgram(name), args);
  }

  void RequireRun(const std::string &name, const std::vector<std::string> &args)
  {
    const ProgramResult result = RunApp(name, args);
    ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
  }

  /** Two baselines, then 30 directions spread over the sphere (a spiral). */
  std::vector<std::array<double, 3>> Directions()
  {
    std::vector<std::array<double, 3>> directions(2, {0, 0, 0});
    for (int i = 0; i < 30; ++i)
    {
      const double z = 1.0 - 2.0 * (i + 0.5) / 30, r = std::sqrt(1 - z * z), a = 2.4 * i;
      directions.push_back({r * std::cos(a), r * std::sin(a), z});
    }
    return directions;
  }

  /** A DWI (NIfTI and FSL gradient files) of 24 x 24 x 12 voxels, two
   *  baselines and 30 directions, with the model images, peaks and
   *  tractograms the apps make of it. */
  class FullDiskApps : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      s_Inputs = new TemporaryDirectory;
      const fs::path in = s_Inputs->Path();
      using DwiType = itk::Image<short, 4>;
      auto dwi = DwiType::New();
      DwiType::SizeType size = {{24, 24, 12, 32}};
      dwi->SetRegions(size);
      dwi->Allocate();
      // Fibers along x: the signal of a tensor of diffusivities 1.7, 0.2 and
      // 0.2 um^2/ms at b = 1000, with a little noise.
      const std::vector<std::array<double, 3>> directions = Directions();
      std::uint32_t state = 12345;
      short *voxel = dwi->GetBufferPointer();
      for (int volume = 0; volume < 32; ++volume)
      {
        const std::array<double, 3> &g = directions[volume];
        const double signal = 1000 * std::exp(-1000 * (1.7e-3 * g[0] * g[0] + 0.2e-3 * (g[1] * g[1] + g[2] * g[2])));
        for (int v = 0; v < 24 * 24 * 12; ++v, ++voxel)
        {
          state = state * 1664525u + 1013904223u;
          *voxel = static_cast<short>(signal + (state >> 28));
        }
      }
      auto writer = itk::ImageFileWriter<DwiType>::New();
      writer->SetInput(dwi);
      writer->SetImageIO(itk::NiftiImageIO::New());
      writer->SetFileName((in / "dwi.nii").string());
      writer->Update();
      std::ofstream bvals(in / "dwi.bvals"), bvecs(in / "dwi.bvecs");
      std::ostringstream axes[3];
      for (int i = 0; i < 32; ++i)
      {
        bvals << (i < 2 ? 0 : 1000) << " ";
        for (int axis = 0; axis < 3; ++axis)
          axes[axis] << directions[i][axis] << " ";
      }
      bvecs << axes[0].str() << "\n" << axes[1].str() << "\n" << axes[2].str() << "\n";
      bvals.close();
      bvecs.close();
      const std::string dwiPath = (in / "dwi.nii").string();
      RequireRun("VornTensorReconstruction", {"-i", dwiPath, "-o", (in / "t.dti").string()});
      RequireRun("VornQballReconstruction", {"-i", dwiPath, "-o", (in / "q").string(), "--output_sampled"});
      RequireRun("VornOdfPeakExtraction", {"-i", (in / "q.nii.gz").string(), "-o", (in / "pk").string()});
      RequireRun("VornStreamlineTractography", {"-i", (in / "t.dti").string(), "-o", (in / "tr.trk").string(), "--type", "Tensor"});
      RequireRun("VornDiffusionIndices", {"-i", (in / "t.dti").string(), "-o", (in / "fa.nii").string(), "--index", "fa"});
    }

    static void TearDownTestSuite()
    {
      delete s_Inputs;
      s_Inputs = nullptr;
    }

    static std::string Input(const std::string &name) { return s_Inputs->File(name); }

    static TemporaryDirectory *s_Inputs;
  };

  TemporaryDirectory *FullDiskApps::s_Inputs = nullptr;

  /** The start time of a process, as /proc/<pid>/stat gives it (field 22). */
  std::string ProcessStartTime(const std::string &pid)
  {
    const std::string stat = FileBytes("/proc/" + pid + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
      fields >> field;
    return field;
  }

} // namespace

namespace
{
  struct WriterCase
  {
    const char *app;
    const char *input;
    const char *output;
    std::vector<std::string> options;
    std::vector<std::string> oldSideFiles;
  };

  /** Every kind of writer the apps have, each by one app run. */
  const std::vector<WriterCase> &WriterCases()
  {
    static const std::vector<WriterCase> cases = {
      {"VornFormatConverter", "dwi.nii", "o.nii", {}, {"o.bvals", "o.bvecs"}}, // DWI NIfTI
      {"VornFormatConverter", "dwi.nii", "o.nii.gz", {}, {"o.bvals", "o.bvecs"}},
      {"VornFormatConverter", "dwi.nii", "o.dwi", {}, {}}, // DWI NRRD
      {"VornFormatConverter", "t.dti", "o.dti", {}, {}},
      {"VornFormatConverter", "t.dti", "o.nii", {}, {}}, // tensor NIfTI
      {"VornDiffusionIndices", "t.dti", "fa.nii", {"--index", "fa"}, {}},
      {"VornFormatConverter", "fa.nii", "o.nii", {}, {}},  // plain image NIfTI
      {"VornFormatConverter", "fa.nii", "o.nrrd", {}, {}}, // plain image NRRD
      {"VornFormatConverter", "fa.nii", "o.nhdr", {}, {}}, // and its data detached (gzip)
      {"VornFormatConverter", "fa.nii", "o.mha", {}, {}},  // MetaImage, its data attached
      {"VornFormatConverter", "fa.nii", "o.mhd", {}, {}},  // and detached
      {"VornFormatConverter", "q.odf", "o.odf", {}, {}},
      {"VornFormatConverter", "q.nii.gz", "o.shi", {}, {}},
      {"VornFormatConverter", "pk_PEAKS.nrrd", "o.peak", {}, {}},
      {"VornFormatConverter", "tr.trk", "o.trk", {}, {}},
      {"VornFormatConverter", "tr.trk", "o.fib", {}, {}},
      {"VornFormatConverter", "tr.trk", "o.vtk", {}, {}},
      {"VornFormatConverter", "tr.trk", "o.dcm", {}, {}}, // DICOM tractography results
      {"VornStreamlineTractography", "t.dti", "o.trk", {"--type", "Tensor"}, {}}, // written as tracked
      {"VornTractDensity", "tr.trk", "o.nii", {}, {}}, // tract density
    };
    return cases;
  }

  std::vector<std::string> WriterArgs(const WriterCase &c, const std::string &input, const std::string &output)
  {
    std::vector<std::string> args{"-i", input, "-o", output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    return args;
  }
} // namespace

TEST_F(FullDiskApps, EveryWriterFailsInOneLineAndKeepsTheOldOutput)
{
  TemporaryDirectory folder;
  // Every output is larger than the device: the smallest, the FA image, has 27 KiB.
  const SmallDevice device(folder.Path() / "device", 16 << 10);
  // A device with some room, and one with none left (a tmpfs only): the
  // libraries' streams then fail on their first bytes, a header's.
  for (const bool full : {false, true})
    for (const WriterCase &c : WriterCases())
    {
      if (full && !device.IsMounted())
        continue;
      const std::string output = (device.Path() / c.output).string();
      SCOPED_TRACE(std::string(c.app) + " " + c.input + " -> " + c.output + " " + device.What() +
                   (full ? " (full)" : ""));
      device.Clear();
      std::ofstream(output) << "the result of an earlier run";
      for (const std::string &side : c.oldSideFiles)
        std::ofstream(device.Path() / side) << "earlier " << side;
      if (full)
      {
        ASSERT_TRUE(device.Fill());
      }
      const std::map<std::string, std::string> before = FolderContent(device.Path());

      ExpectFullDeviceRefusal(device.Run(BuiltProgram(c.app), WriterArgs(c, Input(c.input), output)), output);
      ExpectUnchanged(device.Path(), before);
    }
}

// The libraries write through buffered streams and close them unchecked: when
// only the last bytes of a file do not fit, they are lost without a word. So
// each writer runs under a file size limit one byte short of its largest file.
TEST_F(FullDiskApps, EveryWriterWhoseLastByteDoesNotFitFailsAndKeepsTheOldOutput)
{
  TemporaryDirectory folder;
  const fs::path reference = folder.Path() / "reference", out = folder.Path() / "out";
  for (const WriterCase &c : WriterCases())
  {
    SCOPED_TRACE(std::string(c.app) + " " + c.input + " -> " + c.output);
    for (const fs::path &emptied : {reference, out})
    {
      fs::remove_all(emptied);
      fs::create_directory(emptied);
    }
    RequireRun(c.app, WriterArgs(c, Input(c.input), (reference / c.output).string()));
    std::uintmax_t largest = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(reference))
      largest = std::max(largest, entry.file_size());
    ASSERT_GT(largest, 1u);

    const std::string output = (out / c.output).string();
    std::ofstream(output) << "the result of an earlier run";
    for (const std::string &side : c.oldSideFiles)
      std::ofstream(out / side) << "earlier " << side;
    const std::map<std::string, std::string> before = FolderContent(out);
    ExpectFullDeviceRefusal(
      RunUnderFileSizeLimit(BuiltProgram(c.app), WriterArgs(c, Input(c.input), output), largest - 1), output);
    ExpectUnchanged(out, before);
  }
}

// What the staged check lets through is the image: a MetaImage written with
// its data attached and detached (both compressed), read by a reader of the
// format's own in python, holds the voxels, grid and spacing nibabel reads
// from the NIfTI it was converted from.
TEST_F(FullDiskApps, AMetaImageWrittenHoldsTheImageAsAPeerReadsIt)
{
  static const char *const compare = R"(
import sys, os, zlib
import numpy as np, nibabel as nib

def meta_image(path):
    fields, raw = {}, open(path, 'rb').read()
    at = 0
    while True:
        end = raw.index(b'\n', at)
        key, _, value = raw[at:end].decode().partition('=')
        fields[key.strip()] = value.strip()
        at = end + 1
        if key.strip() == 'ElementDataFile':
            break
    name = fields['ElementDataFile']
    data = raw[at:] if name == 'LOCAL' else open(os.path.join(os.path.dirname(path), name), 'rb').read()
    if fields.get('CompressedData') == 'True':
        data = data[:int(fields['CompressedDataSize'])]
        data = zlib.decompress(data)
    dims = [int(v) for v in fields['DimSize'].split()]
    assert fields['ElementType'] == 'MET_FLOAT', fields['ElementType']
    voxels = np.frombuffer(data, '<f4' if fields.get('BinaryDataByteOrderMSB', 'False') == 'False' else '>f4')
    assert voxels.size == np.prod(dims), (voxels.size, dims)
    return voxels.reshape(dims[::-1]).T, [float(v) for v in fields['ElementSpacing'].split()]

source = nib.load(sys.argv[1])
expected = np.asarray(source.dataobj, dtype=np.float32)
for path in sys.argv[2:]:
    voxels, spacing = meta_image(path)
    assert voxels.shape == expected.shape, (path, voxels.shape, expected.shape)
    assert np.array_equal(voxels, expected), path
    assert np.allclose(spacing, source.header.get_zooms()[:3]), (path, spacing)
    print(os.path.basename(path), voxels.shape)
)";
  TemporaryDirectory folder;
  std::vector<std::string> written;
  for (const std::string name : {"o.mha", "o.mhd"})
  {
    written.push_back(folder.File(name));
    RequireRun("VornFormatConverter", {"-i", Input("fa.nii"), "-o", written.back()});
  }
  std::vector<std::string> args{"-c", compare, Input("fa.nii")};
  args.insert(args.end(), written.begin(), written.end());
  const ProgramResult peer = RunProgram("/usr/bin/python3", args);
  EXPECT_EQ(peer.exitCode, 0) << peer.out << peer.err;
  EXPECT_EQ(peer.out, "o.mha (24, 24, 12)\no.mhd (24, 24, 12)\n") << peer.err;
}

// An output that is a symbolic link is written through it: the file it names
// is replaced (its mode kept), the link stays; a link to a device that fails
// (/dev/full) fails in one line and nothing lands beside the link.
TEST_F(FullDiskApps, EveryWriterWritesThroughALinkAndFailsOnAFullDevice)
{
  TemporaryDirectory folder;
  const fs::path results = folder.Path() / "results", shared = folder.Path() / "shared",
                 reference = folder.Path() / "reference";
  for (const fs::path &made : {results, shared, reference})
    fs::create_directory(made);
  for (const WriterCase &c : WriterCases())
  {
    SCOPED_TRACE(std::string(c.app) + " " + c.input + " -> " + c.output);
    for (const fs::path &emptied : {results, shared, reference})
      for (const fs::directory_entry &entry : fs::directory_iterator(emptied))
        fs::remove_all(entry.path());
    const fs::path output = results / c.output;

    fs::create_symlink("/dev/full", output);
    const ProgramResult full = RunApp(c.app, WriterArgs(c, Input(c.input), output.string()));
    ExpectFullDeviceRefusal(full, output.string());
    // (The link's file is not read: /dev/full never ends.)
    EXPECT_EQ(std::distance(fs::directory_iterator(results), fs::directory_iterator()), 1) << "only the link";
    EXPECT_TRUE(fs::is_symlink(output));
    fs::remove(output);

    const fs::path target = shared / c.output;
    std::ofstream(target) << "the result of an earlier run";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(fs::relative(target, results), output);
    const ProgramResult linked = RunApp(c.app, WriterArgs(c, Input(c.input), output.string()));
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(output));
    EXPECT_EQ(fs::read_symlink(output), fs::relative(target, results));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    RequireRun(c.app, WriterArgs(c, Input(c.input), (reference / c.output).string()));
    const std::string written = FileBytes(target);
    EXPECT_NE(written, "the result of an earlier run");
    // A DICOM file holds the time it was made and new UIDs; the tracker
    // seeds from the clock.
    if (std::string(c.output) != "o.dcm" && std::string(c.app) != "VornStreamlineTractography")
    {
      EXPECT_TRUE(written == FileBytes(reference / c.output)) << "the target holds another result";
    }
  }
}
TEST_F(FullDiskApps, AKilledWriteIsClearedByTheNextRunButNoRunningOnesFolder)
{
  TemporaryDirectory folder;
  WriteCubeToResample(folder.File("in.nrrd"));
  const fs::path out = folder.Path() / "out";
  fs::create_directory(out);
  const std::vector<std::string> args{"-i", folder.File("in.nrrd"), "-o", (out / "big.nii").string(), "-s", "0.1,0.1,0.1"};
  const StoppedRun run = StopMidWrite("VornImageResampler", args, out, SIGKILL);
  const bool caught = run.caught;
  const int status = run.status;
  const pid_t pid = run.pid;
  ASSERT_TRUE(caught) << "the write ended before the harness saw it";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // What no handler could remove: the killed run's staging folder.
  std::vector<std::string> left;
  for (const fs::directory_entry &entry : fs::directory_iterator(out))
    left.push_back(entry.path().filename().string());
  ASSERT_EQ(left.size(), 1u);
  char hostName[256] = {};
  gethostname(hostName, sizeof(hostName) - 1);
  const std::string host = ".vorn-write-" + std::string(hostName) + "-";
  EXPECT_EQ(left[0].rfind(host + std::to_string(pid) + "-", 0), 0u) << left[0];

  // Folders of other owners: this test (running), this test's id with
  // another start time (the id reused), a process that has ended, the same
  // on another machine (a shared disk), and one whose name names no owner.
  const std::string self = std::to_string(getpid());
  const pid_t ended = fork();
  if (ended == 0)
    _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string running = host + self + "-" + ProcessStartTime(self) + "-Aaaaaa";
  const std::string unowned = ".vorn-write-Bbbbbb";
  const std::string elsewhere = ".vorn-write-other-host.lab-" + std::to_string(ended) + "-42-Eeeeee";
  for (const std::string &name : {running, unowned, elsewhere, host + self + "-1-Cccccc",
                                  host + std::to_string(ended) + "-42-Dddddd"})
  {
    fs::create_directory(out / name);
    std::ofstream(out / name / "big.nii") << "partial";
  }

  const ProgramResult rerun = RunApp("VornImageResampler", args);
  ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry &entry : fs::directory_iterator(out))
    entries[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : "<file>";
  const std::map<std::string, std::string> expected{
    {"big.nii", "<file>"}, {running, "<folder>"}, {unowned, "<folder>"}, {elsewhere, "<folder>"}};
  EXPECT_EQ(entries, expected);
  // The right output: as a run into a folder of its own writes it.
  const fs::path reference = folder.Path() / "reference";
  fs::create_directory(reference);
  std::vector<std::string> referenceArgs = args;
  referenceArgs[3] = (reference / "big.nii").string();
  ASSERT_EQ(RunApp("VornImageResampler", referenceArgs).exitCode, 0);
  EXPECT_TRUE(FileBytes(out / "big.nii") == FileBytes(reference / "big.nii"));
}
