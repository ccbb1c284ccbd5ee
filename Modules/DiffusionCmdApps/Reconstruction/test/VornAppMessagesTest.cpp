// What a user reads when an app fails: one line on standard error that names
// the file and the reason, without exception classes, addresses, source files
// or line numbers.

#include "vornReconstructionAppTestFixtures.h"

#include "vornAppFailure.h"
#include "vornException.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

using namespace vorn::testing;

namespace
{
  // One voxel is enough, since the runs below are judged by their messages and not by fitted
  // values.
  std::vector<Tensor> OneTensor() { return {AxialTensor(Direction(1.0, 0.0, 0.0), 1.7e-3, 0.3e-3)}; }

  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // program reads the file.
  void WriteTextFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
} // namespace

TEST(AppMessages, FailureTextIsTheReasonOnly)
{
  // Source file, line and location travel as separate fields, while the description itself carries
  // the "ITK ERROR" mark, a class name and an address. None of these may reach the user.
  itk::ExceptionObject itkFailure("/build/itkDiffusionTensor3DReconstructionImageFilter.hxx", 171,
                                  "ITK ERROR: DiffusionTensor3DReconstructionImageFilter(0x55d0c0a3e7f0): Number of "
                                  "baseline images is null",
                                  "GenerateData");
  EXPECT_EQ(vorn::FailureText(itkFailure), "Number of baseline images is null");
  // Only the class name before an address is its mark, not the words before it.
  EXPECT_EQ(vorn::FailureText(std::runtime_error("its VTK XML poly data cannot be read: Algorithm "
                                                 "vtkXMLPolyDataReader (0x55d0c0a3e7f0) failed")),
            "its VTK XML poly data cannot be read: Algorithm failed");
  // Template arguments hold spaces, a comma and nested brackets, yet they go as one name together
  // with the address and its colon. The plain word "Reader" before them stays.
  EXPECT_EQ(vorn::FailureText(std::runtime_error("Reader ImageFileReader<itk::Image<short, 3>> (0x1f): no file")),
            "Reader no file");

  // The macro builds the exception and throws it at once, so the text has to be taken in a
  // handler.
  const auto thrown = [] {
    try
    {
      // The line break and the two blanks after it must come out as a single blank, or the report
      // would take two lines.
      vornThrow() << "Cannot read \"dwi.nii.gz\":\n  the image data ends in volume 3";
    }
    catch (const vorn::Exception &e)
    {
      return vorn::FailureText(e);
    }
    // Reached only when nothing was thrown; the empty text then fails the comparison below.
    return std::string();
  }();
  EXPECT_EQ(thrown, "Cannot read \"dwi.nii.gz\": the image data ends in volume 3");
  // An empty reason still gives a sentence, so the user does not face a blank line.
  EXPECT_EQ(vorn::FailureText(std::runtime_error("")), "The run failed without a reason given");
}

TEST(AppMessages, EachFailureIsOneLineNamingTheFileAndTheReason)
{
  TemporaryDirectory folder;
  const std::string dwi = folder.File("dwi.nii.gz");
  WriteDwi(dwi, OneTensor(), Shells({1000}, FibonacciDirections(6)));
  const std::string stem = folder.File("dwi");
  // The copies below need the gradient files beside the image under the same stem, so the test
  // stops here without them.
  ASSERT_TRUE(std::filesystem::exists(stem + ".bvals"));

  // The same DWI without gradient files, with a b-value too many, and cut short.
  const std::string bare = folder.File("nograd.nii.gz");
  // Only the image is copied, so no gradient files exist under the new stem.
  std::filesystem::copy_file(dwi, bare);
  const std::string extra = folder.File("extra.nii.gz");
  std::filesystem::copy_file(dwi, extra);
  std::filesystem::copy_file(stem + ".bvecs", folder.File("extra.bvecs"));
  {
    std::ifstream in(stem + ".bvals");
    std::string bvals((std::istreambuf_iterator<char>(in)), {});
    // Trailing blanks and line ends go first, so that the added value joins the same row: 7 values
    // become 8.
    bvals.erase(bvals.find_last_not_of(" \n") + 1);
    WriteTextFile(folder.File("extra.bvals"), bvals + " 1000\n");
  }
  const std::string cut = folder.File("cut.nii.gz");
  std::filesystem::copy_file(dwi, cut);
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  // The gradient files are copied whole, which leaves the image as the only cause of failure.
  std::filesystem::copy_file(stem + ".bvals", folder.File("cut.bvals"));
  std::filesystem::copy_file(stem + ".bvecs", folder.File("cut.bvecs"));

  const std::string tensors = folder.File("tensors.dti");
  // This run supplies the input of the index cases and shows that the undamaged DWI is accepted.
  ASSERT_EQ(RunProgram(BuiltProgram("VornTensorReconstruction"), {"-i", dwi, "-o", tensors}).exitCode, 0);

  struct Case
  {
    const char *what;
    const char *app;
    std::vector<std::string> arguments;
    std::vector<std::string> named; // each in the line
  };
  // The first three cases spoil the input, the last three the request. "gfa" is a known index, so
  // its refusal must list just what a tensor image offers.
  const Case cases[] = {
    {"no gradient files", "VornTensorReconstruction", {"-i", bare, "-o", folder.File("t.dti")},
     {bare + " is not a DWI", folder.File("nograd.bval"), folder.File("nograd.bvecs")}},
    {"a b-value too many", "VornTensorReconstruction", {"-i", extra, "-o", folder.File("t.dti")},
     {"bvals file " + folder.File("extra.bvals"), "8 b-values for 7 volumes"}},
    {"a truncated image", "VornTensorReconstruction", {"-i", cut, "-o", folder.File("t.dti")}, {cut}},
    {"an unknown index", "VornDiffusionIndices", {"-i", tensors, "-o", folder.File("x.nii.gz"), "--index", "fractional"},
     {"fractional", "fa, gfa, ra, ad, rd, ca, l2, l3, md, adc"}},
    {"an index the input has not", "VornDiffusionIndices", {"-i", tensors, "-o", folder.File("x.nii.gz"), "--index", "gfa"},
     {tensors + " is a tensor image", "fa, ra, ad, rd, ca, l2, l3 or md"}},
    {"an output extension no writer takes", "VornDiffusionIndices",
     {"-i", tensors, "-o", folder.File("fa.xyz"), "--index", "fa"}, {"Cannot write " + folder.File("fa.xyz")}},
  };
  // Counted after the last input is written; a run that leaves an extra file raises the number.
  const auto before = std::distance(std::filesystem::directory_iterator(folder.Path()), {});
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    const ProgramResult run = RunProgram(BuiltProgram(c.app), c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // Exactly one line end: zero would mean an unfinished line, two a longer report.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    for (const std::string &text : c.named)
      EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    for (const char *internal : {"ITK ERROR", "ExceptionObject", ".cpp", ".hxx", "Line:", ".vorn-write"})
      EXPECT_EQ(run.err.find(internal), std::string::npos) << internal << "\n" << run.err;
    EXPECT_FALSE(std::regex_search(run.err, std::regex(R"(\(0x[0-9a-fA-F]+\))"))) << run.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), before) << "a file was left";
  }
}
