// The global tractography app run as a program on inputs written in the test.
#include "../../Reconstruction/test/vornReconstructionAppTestFixtures.h"

#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornShImage.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTrackingPhantoms.h"

#include <itkImageFileWriter.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vorn::testing;

namespace
{
  // ITK's writer picks the file format from the extension, and a suffix such as .dti, .odf or
  // .peak would not select NRRD. The image is therefore written with .nrrd appended and then
  // renamed: tensor.dti exists briefly as tensor.dti.nrrd. A .nrrd file holds header and data
  // together, so one rename moves the whole image.
  template <typename TImage>
  void WriteNrrd(TImage *image, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path + ".nrrd");
    writer->Update();
    std::filesystem::rename(path + ".nrrd", path);
  }

  /** The straight tube phantom as tensor, ODF, SH (a lobe along x in every
   *  voxel) and peak images, its mask and a short run's parameters. */
  struct Inputs
  {
    // The members are initialised in the order they are declared: the paths below call folder.File
    // and the mask needs the phantom, so both must stay above their users.
    TemporaryDirectory folder;
    const Phantom phantom = StraightPhantom();
    // Kept in memory as well as written to maskFile, so that a test can look up streamline points
    // in the same mask the program was given.
    FloatImage::Pointer mask = MakeTubeMask(phantom);
    std::string tensor = folder.File("tensor.dti");
    std::string odf = folder.File("odf.odf");
    std::string sh = folder.File("sh.nii.gz");
    std::string peaks = folder.File("peaks.peak");
    std::string dwi = folder.File("dwi.dwi");
    std::string maskFile = folder.File("mask.nrrd");
    std::string parameters = folder.File("run.gtp");

    Inputs()
    {
      WriteNrrd(MakeTensorImages(phantom).front().GetPointer(), tensor);
      WriteNrrd(MakeOdfImage(phantom).GetPointer(), odf);
      WriteNrrd(MakePeakImage(phantom).GetPointer(), peaks);
      auto maskWriter = itk::ImageFileWriter<FloatImage>::New();
      maskWriter->SetInput(mask);
      maskWriter->SetFileName(maskFile);
      maskWriter->Update();

      // Order 2: Y00 and the real Y22 term (x^2 - y^2) favour x.
      using ShItk = itk::Image<itk::Vector<float, 6>, 3>;
      // A symmetric SH series of order 2 has 1 + 5 = 6 coefficients per voxel, hence the vector
      // length.
      auto coefficients = MakeImage<ShItk>(phantom);
      itk::Vector<float, 6> c(0.0f);
      c[0] = 0.28f;
      c[5] = 0.25f;
      // The same lobe fills the whole grid, outside the tube too. For the SH input the image gives
      // no hint of the tube, so the mask alone can keep the streamlines in it.
      coefficients->FillBuffer(c);
      vorn::ShImage::Pointer shImage = vorn::ShImage::New();
      // The cast takes a pointer to the base image type, so target is a second smart pointer on
      // the same ShImage. The save goes through shImage and thus relies on the cast filling that
      // object rather than putting a new one into target.
      vorn::Image::Pointer target = shImage.GetPointer();
      vorn::CastToVornImage(coefficients.GetPointer(), target);
      vorn::IOUtil::Save(shImage, sh, false);

      // A valid diffusion file that, like the peak image, serves only as an input to be refused.
      WriteDwi(dwi, {AxialTensor(Direction(1.0), 1.7e-3, 0.3e-3)}, Shells({1000}, FibonacciDirections(12)));

      // The stream is a temporary, closed at the end of this statement, so the file is complete
      // before any program run opens it.
      std::ofstream(parameters) << "<global_tracking_parameter_file>\n"
                                   "  <parameter_set iterations=\"300000\" particle_length=\"0\" particle_width=\"0\" "
                                   "particle_weight=\"0.001\" temp_start=\"0.1\" temp_end=\"0.001\" inexbalance=\"0\" "
                                   "fiber_length=\"5\" curvature_threshold=\"45\"/>\n"
                                   "</global_tracking_parameter_file>\n";
    }

    // Names a path without creating anything there. The tests depend on that: missing.gtp has to
    // be absent, and an output's absence is how a refusal is checked.
    std::string Out(const std::string &name) const { return folder.File(name); }
  };

  // All four arguments are strings, so a swapped pair still compiles; keep the order input,
  // output, parameters, mask.
  ProgramResult Gibbs(const std::string &input,
                      const std::string &output,
                      const std::string &parameters,
                      const std::string &mask)
  {
    return RunProgram(BuiltProgram("VornGlobalTractography"),
                      {"-i", input, "-o", output, "--parameters", parameters, "--mask", mask});
  }

  /** The last line the program printed. */
  std::string LastLine(const std::string &text)
  {
    // Trailing newlines go first, otherwise the last line would be the empty one after them.
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
      trimmed.pop_back();
    // Without a newline find_last_of gives npos, and npos + 1 wraps to 0, so a single line comes
    // back whole. "a\nb\n\n" gives "b", and an empty text stays empty.
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
  }
} // namespace

TEST(VornGlobalTractography, TracksTensorOdfAndShInputsInsideTheMask)
{
  Inputs in;
  for (const std::string &input : {in.tensor, in.odf, in.sh})
  {
    // stem() drops one extension: tensor.dti becomes tensor.fib, while sh.nii.gz becomes
    // sh.nii.fib. The three outputs have distinct names.
    const std::string out = in.Out(std::filesystem::path(input).stem().string() + ".fib");
    const ProgramResult run = Gibbs(input, out, in.parameters, in.maskFile);
    ASSERT_EQ(run.exitCode, 0) << input << "\n" << run.out << run.err;
    vorn::FiberBundle::Pointer bundle = vorn::IOUtil::Load<vorn::FiberBundle>(out);
    ASSERT_TRUE(bundle.IsNotNull()) << input;
    vtkPolyData *fibers = bundle->GetFiberPolyData();
    EXPECT_GT(fibers->GetNumberOfLines(), 0) << input;
    // Checks every point of every streamline, not just the ends, so a streamline that leaves the
    // mask and returns fails as well.
    for (vtkIdType k = 0; k < fibers->GetNumberOfPoints(); ++k)
    {
      const double *p = fibers->GetPoint(k);
      itk::Point<double, 3> point;
      point[0] = p[0];
      point[1] = p[1];
      point[2] = p[2];
      itk::Index<3> index;
      // Fills index with the voxel nearest to the point and returns false outside the image. It
      // has to be an ASSERT, because GetPixel does no bounds check and would read beyond the
      // buffer.
      ASSERT_TRUE(in.mask->TransformPhysicalPointToIndex(point, index)) << input;
      ASSERT_GT(in.mask->GetPixel(index), 0.5f) << input;
    }
    if (input == in.sh)
    {
      EXPECT_NE(run.out.find("Assuming Vorn/MRtrix style SH convention!"), std::string::npos);
    }
  }
}

TEST(VornGlobalTractography, RefusedInputsWriteNothing)
{
  Inputs in;
  // The root element is opened and never closed, which makes the file malformed XML rather than a
  // file with missing values.
  std::ofstream(in.Out("broken.gtp")) << "<global_tracking_parameter_file>";
  // Each case spoils one argument and keeps the others valid, so the reason found must come from
  // that argument. The last case passes the readable parameter file as mask: the file exists but
  // holds no image.
  const struct
  {
    const char *what;
    std::string input, parameters, mask, reason;
  } cases[] = {
    {"peak image", in.peaks, in.parameters, in.maskFile, "is no tensor, ODF or SH image"},
    {"DWI", in.dwi, in.parameters, in.maskFile, "is no tensor, ODF or SH image"},
    {"unreadable .gtp", in.odf, in.Out("broken.gtp"), in.maskFile,
     "Cannot read \"" + in.Out("broken.gtp") + "\": it is no well-formed XML"},
    {"missing .gtp", in.odf, in.Out("missing.gtp"), in.maskFile,
     "Cannot read \"" + in.Out("missing.gtp") + "\": it cannot be opened: No such file or directory"},
    {"missing mask", in.odf, in.parameters, in.Out("missing.nrrd"), "missing.nrrd"},
    {"mask that is no image", in.odf, in.parameters, in.parameters, "could not be loaded as an image"},
  };
  for (const auto &c : cases)
  {
    // All cases share this output path, so a file written by one case would also fail the cases
    // after it.
    const std::string out = in.Out("out.fib");
    const ProgramResult run = Gibbs(c.input, out, c.parameters, c.mask);
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.out;
    // Standard error is appended to standard output, so the message may be on either stream, but
    // it must be in the very last line: nothing may be printed after it.
    EXPECT_NE(LastLine(run.out + run.err).find(c.reason), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
  }
}

// Every damage class of a parameter file is refused before the run, in one
// line on standard error naming the file, the element and the reason.
TEST(VornGlobalTractography, DamagedParameterFilesAreRefusedInOneLine)
{
  Inputs in;
  // The intact attributes, from which each case but the last two changes one. The mismatched
  // closing tag case uses them as they are, and the case without a parameter set does not use
  // them.
  const std::string good = "iterations=\"3000\" particle_length=\"0\" particle_width=\"0\" particle_weight=\"0.001\" "
                           "temp_start=\"0.1\" temp_end=\"0.001\" inexbalance=\"0\" fiber_length=\"5\" "
                           "curvature_threshold=\"45\"";
  // Replaces the first match in a copy of good. The searched text has to occur, since replace
  // throws std::out_of_range on npos, and has to be unambiguous: "0.001" appears first as
  // particle_weight, so the temperature case searches for "0.001" followed by inex, which hits
  // temp_end.
  const auto replaced = [&good](const std::string &from, const std::string &to) {
    std::string set = good;
    return set.replace(set.find(from), from.size(), to);
  };
  // The closing tag is a parameter so that one case can break the XML while its attributes stay
  // valid.
  const auto file = [](const std::string &attributes, const std::string &close = "</global_tracking_parameter_file>") {
    return "<global_tracking_parameter_file>\n  <parameter_set " + attributes + "/>\n" + close + "\n";
  };
  const char *const iterations = "element \"parameter_set\" attribute \"iterations\"";
  const struct
  {
    std::string what, text, reason;
  } cases[] = {
    {"more iterations than a run counts", file(replaced("\"3000\"", "\"99999999999999999999\"")),
     std::string(iterations) + " = \"99999999999999999999\" is more steps than a run can count"},
    {"1e308 iterations", file(replaced("\"3000\"", "\"1e308\"")), "is more steps than a run can count"},
    {"nan iterations", file(replaced("\"3000\"", "\"nan\"")), std::string(iterations) + " = \"nan\" is no finite number"},
    {"-inf iterations", file(replaced("\"3000\"", "\"-inf\"")), "is no finite number"},
    {"negative iterations", file(replaced("\"3000\"", "\"-5\"")), " = \"-5\" is less than 0"},
    {"text for a number", file(replaced("\"0.1\"", "\"abc\"")),
     "element \"parameter_set\" attribute \"temp_start\" = \"abc\" is no number"},
    {"a number and text", file(replaced("\"45\"", "\"45 degrees\"")), "attribute \"curvature_threshold\" = \"45 degrees\" is no number"},
    {"a negative particle length", file(replaced("particle_length=\"0\"", "particle_length=\"-1\"")),
     "attribute \"particle_length\" = \"-1\" is less than 0"},
    {"a temperature of 0", file(replaced("\"0.001\" inex", "\"0\" inex")), "attribute \"temp_end\" = \"0\" is no temperature above 0"},
    {"a missing attribute", file(replaced("temp_end=\"0.001\"", "")), "attribute \"temp_end\" is missing"},
    {"no parameter set", "<global_tracking_parameter_file/>\n", "holds no element \"parameter_set\""},
    {"a mismatched closing tag", file(good, "</global_tracking>"), "it is no well-formed XML"},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string parameters = in.Out("damaged.gtp"), out = in.Out("out.fib");
    // Opening the stream truncates the file, so each case replaces the text of the one before.
    std::ofstream(parameters) << c.text;
    const ProgramResult run = Gibbs(in.odf, out, parameters, in.maskFile);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    std::string err = run.err;
    // The newline that ends the message is allowed; after this loop any newline left means a
    // second line.
    while (!err.empty() && err.back() == '\n')
      err.pop_back();
    EXPECT_EQ(err.find('\n'), std::string::npos) << "more than one line:\n" << run.err;
    // rfind with position 0 tries the start of the string only, so this tests that the line begins
    // with the prefix.
    EXPECT_EQ(err.rfind("Cannot read \"" + parameters + "\": ", 0), 0u) << run.err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// VORN_GLOBAL_TRACKING_SEED fixes the annealing's random choices: two runs
// write the same tractogram; a value that is no seed is refused before the run.
TEST(VornGlobalTractography, AFixedSeedRepeatsTheRunAndAnotherValueIsRefused)
{
  Inputs in;
  struct SeedSetting
  {
    // Sets the variable in the test's own process, from where the started program has to inherit
    // it. The destructor removes it even when a failed ASSERT returns early, so later tests in
    // this process run without a fixed seed.
    explicit SeedSetting(const char *value) { setenv("VORN_GLOBAL_TRACKING_SEED", value, 1); }
    ~SeedSetting() { unsetenv("VORN_GLOBAL_TRACKING_SEED"); }
  };
  // A file that cannot be opened gives an empty string, not an error.
  const auto bytes = [](const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  {
    SeedSetting seed("7");
    const ProgramResult first = Gibbs(in.sh, in.Out("first.trk"), in.parameters, in.maskFile);
    const ProgramResult second = Gibbs(in.sh, in.Out("second.trk"), in.parameters, in.maskFile);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_NE(first.out.find("Random seed: 7"), std::string::npos) << first.out;
    // Guards the comparison below: two missing or nearly empty files would compare equal too.
    EXPECT_GT(bytes(in.Out("first.trk")).size(), 1000u);
    EXPECT_EQ(bytes(in.Out("first.trk")), bytes(in.Out("second.trk")));
  }
  // One value below the range, one with trailing text, one that is 2147483647 + 1, and one with a
  // leading blank, which the C number parsers would skip without complaint.
  for (const char *value : {"-1", "7x", "2147483648", " 7"})
  {
    SeedSetting seed(value);
    const ProgramResult run = Gibbs(in.sh, in.Out("refused.trk"), in.parameters, in.maskFile);
    EXPECT_EQ(run.exitCode, 1) << value << "\n" << run.out << run.err;
    // Compares the whole line, so the refused value must be quoted exactly as it was set, blank
    // included.
    EXPECT_EQ(LastLine(run.out + run.err), std::string("VORN_GLOBAL_TRACKING_SEED is \"") + value +
                                             "\": the global tracking's random seed is a whole number from 0 to "
                                             "2147483647.")
      << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(in.Out("refused.trk"))) << value;
  }
}
