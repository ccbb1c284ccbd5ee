/*
 * Exercises the reading of diffusion images from NRRD files, and the saving of them where a round
 * trip is checked. Most tests write a small text NRRD with AsciiNrrd, read it through Read and
 * compare voxels, gradients and frame; bad headers must end in a message naming the file.
 * Gradients are looked at in two forms: the original container holds them as stored, the other one
 * as world directions after the frame and any image rotation. The last test builds binary files by
 * hand and takes ITK's own NRRD reading as the reference.
 */
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageNrrdHeader.h"
#include "vornDiffusionImageNrrdReader.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImageFileReader.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>

#include <fstream>
#include <memory>

using Helper = vorn::DiffusionPropertyHelper;
using vorn::testing::AsciiNrrd;
using vorn::testing::BVectors;
using vorn::testing::ThrownText;
using vorn::testing::WriteText;

namespace
{
  // Uses a fresh clone for each call, because a reader keeps its result and would return it again
  // for a second read. No options are set, so the reader's defaults apply.
  vorn::Image::Pointer Read(const std::string &path)
  {
    std::unique_ptr<vorn::DiffusionImageNrrdReader> reader(
        dynamic_cast<vorn::DiffusionImageNrrdReader *>(vorn::DiffusionImageNrrdReader().Clone()));
    reader->SetInput(path);
    return dynamic_cast<vorn::Image *>(reader->DoRead().at(0).GetPointer());
  }

  // Reads in binary mode, so the bytes stay as they are. The header is plain text even when
  // compressed data follows it, and can be searched in the result.
  std::string FileText(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
} // namespace

TEST(DiffusionImageNrrdReader, RoundTripThroughNrrdAndNiftiKeepsVoxelsBValuesAndDirections)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::Image::Pointer source = vorn::testing::ObliqueDwi();
  const std::vector<short> voxels = vorn::testing::Voxels(source);
  const std::vector<int> bValues = Helper::GetBValueVector(source);
  // Two unweighted volumes and two different non-zero b-values: a reader that merged the weights
  // into one b-value would be caught.
  ASSERT_EQ(bValues, (std::vector<int>{0, 0, 1000, 1000, 1000, 2000, 2000}));

  // The chain is NRRD, NIfTI, NRRD. Each file is written from the image read in the step before,
  // not from the source, so a loss at any step carries on to the end.
  vorn::IOUtil::Save(source, dir.File("a.nrrd"));
  auto a = vorn::IOUtil::Load<vorn::Image>(dir.File("a.nrrd"));
  ASSERT_TRUE(a);
  vorn::IOUtil::Save(a, dir.File("b.nii.gz"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("b.bvals")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("b.bvecs")));
  auto b = vorn::IOUtil::Load<vorn::Image>(dir.File("b.nii.gz"));
  ASSERT_TRUE(b);
  vorn::IOUtil::Save(b, dir.File("c.nrrd"));
  auto c = vorn::IOUtil::Load<vorn::Image>(dir.File("c.nrrd"));
  ASSERT_TRUE(c);

  // The bound on the directions is relative: the longest vector compared has length sqrt(2000),
  // about 44.7, which allows a difference of about 4.5e-4.
  for (const vorn::Image *image : {a.GetPointer(), b.GetPointer(), c.GetPointer()})
  {
    EXPECT_TRUE(Helper::IsDiffusionWeightedImage(image));
    EXPECT_EQ(vorn::testing::Voxels(image), voxels);
    EXPECT_EQ(Helper::GetBValueVector(image), bValues);
    // FSL files make the largest b-value the reference, so compare g * sqrt(b_ref).
    EXPECT_LT(vorn::testing::MaxDirectionDifference(BVectors(image), BVectors(source)), 1e-5 * std::sqrt(2000.0));
  }
  // The source's directions run along its voxel axes: the file holds them as
  // world directions under the identity frame and reads back as a standard
  // NRRD (no rotation on top).
  EXPECT_EQ(Helper::GetMeasurementFrame(a), vorn::testing::Identity());
  // The image read from NIfTI is left out, since FSL gradients run along the voxel axes and do
  // need the rotation.
  for (const vorn::Image *image : {a.GetPointer(), c.GetPointer()})
  {
    // Starts as true, so a lookup that writes nothing fails the check and does not pass as "not
    // rotated".
    bool rotated = true;
    image->GetPropertyList()->GetBoolProperty(Helper::APPLY_MATRIX_TO_GRADIENTS, rotated);
    EXPECT_FALSE(rotated);
  }
  // In a NRRD header ":=" marks a key/value pair and ": " a field of the format, so this finds the
  // key form only.
  EXPECT_NE(FileText(dir.File("a.nrrd")).find("measurement frame:="), std::string::npos);
}

TEST(DiffusionImageNrrdReader, AFileReadUnderAFrameIsWrittenUnderItAndOtherToolsSeeIt)
{
  vorn::testing::TemporaryDirectory dir;
  // The frame is not symmetric, so writing it transposed would show. The gradient (0.6, 0, 0.8)
  // has unit length and becomes 0.6 * (0, 1, 0) + 0.8 * (0, 0, 1) = (0, 0.6, 0.8) in the world.
  WriteText(dir.File("frame.nrrd"),
            AsciiNrrd("short",
                      2,
                      "measurement frame: (0,1,0) (-1,0,0) (0,0,1)\n"
                      "DWMRI_b-value:=1000\nDWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=0.6 0 0.8\n",
                      {1, 2}));
  vorn::Image::Pointer read = Read(dir.File("frame.nrrd"));
  vorn::IOUtil::Save(read, dir.File("again.nrrd"));
  vorn::Image::Pointer again = Read(dir.File("again.nrrd"));
  // Frame, stored gradients and world gradients are all compared. World directions alone would
  // also match if the writer had multiplied the frame in and saved the identity.
  EXPECT_EQ(Helper::GetMeasurementFrame(again), Helper::GetMeasurementFrame(read));
  EXPECT_LT((Helper::GetOriginalGradientContainer(again)->ElementAt(1) - vorn::GradientDirectionType(0.6, 0, 0.8))
                .magnitude(),
            1e-6);
  EXPECT_LT(
      vorn::testing::MaxDirectionDifference(Helper::GetGradientContainer(again), Helper::GetGradientContainer(read)),
      1e-6);

  // The format's own field too.
  auto io = itk::NrrdImageIO::New();
  io->SetFileName(dir.File("again.nrrd"));
  io->ReadImageInformation();
  std::vector<std::vector<double>> field;
  // ITK files the format's own fields under keys with the prefix "NRRD_", so the key/value copy of
  // the frame cannot satisfy this lookup.
  ASSERT_TRUE(itk::ExposeMetaData(io->GetMetaDataDictionary(), "NRRD_measurement frame", field));
  EXPECT_EQ(field, (std::vector<std::vector<double>>{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}));
}

TEST(DiffusionImageNrrdReader, GradientsAreWorldDirectionsThroughTheFrameUnlessAskedToRotate)
{
  // The frame's vectors are the columns of the matrix M taking stored to world
  // directions: (0,1,0) is where stored x goes. The image is rotated 90
  // degrees about z; the rotation enters only when the reader is asked to.
  vorn::testing::TemporaryDirectory dir;
  WriteText(dir.File("frame.nrrd"),
            AsciiNrrd("short",
                      2,
                      "measurement frame: (0,1,0) (-1,0,0) (0,0,1)\n"
                      "DWMRI_b-value:=1000\nDWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=1 0 0\n",
                      {1, 2},
                      "(0,2,0) (-2,0,0) (0,0,2)"));
  vorn::Image::Pointer standard = Read(dir.File("frame.nrrd"));
  // Stored x becomes the frame's first vector, (0, 1, 0). Had the image's rotation been added by
  // default, the result would be (-1, 0, 0), as in the second read below.
  EXPECT_LT((Helper::GetGradientContainer(standard)->ElementAt(1) - vorn::GradientDirectionType(0, 1, 0)).magnitude(),
            1e-12);

  // Built by hand because Read sets no options. The option must be set before DoRead, which does
  // the whole conversion.
  std::unique_ptr<vorn::DiffusionImageNrrdReader> reader(
      dynamic_cast<vorn::DiffusionImageNrrdReader *>(vorn::DiffusionImageNrrdReader().Clone()));
  reader->SetInput(dir.File("frame.nrrd"));
  reader->SetOptions({{vorn::DiffusionImageApplyRotationOption, us::Any(true)}});
  auto rotated = dynamic_cast<vorn::Image *>(reader->DoRead().at(0).GetPointer());
  // D * (M * x) = D * (0,1,0) = (-1,0,0).
  EXPECT_LT((Helper::GetGradientContainer(rotated)->ElementAt(1) - vorn::GradientDirectionType(-1, 0, 0)).magnitude(),
            1e-12);

  // Without a frame the gradients are in the file's space: RAS x is LPS -x.
  WriteText(dir.File("ras.nrrd"),
            AsciiNrrd("short",
                      2,
                      "DWMRI_b-value:=1000\nDWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=1 0 1\n",
                      {1, 2},
                      "(1,0,0) (0,1,0) (0,0,1)",
                      "right-anterior-superior"));
  // RAS to LPS negates x and y and keeps z, so (1, 0, 1) becomes (-1, 0, 1). Its length of sqrt(2)
  // is kept too: the vector is not normalised.
  EXPECT_LT(
      (Helper::GetGradientContainer(Read(dir.File("ras.nrrd")))->ElementAt(1) - vorn::GradientDirectionType(-1, 0, 1))
          .magnitude(),
      1e-12);
}

TEST(DiffusionImageNrrdReader, ReadsTheStandardFrameFieldAndKeepsNegatedFrames)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string keys = "DWMRI_b-value:=1000\n"
                           "DWMRI_gradient_0000:=0 0 0\n"
                           "DWMRI_gradient_0001:=1 0 0\n";
  // Only the field form of the frame is present, as other programs write it.
  WriteText(dir.File("field.nrrd"),
            AsciiNrrd("short", 2, "measurement frame: (0,-1,0) (-1,0,0) (0,0,-1)\n" + keys, {1, 2}));
  vorn::Image::Pointer image = Read(dir.File("field.nrrd"));
  vorn::MeasurementFrameType expected(0.0);
  // The first vector, (0, -1, 0), is row 0, hence the -1 at (0, 1).
  expected(0, 1) = expected(1, 0) = expected(2, 2) = -1;
  EXPECT_EQ(Helper::GetMeasurementFrame(image), expected);
  EXPECT_LT((Helper::GetGradientContainer(image)->ElementAt(1) - vorn::GradientDirectionType(0, -1, 0)).magnitude(),
            1e-12);

  // The toolkit writes the frame twice, as the format's field and as a key:
  // the field is read, and a file where the two differ is refused.
  WriteText(dir.File("both.nrrd"),
            AsciiNrrd("short",
                      2,
                      "measurement frame: (-1,0,0) (0,-1,0) (0,0,-1)\n"
                      "measurement frame:= (-1,0,0) (0,-1,0) (0,0,-1)\n" +
                          keys,
                      {1, 2}));
  // A frame of -1 on the diagonal has no positive entry but is still a real frame. It must survive
  // both this read and the save and reload below, and not be replaced by the identity.
  vorn::Image::Pointer negated = Read(dir.File("both.nrrd"));
  EXPECT_EQ(Helper::GetMeasurementFrame(negated), -vorn::testing::Identity());
  vorn::IOUtil::Save(negated, dir.File("again.nrrd"));
  EXPECT_EQ(Helper::GetMeasurementFrame(Read(dir.File("again.nrrd"))), -vorn::testing::Identity());

  WriteText(dir.File("differ.nrrd"),
            AsciiNrrd("short",
                      2,
                      "measurement frame: (0,-1,0) (-1,0,0) (0,0,-1)\n"
                      "measurement frame:= (-1,0,0) (0,-1,0) (0,0,-1)\n" +
                          keys,
                      {1, 2}));
  // Neither of the two frames may win silently, because each would give different world
  // directions. The message has to name the file and report the difference.
  const std::string differ = ThrownText([&] { Read(dir.File("differ.nrrd")); });
  EXPECT_NE(differ.find(dir.File("differ.nrrd")), std::string::npos) << differ;
  EXPECT_NE(differ.find("differ ("), std::string::npos) << differ;

  // Without a b-value the lengths of the gradients have no scale, so the file is refused and no
  // default is assumed.
  WriteText(dir.File("none.nrrd"),
            AsciiNrrd("short", 2, "DWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=1 0 0\n", {1, 2}));
  const std::string noB = ThrownText([&] { Read(dir.File("none.nrrd")); });
  EXPECT_NE(noB.find("no \"DWMRI_b-value\" key"), std::string::npos) << noB;
}

TEST(DiffusionImageNrrdReader, TenThousandAndOneVolumesKeepTheirDirections)
{
  vorn::testing::TemporaryDirectory dir;
  // Index 10000 is the first with five digits. Sorted as text, its key would fall between those of
  // 1000 and 1001 and shift the directions after it to the wrong volumes.
  const unsigned int n = 10001;
  std::string keys = "DWMRI_b-value:=1000\n";
  std::vector<double> values;
  for (unsigned int i = 0; i < n; ++i)
  {
    // The direction's angle encodes the volume: i * 1e-4 radians, from 0 to 1. Neighbours differ
    // by 1e-4, so a shift by one volume is a hundred times the tolerance used below.
    const double a = i * 1e-4;
    std::ostringstream line;
    // Seventeen significant digits carry a double through text without loss.
    line.precision(17);
    line << vorn::DiffusionImageNrrdHeader::GradientKey(i) << ":=" << std::cos(a) << " " << std::sin(a) << " 0\n";
    keys += line.str();
    // One voxel per volume, so entry i of the voxels belongs to volume i.
    values.push_back(i % 30000);
  }
  WriteText(dir.File("many.nrrd"), AsciiNrrd("short", n, keys, values));

  auto check = [&](const vorn::Image *image)
  {
    const auto *g = Helper::GetOriginalGradientContainer(image);
    ASSERT_EQ(g->Size(), n);
    const std::vector<short> voxels = vorn::testing::Voxels(image);
    // The samples lie at both ends and on either side of the steps from three to four and from
    // four to five digits, where an ordering by text would go wrong.
    for (unsigned int i : {0u, 999u, 1000u, 1001u, 9999u, 10000u})
    {
      EXPECT_EQ(voxels[i], static_cast<short>(i % 30000));
      EXPECT_NEAR(std::atan2(g->ElementAt(i)[1], g->ElementAt(i)[0]), i * 1e-4, 1e-6) << i;
    }
  };
  vorn::Image::Pointer image = Read(dir.File("many.nrrd"));
  check(image);
  // Components rounded to six decimals turn the angle by at most about 7e-7, so the same check
  // also holds for the saved file.
  vorn::IOUtil::Save(image, dir.File("many2.nrrd"));
  check(Read(dir.File("many2.nrrd")));
}

TEST(DiffusionImageNrrdReader, UnpaddedKeysReadInNumericOrderAndBadIndicesAreRefused)
{
  vorn::testing::TemporaryDirectory dir;
  std::string keys = "DWMRI_b-value:=1000\n";
  std::vector<double> values;
  for (unsigned int i = 0; i < 12; ++i)
  {
    // The x component equals the index. In text order 10 and 11 would come before 2, and the loop
    // below would find 10 at position 2.
    keys += "DWMRI_gradient_" + std::to_string(i) + ":=" + std::to_string(i) + " 0 0\n";
    values.push_back(i);
  }
  WriteText(dir.File("unpadded.nrrd"), AsciiNrrd("short", 12, keys, values));
  vorn::Image::Pointer unpadded = Read(dir.File("unpadded.nrrd"));
  const auto *g = Helper::GetOriginalGradientContainer(unpadded);
  ASSERT_EQ(g->Size(), 12u);
  for (unsigned int i = 0; i < 12; ++i)
    EXPECT_EQ(g->ElementAt(i)[0], i);

  // All headers but the last lack a b-value, yet the message asked for concerns the gradients or
  // the frame, so those errors must be reported ahead of the missing key. In the first case 0000
  // and 00 are different text but the same index, and count as a repeat.
  const struct
  {
    const char *name;
    std::string header;
    const char *message;
  } cases[] = {
      {"duplicate.nrrd", "DWMRI_gradient_0000:=1 0 0\nDWMRI_gradient_00:=1 0 0\n", "twice"},
      {"missing.nrrd", "DWMRI_gradient_0000:=1 0 0\n", "1 gradient keys for 2 volumes"},
      {"range.nrrd", "DWMRI_gradient_0000:=1 0 0\nDWMRI_gradient_0002:=1 0 0\n", "out of range"},
      {"short.nrrd", "DWMRI_gradient_0000:=1 0\nDWMRI_gradient_0001:=1 0 0\n", "fewer than three"},
      {"nan.nrrd", "DWMRI_gradient_0000:=nan 0 0\nDWMRI_gradient_0001:=1 0 0\n", "not finite"},
      {"frame.nrrd", "measurement frame:= (1,0,0) (0,1,0) (0,0)\n", "nine"},
      {"bvalue.nrrd", "DWMRI_b-value:=abc\n", "DWMRI_b-value"},
  };
  for (const auto &c : cases)
  {
    WriteText(dir.File(c.name), AsciiNrrd("short", 2, c.header, {1, 2}));
    // Stays empty if Read does not throw, so both searches below then fail. An exception of
    // another type escapes the catch and fails the test as well.
    std::string text;
    try
    {
      Read(dir.File(c.name));
    }
    catch (const itk::ImageFileReaderException &e)
    {
      text = e.GetDescription();
      EXPECT_EQ(std::string(e.GetLocation()), "Unknown");
    }
    EXPECT_NE(text.find(dir.File(c.name)), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
  }
  WriteText(dir.File("wrong.txt"), AsciiNrrd("short", 2, "", {1, 2}));
  EXPECT_NE(ThrownText([&] { Read(dir.File("wrong.txt")); }).find("wrong.txt"), std::string::npos);
  // An empty name has a message of its own, since there is no file to name.
  EXPECT_NE(ThrownText([&] { Read(""); }).find("Sorry, the filename to be read is empty!"), std::string::npos);
}

TEST(DiffusionImageNrrdReader, ValuesThatDoNotFitShortsAreScaledByOneFactorToTheFullRange)
{
  const std::string header =
      "DWMRI_b-value:=1000\nDWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=1 0 0\nDWMRI_gradient_0002:=0 1 0\n";
  struct Case
  {
    const char *name, *type;
    std::vector<double> values;
    std::vector<short> voxels;
    const char *warning;
  };
  // As for NIfTI, the factor is 32767 over the largest value, cut down to six significant digits,
  // and the products are rounded: 40000 * 0.499992 = 19999.68 becomes 20000, and 300.25 * 27.2944
  // = 8195.14 becomes 8195. One factor for the whole image keeps the ratios between volumes, up to
  // rounding, and diffusion measures rest on those ratios.
  const Case cases[] = {
      // Saturating would make 40000 and 65535 one value.
      {"u16.nrrd", "ushort", {40000, 65535, 12}, {20000, 32767, 6}, "multiplied by 0.499992 "},
      {"unit.nrrd", "float", {1, 0.25, 0.0625}, {32767, 8192, 2048}, "multiplied by 32767 "},
      {"fraction.nrrd", "float", {1200.5, 300.25, 12}, {32767, 8195, 328}, "multiplied by 27.2944 "},
      {"whole.nrrd", "float", {1200, 300, 12}, {1200, 300, 12}, ""},
  };
  vorn::testing::TemporaryDirectory dir;
  for (const Case &c : cases)
  {
    WriteText(dir.File(c.name), AsciiNrrd(c.type, 3, header, c.values));
    // Must exist before the read so that it catches the warning, and is new for each case so that
    // an earlier warning does not count.
    vorn::testing::CapturingLogBackend log;
    vorn::Image::Pointer image = Read(dir.File(c.name));
    EXPECT_EQ(vorn::testing::Voxels(image), c.voxels) << c.name;
    vorn::testing::ExpectWarning(log, *c.warning ? dir.File(c.name) + ": voxel values " + c.warning : "", c.name);
  }
}

TEST(DiffusionImageNrrdReader, ReadsOnce)
{
  vorn::testing::TemporaryDirectory dir;
  WriteText(dir.File("once.nrrd"), AsciiNrrd("short", 1, "DWMRI_b-value:=0\nDWMRI_gradient_0000:=0 0 0\n", {5}));
  std::unique_ptr<vorn::DiffusionImageNrrdReader> reader(vorn::DiffusionImageNrrdReader().Clone());
  reader->SetInput(dir.File("once.nrrd"));
  const auto first = reader->DoRead();
  // With the file gone, a second read from disk could not succeed. The same object must come back
  // from the first result.
  std::filesystem::remove(dir.File("once.nrrd"));
  EXPECT_EQ(reader->DoRead().at(0), first.at(0));
}

TEST(DiffusionImageNrrdReader, StreamedLayoutsGiveTheVoxelsAndGridOfItksNrrdIo)
{
  // Short DWIs with their volumes along the first axis are streamed by the
  // reader itself: in either byte order, attached or in a data file, raw or
  // compressed, the voxels and the grid are those ITK's NRRD IO reads.
  vorn::testing::TemporaryDirectory dir;
  const unsigned int volumes = 3, nx = 4, ny = 3, nz = 2;
  std::vector<short> values;
  // The step of 1237 runs past the range of short and wraps: i = 40 gives 32480 and i = 41 gives
  // 33717, stored as -31819. As 1237 is odd, the 72 values are all different, so a misplaced voxel
  // or volume shows.
  for (unsigned int i = 0; i < volumes * nx * ny * nz; ++i)
    values.push_back(static_cast<short>(i * 1237 - 17000));
  auto bytes = [&](bool big) {
    std::string data;
    for (short v : values)
    {
      // Going through unsigned keeps the shift free of sign extension, so both bytes come out
      // right for negative values too.
      const auto u = static_cast<unsigned short>(v);
      const char lo = static_cast<char>(u & 0xff), hi = static_cast<char>(u >> 8);
      data += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return data;
  };
  // The sizes are volumes, x, y, z, and "none" marks the volume axis as having no direction in
  // space. The three vectors give spacings of 1.5, 2 and 2.5 and turn the grid by 90 degrees about
  // z. The empty line at the end closes the header; in an attached file the voxel bytes start
  // right after it.
  auto header = [&](const std::string &kind, bool big, const std::string &dataFile) {
    return "NRRD0005\ntype: short\ndimension: 4\nspace: left-posterior-superior\nsizes: 3 4 3 2\n"
           "space directions: none (0,1.5,0) (-2,0,0) (0,0,2.5)\nkinds: " +
           kind + " domain domain space\nendian: " + (big ? "big" : "little") +
           "\nencoding: raw\nspace origin: (10,-20,30)\n" + (dataFile.empty() ? "" : "data file: " + dataFile + "\n") +
           "modality:=DWMRI\nDWMRI_b-value:=1000\nDWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=1 0 0\n"
           "DWMRI_gradient_0002:=0 0.6 0.8\n\n";
  };
  WriteText(dir.File("little.nrrd"), header("vector", false, "") + bytes(false));
  WriteText(dir.File("big.nrrd"), header("vector", true, "") + bytes(true));
  WriteText(dir.File("list.nrrd"), header("list", false, "") + bytes(false));
  WriteText(dir.File("pixels.raw"), bytes(true));
  // The data file is given by name only and must be found beside the header. Its bytes are
  // big-endian, in line with the header's endian field.
  WriteText(dir.File("detached.nhdr"), header("vector", true, "pixels.raw"));
  {
    // Compressed, as ITK writes it.
    vorn::Image::Pointer read = Read(dir.File("little.nrrd"));
    vorn::IOUtil::Save(read, dir.File("gzip.nrrd"));
    // Stops the test if the saved file is not compressed, because the gzip case below would then
    // only repeat an uncompressed one.
    ASSERT_NE(FileText(dir.File("gzip.nrrd")).find("encoding: gzip"), std::string::npos);
  }
  for (const char *name : {"little.nrrd", "big.nrrd", "list.nrrd", "detached.nhdr", "gzip.nrrd"})
  {
    SCOPED_TRACE(name);
    // ITK's reader serves as a second opinion, with the volumes as the components of each voxel.
    // Its IO is set explicitly, so the choice does not depend on the file name.
    auto peer = itk::ImageFileReader<itk::VectorImage<short, 3>>::New();
    peer->SetImageIO(itk::NrrdImageIO::New());
    peer->SetFileName(dir.File(name));
    peer->Update();
    const auto *expected = peer->GetOutput();
    vorn::Image::Pointer image = Read(dir.File(name));
    ASSERT_TRUE(image);
    EXPECT_EQ(vorn::testing::Voxels(image), values);
    // The buffer holds every component of every voxel: 4 * 3 * 2 voxels times 3 volumes, 72
    // values. Comparing with ITK's buffer as well as with the values written ensures that the
    // hand-made files mean what the test takes them to mean.
    const std::size_t n = expected->GetLargestPossibleRegion().GetNumberOfPixels() * volumes;
    EXPECT_EQ(vorn::testing::Voxels(image), std::vector<short>(expected->GetBufferPointer(), expected->GetBufferPointer() + n));
    // Converted to the same ITK type as the reference, so size, spacing, origin and direction can
    // be compared one to one.
    itk::VectorImage<short, 3>::Pointer ours;
    vorn::CastToItkImage(image.GetPointer(), ours);
    EXPECT_EQ(ours->GetLargestPossibleRegion().GetSize(), expected->GetLargestPossibleRegion().GetSize());
    EXPECT_EQ(ours->GetNumberOfComponentsPerPixel(), volumes);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(ours->GetSpacing()[i], expected->GetSpacing()[i], 1e-9);
      EXPECT_NEAR(ours->GetOrigin()[i], expected->GetOrigin()[i], 1e-9);
      for (unsigned int j = 0; j < 3; ++j)
        EXPECT_NEAR(ours->GetDirection()[i][j], expected->GetDirection()[i][j], 1e-9);
    }
  }
}
