/*
 * Checks gzip compression of whole files and of the data part of NRRD files, using zlib and ITK as
 * independent readers. Most tests write known bytes into a temporary folder, run the compressor
 * and compare what comes back. Others look at what stays on disk: results must not depend on the
 * thread count, failures must leave no new target, and an existing target must survive a failing
 * write. The staged route hands a path to a callback, which writes the plain file there before it
 * is compressed into the target.
 */
#include "vornException.h"
#include "vornGzipFile.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkMultiThreaderBase.h>
#include <itkNrrdImageIO.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
  // A file that cannot be opened gives an empty vector and no error, so callers have to check the
  // size or content themselves.
  std::vector<char> ReadBytes(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Replaces what the file held. The temporary stream is destroyed at the end of the statement,
  // which flushes and closes it before a caller reads the file again.
  void WriteBytes(const std::string &path, const std::vector<char> &bytes)
  {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  /** What a gzip reader makes of the file. */
  std::vector<char> Gunzip(const std::string &path)
  {
    std::vector<char> out;
    gzFile file = gzopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    // EXPECT_NE records a failure but does not stop, so the null handle has to be kept away from
    // gzread here.
    if (!file)
      return out;
    char buffer[65536];
    int got = 0;
    // gzread gives 0 at the end and a negative number on error. Both end the loop, and the check
    // after it tells them apart.
    while ((got = gzread(file, buffer, sizeof(buffer))) > 0)
      out.insert(out.end(), buffer, buffer + got);
    EXPECT_EQ(got, 0) << "gzip reader error on " << path;
    EXPECT_EQ(gzclose(file), Z_OK) << "check sum or length of " << path;
    return out;
  }

  /** Image-like data: runs of zeros between noisy floats, as density maps have. */
  std::vector<char> SampleData(std::size_t size)
  {
    std::vector<char> data(size, 0);
    // The fixed seed gives the same bytes on each run and each call, which lets tests compare
    // files made from separate calls.
    std::mt19937 random(7);
    // Out of every 12288 bytes the first 4096 stay zero and the other 8192 are random: byte 4095
    // is zero, 4096 is random and 12288 is zero again. About two thirds cannot be compressed,
    // which is why the thread test's size limit is 7/10 and not lower.
    for (std::size_t i = 0; i < size; ++i)
      if ((i / 4096) % 3 != 0)
        data[i] = static_cast<char>(random() & 0xff);
    return data;
  }
} // namespace

TEST(GzipFile, AnyGzipReaderGetsTheDataBackWhateverItsSize)
{
  // 256 KiB. The sizes below include nothing at all, one byte, and one byte either side of this
  // boundary.
  constexpr std::size_t block = std::size_t(256) << 10;
  vorn::testing::TemporaryDirectory folder;
  const std::string source = folder.File("data.nii");
  const std::string target = folder.File("data.nii.gz");
  // The largest spans several batches of blocks whatever the thread count.
  for (const std::size_t size :
       {std::size_t(0), std::size_t(1), block - 1, block, block + 1, 5 * block + 123, 37 * block + 5})
  {
    SCOPED_TRACE(size);
    const std::vector<char> data = SampleData(size);
    WriteBytes(source, data);
    // The target name is the same in every round, so from the second round on an existing file has
    // to be replaced.
    vorn::GzipFile(source, target);
    const std::vector<char> compressed = ReadBytes(target);
    // A gzip member has at least a 10-byte header and an 8-byte trailer, even for empty input. The
    // assertion also guards the two index accesses below.
    ASSERT_GE(compressed.size(), 18u);
    // The magic bytes need their own check, because gzread passes a file without them through
    // unchanged and an uncompressed copy would satisfy Gunzip.
    EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(compressed[1]), 0x8b);
    EXPECT_EQ(Gunzip(target), data);
  }
}

TEST(GzipFile, SameFileForAnyNumberOfThreads)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string source = folder.File("data.nii");
  WriteBytes(source, SampleData(std::size_t(3) << 20));
  // The thread count is global to the process, so it is saved here and put back after the loop;
  // other tests would otherwise run with 8 threads.
  const auto threads = itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
  std::vector<std::vector<char>> files;
  for (const unsigned int count : {1u, 3u, 8u})
  {
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(count);
    const std::string target = folder.File("data" + std::to_string(count) + ".nii.gz");
    vorn::GzipFile(source, target);
    files.push_back(ReadBytes(target));
  }
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);
  // Compares whole files byte for byte, so neither block borders nor their order may depend on the
  // number of threads.
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
  // Blocks primed with the data before them compress about as well as one stream.
  EXPECT_LT(files[0].size(), ReadBytes(source).size() * 7 / 10);
}

TEST(GzipFile, FailuresNameTheFileAndLeaveNoTarget)
{
  // Runs one compression that has to fail and checks that the message contains the path at fault.
  // Only vorn::Exception is caught; another type escapes and fails the test.
  auto expectFailureNaming = [](const std::string &source, const std::string &target, const std::string &named) {
    try
    {
      vorn::GzipFile(source, target);
      ADD_FAILURE() << "no exception";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(target));
  };
  vorn::testing::TemporaryDirectory folder;
  const std::string missing = folder.File("missing.nii");
  expectFailureNaming(missing, folder.File("out.nii.gz"), missing);

  const std::string source = folder.File("data.nii");
  WriteBytes(source, SampleData(1000));
  // The source is readable this time, so the message has to name the target, whose parent folders
  // do not exist.
  const std::string unreachable = folder.File("no/such/folder/out.nii.gz");
  expectFailureNaming(source, unreachable, unreachable);
}

TEST(GzipFile, CompressedNiftiPaths)
{
  // The suffix is matched without regard to case and needs its leading dot: ".nii.gz" alone
  // passes, "nii.gz" does not.
  const std::pair<const char *, bool> cases[] = {{"a.nii.gz", true},   {"dir/A.NII.GZ", true}, {"a.nii", false},
                                                 {"a.nrrd.gz", false}, {".nii.gz", true},      {"nii.gz", false},
                                                 {"a.nii.gz.bak", false}};
  for (const auto &c : cases)
    EXPECT_EQ(vorn::IsCompressedNiftiPath(c.first), c.second) << c.first;
  EXPECT_EQ(vorn::NrrdCompressionStep("a/b.nrrd"), vorn::CompressionStep::NrrdData);
  EXPECT_EQ(vorn::NrrdCompressionStep("a/b.dti"), vorn::CompressionStep::NrrdData);
  // An .nhdr header keeps its data in another file, so there is no attached data to compress.
  EXPECT_EQ(vorn::NrrdCompressionStep("a/b.nhdr"), vorn::CompressionStep::None);
}

TEST(GzipFile, NrrdDataIsCompressedAndReadsBackAsItWas)
{
  vorn::testing::TemporaryDirectory folder;
  using ImageType = itk::Image<float, 3>;
  auto image = ImageType::New();
  ImageType::SizeType size = {{70, 60, 50}};
  image->SetRegions(size);
  ImageType::SpacingType spacing;
  spacing[0] = 1.5;
  spacing[1] = 2.0;
  spacing[2] = 2.5;
  image->SetSpacing(spacing);
  image->Allocate();
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  // Runs of 1000 zeros alternate with 1000 random values: voxel 999 is zero, voxel 1000 is random.
  // The 210000 voxels therefore compress, but not to almost nothing.
  for (std::size_t i = 0; i < image->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
    image->GetBufferPointer()[i] = (i / 1000) % 2 ? value(random) : 0.0f;
  // Writes the same image for both files, differing only in the compression flag, so their headers
  // can be compared. Setting the IO by hand keeps the choice independent of the .dti extension.
  auto write = [&](const std::string &path, bool compressed) {
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetImageIO(itk::NrrdImageIO::New());
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->SetUseCompression(compressed);
    writer->Update();
  };
  const std::string target = folder.File("image.dti");
  vorn::WriteBesideTargetCompressed(target, vorn::CompressionStep::NrrdData,
                                    [&](const std::string &plain) { write(plain, false); });
  write(folder.File("serial.nrrd"), true);

  // The header is the one the IO writes compressed itself.
  const std::vector<char> ours = ReadBytes(target), serial = ReadBytes(folder.File("serial.nrrd"));
  // An NRRD header ends at its first blank line; adding 2 keeps that line's end in the compared
  // text.
  const auto headerOf = [](const std::vector<char> &bytes) {
    const std::string text(bytes.begin(), bytes.end());
    return text.substr(0, text.find("\n\n") + 2);
  };
  EXPECT_EQ(headerOf(ours), headerOf(serial));
  // Allows at most a tenth more than the size the IO reaches by itself.
  EXPECT_LT(ours.size(), serial.size() * 11 / 10);

  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetImageIO(itk::NrrdImageIO::New());
  reader->SetFileName(target);
  reader->Update();
  const ImageType *back = reader->GetOutput();
  EXPECT_EQ(back->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
  EXPECT_EQ(back->GetSpacing(), image->GetSpacing());
  EXPECT_TRUE(std::equal(image->GetBufferPointer(),
                         image->GetBufferPointer() + image->GetLargestPossibleRegion().GetNumberOfPixels(),
                         back->GetBufferPointer()));
  // Just image.dti and serial.nrrd may remain, so the plain intermediate file must be gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

  // Files that are no raw NRRD with attached data are refused, naming the file.
  const std::pair<const char *, std::string> refused[] = {
    {"plain.txt", "no NRRD at all\n\ndata"},
    {"detached.nhdr", "NRRD0004\ntype: float\nencoding: raw\ndata file: detached.raw\n\n"},
    {"gzip.nrrd", "NRRD0004\ntype: float\nencoding: gzip\n\nxxxx"}};
  // The first lacks the NRRD magic, the second points to a separate data file and the third is
  // already gzip encoded.
  for (const auto &c : refused)
  {
    const std::string source = folder.File(c.first);
    WriteBytes(source, std::vector<char>(c.second.begin(), c.second.end()));
    try
    {
      vorn::GzipNrrdFile(source, folder.File("out.nrrd"));
      ADD_FAILURE() << c.first << " was taken";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.what()).find(source), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(folder.File("out.nrrd")));
  }
}

TEST(GzipFile, WriteBesideTargetCompressedWritesPlainThenCompressesInPlace)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string target = folder.File("image.nii.gz");
  const std::vector<char> data = SampleData(700000);
  std::string given;
  // The path is captured by reference so that it can be examined after the call, when the staged
  // file itself is gone.
  vorn::WriteBesideTargetCompressed(target, vorn::CompressionStep::WholeFile, [&](const std::string &path) {
    given = path;
    WriteBytes(path, data);
  });
  // The writer sees the target's name without .gz, so a writer that goes by the extension produces
  // plain NIfTI.
  EXPECT_EQ(fs::path(given).filename(), "image.nii");
  EXPECT_NE(fs::path(given).parent_path(), fs::path(target).parent_path()) << "not staged";
  EXPECT_EQ(Gunzip(target), data);
  // Only the target is left: no plain file, no staging folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

  // A failing write keeps the older file as it was.
  const std::vector<char> before = ReadBytes(target);
  EXPECT_THROW(vorn::WriteBesideTargetCompressed(target, vorn::CompressionStep::WholeFile,
                                                 [&](const std::string &path) {
                                                   // Ten bytes are on disk before the throw, so there
                                                   // is a partial file to clean up. The writer's own
                                                   // exception type has to reach the caller.
                                                   WriteBytes(path, SampleData(10));
                                                   throw std::runtime_error("disk full");
                                                 }),
               std::runtime_error);
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

  // Without compression the writer gets the staged target name itself.
  vorn::WriteBesideTargetCompressed(folder.File("plain.nii.gz"), vorn::CompressionStep::None, [&](const std::string &path) {
    given = path;
    WriteBytes(path, data);
  });
  // Despite the .gz in its name this file holds the plain bytes, since the step decides about
  // compression and not the extension.
  EXPECT_EQ(fs::path(given).filename(), "plain.nii.gz");
  EXPECT_EQ(ReadBytes(folder.File("plain.nii.gz")), data);
  // The name has no .gz to take off and the writer creates no file; the call has to end in an
  // exception.
  EXPECT_THROW(vorn::WriteBesideTargetCompressed(folder.File("x.nii"), vorn::CompressionStep::WholeFile, [](const std::string &) {}),
               vorn::Exception);
}
