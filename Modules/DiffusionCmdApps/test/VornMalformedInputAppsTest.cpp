// One damaged file of each kind that once crashed a program later in the
// chain, run through the apps that read it: each app fails with exit code 1,
// names the file in its message, writes nothing and is not ended by a signal.

#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <filesystem>
#include <fstream>
#include <limits>

using namespace vorn::testing;

namespace
{
  void WriteText(const std::string &path, const std::string &text)
  {
    std::ofstream(path, std::ios::binary) << text;
  }

  /** A 2x1x1 DWI in ASCII NRRD: b = 0 and six directions at b = 1000; the
   *  gradient of volume 3 is given by `gradient3`. */
  std::string DwiNrrd(const std::string &gradient3)
  {
    // The gradient is spliced in as text, so the reader parses exactly the digits given. The empty
    // line at the end closes the header.
    std::string text = "NRRD0004\ntype: short\ndimension: 4\nspace: left-posterior-superior\nsizes: 7 2 1 1\n"
                       "space directions: none (1,0,0) (0,1,0) (0,0,1)\nkinds: vector domain domain domain\n"
                       "encoding: ascii\nspace origin: (0,0,0)\nmodality:=DWMRI\nDWMRI_b-value:=1000\n"
                       "DWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=1 0 0\nDWMRI_gradient_0002:=0 1 0\n"
                       "DWMRI_gradient_0003:=" +
                       gradient3 +
                       "\nDWMRI_gradient_0004:=0.7071 0.7071 0\nDWMRI_gradient_0005:=0 0.7071 0.7071\n"
                       "DWMRI_gradient_0006:=0.7071 0 0.7071\n\n";
    // The vector axis comes first in sizes and runs fastest, so seven values in a row make one
    // voxel: i = 0 and 7 give the baseline 1000, i = 1 to 6 give 501 to 506, and i = 8 to 13 give
    // 508 to 513.
    for (int i = 0; i < 14; ++i)
      text += std::to_string(i % 7 == 0 ? 1000 : 500 + i) + "\n";
    return text;
  }

  /** A 4-D float NIfTI-1 file (2x2x2 x volumes) whose s-form element
   *  srow_y[1] is NaN. */
  void WriteNanSformNifti(const std::string &path, unsigned int volumes)
  {
    using ImageType = itk::Image<float, 4>;
    auto image = ImageType::New();
    image->SetRegions(ImageType::SizeType{{2, 2, 2, volumes}});
    image->Allocate();
    image->FillBuffer(1);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NiftiImageIO::New());
    // The scratch file keeps the .nii ending that the NIfTI writer goes by, even when the target
    // is called tensors.dti. It lies in the target's folder, so a plain rename puts it in place.
    const std::string scratch = std::filesystem::path(path).replace_filename("scratch.nii").string();
    writer->SetFileName(scratch);
    writer->Update();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Opening for reading and writing keeps the existing bytes, where writing alone would truncate
    // the file. In a NIfTI-1 header srow_y starts at byte 296, so its second 4-byte float is at
    // 296 + 4 = 300.
    std::fstream file(scratch, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(300);
    file.write(reinterpret_cast<const char *>(&nan), sizeof(nan));
    file.close();
    std::filesystem::rename(scratch, path);
  }

  // A well-formed tractogram: one line stored as 4 integers, the count 3 and the point indices 0 1
  // 2. In its case the damaged input is the reference image.
  const char *const Fib = "# vtk DataFile Version 4.2\nfibers\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n"
                          "0 0 0 0.5 0.5 0.5 1 1 1\nLINES 1 4\n3 0 1 2\n";
} // namespace

TEST(MalformedInputApps, EveryAppFailsCleanlyNamingTheFile)
{
  TemporaryDirectory dir;
  // 1e308 is finite as a double but its square overflows to infinity; 1e-320 is subnormal and its
  // square becomes zero. Both break a vector length computed from squares.
  WriteText(dir.File("huge.nrrd"), DwiNrrd("0.55 -0.08 1e308"));
  WriteText(dir.File("tiny.nrrd"), DwiNrrd("1e-320 0 0"));
  WriteNanSformNifti(dir.File("dwi.nii"), 7);
  // The gradient files share the stem of dwi.nii and hold seven columns for its seven volumes, so
  // the NaN in the header is what is left to refuse.
  WriteText(dir.File("dwi.bvals"), "0 1000 1000 1000 1000 1000 1000\n");
  WriteText(dir.File("dwi.bvecs"), "0 1 0 0 0.7071 0 0.7071\n0 0 1 0 0.7071 0.7071 0\n0 0 0 1 0 0.7071 0.7071\n");
  WriteNanSformNifti(dir.File("tensors.dti"), 6);
  WriteNanSformNifti(dir.File("reference.nii"), 1);
  WriteText(dir.File("fibers.fib"), Fib);

  struct Case
  {
    const char *app;
    std::vector<std::string> arguments;
    // The output is the path to look for afterwards, which can differ from the -o argument:
    // VornTensorReconstruction gets "out" and the file checked is out.dti.
    std::string badFile, output;
  };
  const Case cases[] = {
    {"VornTensorReconstruction", {"-i", dir.File("huge.nrrd"), "-o", dir.File("out")}, dir.File("huge.nrrd"),
     dir.File("out.dti")},
    {"VornTensorReconstruction", {"-i", dir.File("tiny.nrrd"), "-o", dir.File("out")}, dir.File("tiny.nrrd"),
     dir.File("out.dti")},
    {"VornTensorReconstruction", {"-i", dir.File("dwi.nii"), "-o", dir.File("out")}, dir.File("dwi.nii"),
     dir.File("out.dti")},
    {"VornFormatConverter", {"-i", dir.File("huge.nrrd"), "-o", dir.File("out.nii.gz")}, dir.File("huge.nrrd"),
     dir.File("out.nii.gz")},
    {"VornDiffusionIndices", {"-i", dir.File("tensors.dti"), "-o", dir.File("fa.nrrd"), "--index", "fa"},
     dir.File("tensors.dti"), dir.File("fa.nrrd")},
    {"VornTractDensity",
     {"-i", dir.File("fibers.fib"), "-o", dir.File("density.nrrd"), "--reference_image", dir.File("reference.nii")},
     dir.File("reference.nii"), dir.File("density.nrrd")},
    {"VornStreamlineTractography",
     {"-i", dir.File("tensors.dti"), "-o", dir.File("tracts.fib"), "--type", "Tensor"}, dir.File("tensors.dti"),
     dir.File("tracts.fib")},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.app) + " " + c.badFile);
    const ProgramResult result = RunProgram(BuiltProgram(c.app), c.arguments);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(c.badFile), std::string::npos) << result.out << result.err;
    // Three cases share out.dti and nothing removes it between runs, so a file left by one of them
    // also fails the cases after it.
    EXPECT_FALSE(std::filesystem::exists(c.output));
  }
}
