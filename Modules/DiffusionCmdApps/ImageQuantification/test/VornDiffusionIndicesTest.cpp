// The diffusion indices app run as a program on tensor, ODF, SH and DWI files
// written in the test.
#include "vornReconstructionAppTestFixtures.h"

#include "vornDamagedTensorFiles.h"

#include "vornNrrdTensorSlabReader.h"
#include "vornOdfImage.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace vorn::testing;

namespace
{
  // Passes the arguments on as they are and hands back exit code, standard output and standard
  // error together, so a test can check the messages as well as the status.
  ProgramResult Indices(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornDiffusionIndices"), arguments);
  }

  // The reader converts voxels to TPixel whatever the file holds, so the returned values cannot
  // show the stored type. That type comes back separately through componentType, and the tests
  // compare it on its own.
  template <class TPixel>
  std::vector<TPixel> ReadScalars(const std::string &path, itk::IOComponentEnum &componentType)
  {
    auto reader = itk::ImageFileReader<itk::Image<TPixel, 3>>::New();
    reader->SetFileName(path);
    reader->Update();
    // Asked after Update(), because the reader chooses its ImageIO only while it reads the file.
    componentType = reader->GetImageIO()->GetComponentType();
    const auto *image = reader->GetOutput();
    // Copied into a vector, since the buffer belongs to the reader's output and is gone when this
    // function returns.
    return std::vector<TPixel>(image->GetBufferPointer(),
                               image->GetBufferPointer() + image->GetLargestPossibleRegion().GetNumberOfPixels());
  }

  /** Tensors with eigenvalues (l1, l2, l2) along x. */
  const std::vector<std::pair<double, double>> Eigenvalues{{1.7e-3, 0.3e-3}, {0.7e-3, 0.7e-3}, {1.2e-3, 0.2e-3}};

  // One voxel per entry of Eigenvalues, in the same order, so the tests can compare voxel v with
  // Eigenvalues[v]. The axis (0, 0.6, 0.8) has unit length (0.36 + 0.64 = 1) and lies between y
  // and z.
  std::vector<Tensor> KnownTensors()
  {
    std::vector<Tensor> tensors;
    for (const auto &l : Eigenvalues)
      tensors.push_back(AxialTensor(Direction{0.0, 0.6, 0.8}, l.first, l.second));
    return tensors;
  }

  // Closed form for eigenvalues (l1, l2, l2), which is why the l2 terms count twice. For 1.7e-3
  // and 0.3e-3, md is 0.767e-3 and the result is sqrt(1.96 / 3.07), about 0.799; equal eigenvalues
  // give 0. Both eigenvalues zero would divide 0 by 0, so callers pass at least one that is not.
  double Fa(double l1, double l2)
  {
    const double md = (l1 + 2 * l2) / 3;
    return std::sqrt(1.5 * ((l1 - md) * (l1 - md) + 2 * (l2 - md) * (l2 - md)) / (l1 * l1 + 2 * l2 * l2));
  }

  // Counts the direct entries of the folder without descending into subfolders. The folder must
  // exist, as the iterator throws otherwise; tests that use this create it first.
  std::size_t FileCount(const std::string &folder)
  {
    return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
} // namespace

// Tensor measures come out as float in the closed form; an output without extension becomes NIfTI.
TEST(VornDiffusionIndices, TensorMeasures)
{
  TemporaryDirectory folder;
  WriteModelImage<vorn::TensorImage>(folder.File("t.dti"), KnownTensors());

  struct Case
  {
    const char *index;
    // Called with (l1, l2) of one voxel; every expectation can be written in these two because the
    // third eigenvalue equals l2.
    std::function<double(double, double)> expected;
  };
  // The middle voxel (0.7e-3 twice) is the isotropic case: fa and ca must be 0 there, while md, ad
  // and rd all equal 0.7e-3. For the first voxel, ca is 1 - 0.3 / 1.7, about 0.824.
  const std::vector<Case> cases{{"fa", Fa},
                                {"md", [](double l1, double l2) { return (l1 + 2 * l2) / 3; }},
                                {"ad", [](double l1, double) { return l1; }},
                                {"rd", [](double, double l2) { return l2; }},
                                {"ca", [](double l1, double l2) { return 1 - l2 / l1; }}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.index);
    const std::string output = folder.File(c.index);
    const ProgramResult run = Indices({"-i", folder.File("t.dti"), "-o", output, "--index", c.index});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Input is tensor image"), std::string::npos) << run.out;
    itk::IOComponentEnum type;
    const std::vector<float> values = ReadScalars<float>(output + ".nii.gz", type);
    EXPECT_EQ(type, itk::IOComponentEnum::FLOAT);
    // Fatal on a mismatch, because the loop below indexes Eigenvalues by voxel.
    ASSERT_EQ(values.size(), Eigenvalues.size());
    // The tolerance is absolute, so it is tight for fa and ca, which range up to 1, and looser in
    // proportion for the diffusivities: 5 % of the smallest, 0.2e-3.
    for (std::size_t v = 0; v < values.size(); ++v)
      EXPECT_NEAR(values[v], c.expected(Eigenvalues[v].first, Eigenvalues[v].second), 1e-5) << v;
  }
}

namespace
{
  using TensorItk = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  using ValuesItk = itk::VectorImage<float, 3>;

  /** A grid of tensors of many shapes (every seventh voxel zero, as outside
   *  a mask), on an oblique grid: as `TImage` (the tensor file's layout, or
   *  six plain values a voxel), with a measurement frame where asked. */
  template <class TImage>
  typename TImage::Pointer VariedTensors(bool frame)
  {
    auto image = TImage::New();
    image->SetRegions(typename TImage::SizeType{{100, 50, 5}}); // slabs of 2, 2 and 1 slices
    // A VectorImage learns its pixel length at run time and needs it before Allocate(); the tensor
    // pixel has its six components by type.
    if constexpr (std::is_same_v<TImage, ValuesItk>)
      image->SetNumberOfComponentsPerPixel(6);
    image->Allocate();
    // A rotation by 0.3 rad about the x axis. The matrix stays orthonormal, as an image direction
    // should be, yet is not the identity, so losing the orientation on either route would show in
    // the written header.
    typename TImage::DirectionType direction;
    direction.SetIdentity();
    direction(1, 1) = direction(2, 2) = std::cos(0.3);
    direction(1, 2) = -std::sin(0.3);
    direction(2, 1) = std::sin(0.3);
    image->SetDirection(direction);
    const double spacing[3] = {1.5, 1.75, 2.5};
    const double origin[3] = {-20.25, 11.5, 3.125};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    // Both image types keep six consecutive floats per voxel, so one loop fills either with
    // identical numbers. The comparison of the two files rests on this.
    float *values = reinterpret_cast<float *>(image->GetBufferPointer());
    const std::size_t voxels = image->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t v = 0; v < voxels; ++v)
    {
      // The periods 997 and 389 are primes that do not divide the row length or slice size, so the
      // pattern shifts from row to row and slice to slice. A slab put in the wrong place would
      // therefore change the output.
      const double a = 0.001 * static_cast<double>(v % 997), b = 0.002 * static_cast<double>(v % 389);
      const float diagonal[3] = {static_cast<float>(1.7e-3 * (0.2 + std::sin(a) * std::sin(a))),
                                 static_cast<float>(0.4e-3 * (1.0 + std::cos(b))), static_cast<float>(0.3e-3 + 1e-7 * (v % 13))};
      // At most 2e-4 in size, so the off-diagonal entries of a row add up to no more than 3e-4,
      // 4e-4 and 3e-4 for x, y and z. The diagonal is at least about 3.4e-4, 6.8e-4 and 3e-4,
      // which keeps the eigenvalues from going negative.
      const float offDiagonal = static_cast<float>(2e-4 * std::sin(a + b));
      // The upper triangle row by row: xx, xy, xz, yy, yz, zz, the component order of ITK's
      // symmetric tensors.
      const float tensor[6] = {diagonal[0], offDiagonal, 0.5f * offDiagonal, diagonal[1], -offDiagonal, diagonal[2]};
      // Voxels 0, 7, 14 and so on are all zero, 3572 of the 25000. They bring in the case where
      // measures such as fa and ca have a zero denominator, and both routes must write the same
      // value for it.
      for (unsigned int c = 0; c < 6; ++c)
        values[v * 6 + c] = v % 7 == 0 ? 0.0f : tensor[c];
    }
    // ITK's NRRD writer takes the measurement frame from this dictionary key. The three vectors
    // are orthonormal with determinant 1, so the frame is a true rotation and leaves eigenvalues
    // unchanged up to rounding.
    if (frame)
      itk::EncapsulateMetaData<std::vector<std::vector<double>>>(image->GetMetaDataDictionary(), "NRRD_measurement frame",
                                                                 {{0, 0.6, 0.8}, {1, 0, 0}, {0, 0.8, -0.6}});
    return image;
  }

  // The ImageIO is set explicitly because ITK otherwise picks one by file extension, and the .dti
  // names used here are not among the extensions of its NRRD writer.
  template <class TImage>
  void WriteNrrd(const TImage *image, const std::string &path, bool gzip)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NrrdImageIO::New());
    writer->SetFileName(path);
    writer->SetUseCompression(gzip);
    writer->Update();
  }

  // Opened in binary mode so that no byte is translated. A file that cannot be opened yields an
  // empty string rather than an error, so callers have to check the size themselves.
  std::string Bytes(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
} // namespace

// A tensor file of the tensor writer's layout is measured slab by slab as it is
// read; the same tensors as six plain values a voxel are read whole and
// measured at once. Every measure of either gives the same file, byte for byte.
TEST(VornDiffusionIndices, TensorFileMeasuredInSlabsAsTheWholeImage)
{
  TemporaryDirectory folder;
  for (const bool gzip : {false, true})
    for (const bool frame : {false, true})
    {
      const std::string variant = std::string(gzip ? "gzip" : "raw") + (frame ? "_frame" : "");
      SCOPED_TRACE(variant);
      const std::string streamed = folder.File(variant + ".dti"), whole = folder.File(variant + "_values.dti");
      WriteNrrd(VariedTensors<TensorItk>(frame).GetPointer(), streamed, gzip);
      WriteNrrd(VariedTensors<ValuesItk>(frame).GetPointer(), whole, gzip);
      // Proves that the two inputs really take different routes. If both were streamed, or
      // neither, the comparison below would check one route against itself and pass without
      // meaning.
      ASSERT_TRUE(vorn::NrrdTensorSlabReader::Streams(streamed));
      ASSERT_FALSE(vorn::NrrdTensorSlabReader::Streams(whole));
      for (const char *index : {"fa", "ra", "ad", "rd", "ca", "l2", "l3", "md"})
      {
        SCOPED_TRACE(index);
        const std::string fromSlabs = folder.File(variant + "_" + index + ".nii.gz");
        const std::string fromWhole = folder.File(variant + "_" + index + "_whole.nii.gz");
        const ProgramResult slabs = Indices({"-i", streamed, "-o", fromSlabs, "--index", index});
        const ProgramResult all = Indices({"-i", whole, "-o", fromWhole, "--index", index});
        ASSERT_EQ(slabs.exitCode, 0) << slabs.out << slabs.err;
        ASSERT_EQ(all.exitCode, 0) << all.out << all.err;
        EXPECT_NE(slabs.out.find("Input is tensor image"), std::string::npos) << slabs.out;
        const std::string written = Bytes(fromSlabs);
        // Two files that could not be read would both be empty and compare equal; the size check
        // rules that out.
        EXPECT_GT(written.size(), 1000u);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary files on a failure.
        // Equal bytes cover the header as well as the voxels.
        EXPECT_TRUE(written == Bytes(fromWhole));
      }
    }
}

// On a DWI "md" averages the per-volume log ratios and "adc" fits; both are double images.
TEST(VornDiffusionIndices, DwiDiffusivities)
{
  TemporaryDirectory folder;
  // The first volume is the baseline; the loop below relies on that by starting at 1 and dividing
  // by one less than the number of volumes.
  const std::vector<Volume> volumes = Shells({1000}, FibonacciDirections(12));
  WriteDwi(folder.File("dwi.dwi"), KnownTensors(), volumes);
  for (const char *index : {"md", "adc"})
  {
    SCOPED_TRACE(index);
    const std::string output = folder.File(std::string(index) + ".nrrd");
    const ProgramResult run = Indices({"-i", folder.File("dwi.dwi"), "-o", output, "--index", index});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Input is dMRI"), std::string::npos) << run.out;
    itk::IOComponentEnum type;
    const std::vector<double> values = ReadScalars<double>(output, type);
    EXPECT_EQ(type, itk::IOComponentEnum::DOUBLE);
    ASSERT_EQ(values.size(), Eigenvalues.size());
    for (std::size_t v = 0; v < values.size(); ++v)
    {
      // The log-average of the rounded signals the DWI holds.
      double sum = 0;
      for (std::size_t k = 1; k < volumes.size(); ++k)
      {
        // The rounding has to be repeated here. Along the axis of the first tensor the signal is
        // 1000 exp(-1.7) = 182.68, stored as 183, which gives back 1.6983e-3 instead of 1.7e-3.
        // That gap is far above the 1e-9 allowed for "md".
        const double s = std::lround(1000.0 * std::exp(-1000.0 * tensors::Quadratic(KnownTensors()[v], volumes[k].direction)));
        sum += -std::log(s / 1000.0) / 1000.0;
      }
      const double md = sum / (volumes.size() - 1);
      // The fit weighs the volumes by their signal, the log-average does not: close, not equal.
      EXPECT_NEAR(values[v], md, std::string(index) == "md" ? 1e-9 : 0.15 * md) << v;
    }
  }
}

// GFA of an SH image goes through the sampled ODF and says which convention it assumes.
TEST(VornDiffusionIndices, GfaOfShImage)
{
  TemporaryDirectory folder;
  using Coefficients = itk::Vector<float, 15>;
  // Fifteen coefficients make order 4: (4 + 1)(4 + 2) / 2 = 15.
  Coefficients isotropic(0.0f), anisotropic(0.0f);
  // Coefficient 0 belongs to the constant harmonic. With nothing else set the ODF is the same in
  // all directions, so the GFA of the first voxel must be 0.
  isotropic[0] = anisotropic[0] = 0.28209479f;
  // Index 3 lies in the order-2 band, indices 1 to 5, and makes the second ODF vary with
  // direction. Computed from the coefficients alone, its GFA would be sqrt(0.04 / 0.1196), about
  // 0.58; the bound of 0.1 below leaves ample room for the sampling.
  anisotropic[3] = 0.2f;
  WriteModelImage<vorn::ShImage>(folder.File("sh.nii.gz"), std::vector<Coefficients>{isotropic, anisotropic});
  const ProgramResult run = Indices({"-i", folder.File("sh.nii.gz"), "-o", folder.File("gfa"), "--index", "gfa"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Input is ODF image"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Assuming VORN/MRtrix style SH convention!"), std::string::npos) << run.out;
  itk::IOComponentEnum type;
  const std::vector<float> values = ReadScalars<float>(folder.File("gfa.nii.gz"), type);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0], 0.0f, 1e-4);
  EXPECT_GT(values[1], 0.1f);
}

// Six volumes in a NIfTI file: marked as symmetric matrices (the tensor NIfTI
// the toolkit writes) they are a tensor whose FA survives the round trip;
// unmarked they are read as SH coefficients of order 2, and a tensor index
// is refused in one line that says what the file is and how to go on.
TEST(VornDiffusionIndices, SixVolumeNiftiTensorsAndUnmarkedVolumes)
{
  TemporaryDirectory folder;
  WriteModelImage<vorn::TensorImage>(folder.File("t.nii.gz"), KnownTensors());
  const ProgramResult tensor = Indices({"-i", folder.File("t.nii.gz"), "-o", folder.File("fa.nrrd"), "--index", "fa"});
  ASSERT_EQ(tensor.exitCode, 0) << tensor.out << tensor.err;
  itk::IOComponentEnum type;
  const std::vector<float> fa = ReadScalars<float>(folder.File("fa.nrrd"), type);
  ASSERT_EQ(fa.size(), Eigenvalues.size());
  for (std::size_t v = 0; v < fa.size(); ++v)
    EXPECT_NEAR(fa[v], Fa(Eigenvalues[v].first, Eigenvalues[v].second), 1e-6) << v;

  using Six = itk::Vector<float, 6>;
  // Order 2 has (2 + 1)(2 + 2) / 2 = 6 coefficients, the same number as a symmetric tensor has
  // components. That coincidence is what this test is about.
  Six coefficients(0.0f);
  coefficients[0] = 0.28209479f;
  coefficients[3] = 0.1f;
  WriteModelImage<vorn::ShImage>(folder.File("six.nii.gz"), std::vector<Six>{coefficients, coefficients});
  using Fifteen = itk::Vector<float, 15>;
  // The contrast case: 15 volumes cannot be mistaken for a tensor, so its refusal must be the
  // plain one without the remark on six volumes.
  WriteModelImage<vorn::ShImage>(folder.File("sh.nii.gz"), std::vector<Fifteen>(2, Fifteen(0.1f)));
  // All runs below share this output path. The refused ones must leave it absent, so the GFA run,
  // which succeeds, has to come last.
  const std::string six = folder.File("six.nii.gz"), out = folder.File("index.nii.gz");
  // Wording shared by the refusals and the GFA warning, so a change to the app's message needs
  // only one edit here.
  const std::string note = six + " is a 4-D image of 6 volumes without NIfTI's symmetric-matrix intent: SH "
                                 "coefficients of order 2 and MRtrix3's tensors (dwi2tensor's, in the order xx, yy, zz, "
                                 "xy, xz, yz) are stored alike, so nothing in the file tells which it holds and it is "
                                 "read as SH coefficients";
  struct Case
  {
    std::string input, index, inError, notInError;
  };
  // The "ra" case expects no tensor2metric command and only the advice to fit tensors, while "fa"
  // and "l2" each expect the command for that index.
  const std::vector<Case> cases{
    {six, "fa",
     note + ", which have no index fa (--index gfa). For dwi2tensor's tensor, MRtrix3 computes the index: "
            "tensor2metric " + six + " -fa " + out + "; or fit the tensors from the DWI with VornTensorReconstruction",
     ""},
    {six, "l2", "tensor2metric " + six + " -num 2 -value " + out + ";", ""},
    {six, "ra", note + ", which have no index ra (--index gfa). For dwi2tensor's tensor, fit the tensors", "tensor2metric"},
    {folder.File("sh.nii.gz"), "fa", folder.File("sh.nii.gz") + " is an SH image: it has no index fa (--index gfa)",
     "6 volumes"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.input + " " + c.index);
    const ProgramResult run = Indices({"-i", c.input, "-o", out, "--index", c.index});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
    // An empty notInError means there is nothing to exclude. Without this test the check would
    // fail, because find("") matches at position 0.
    if (!c.notInError.empty())
    {
      EXPECT_EQ(run.err.find(c.notInError), std::string::npos) << run.err;
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Their GFA is computed as of SH coefficients, with a warning.
  const ProgramResult gfa = Indices({"-i", six, "-o", out, "--index", "gfa"});
  EXPECT_EQ(gfa.exitCode, 0) << gfa.out << gfa.err;
  // The warning is expected on standard output and the run still succeeds, unlike the refusals,
  // which use standard error and exit 1.
  EXPECT_NE(gfa.out.find("WARNING: " + note + "; its GFA is that of SH coefficients of order 2, which says nothing of a "
                                              "tensor (for dwi2tensor's: tensor2metric " + six + " -fa <output>)"),
            std::string::npos)
    << gfa.out;
}

// Indices the input kind does not offer, and inputs of no known kind: exit 1 and no file.
TEST(VornDiffusionIndices, RefusalsWriteNothing)
{
  TemporaryDirectory folder;
  WriteModelImage<vorn::TensorImage>(folder.File("t.dti"), KnownTensors());
  WriteModelImage<vorn::OdfImage>(folder.File("o.odf"), std::vector<itk::Vector<float, 252>>(2, itk::Vector<float, 252>(1.0f)));
  WriteDwi(folder.File("dwi.dwi"), KnownTensors(), Shells({1000}, FibonacciDirections(6)));
  WriteModelImage<vorn::Image>(folder.File("scalar.nrrd"), std::vector<float>{1.0f, 2.0f});
  std::vector<Volume> noBaseline = Shells({1000}, FibonacciDirections(6));
  // Drops the baseline and leaves just the weighted volumes, for the case that expects the
  // missing-volume message.
  noBaseline.erase(noBaseline.begin());
  WriteDwi(folder.File("nob0.dwi"), KnownTensors(), noBaseline);
  // The tractogram readers load for a file no image reader takes.
  std::ofstream(folder.File("fibers.fib")) << "# vtk DataFile Version 4.2\nfibers\nASCII\nDATASET POLYDATA\n"
                                              "POINTS 3 float\n0 0 0 0.5 0.5 0.5 1 1 1\nLINES 1 4\n3 0 1 2\n";
  // Outputs get a folder of their own, apart from the inputs, so a refused run can be checked by
  // counting zero entries whatever extension the app would have added.
  const std::string out = folder.File("out");
  std::filesystem::create_directory(out);

  const std::string names = "choose one of fa, gfa, ra, ad, rd, ca, l2, l3, md, adc";
  struct Case
  {
    const char *input;
    const char *index;
    std::string inError; // in the one line on standard error
  };
  // "FA" against "fa" shows that index names are case sensitive. The "FA" case on the ODF expects
  // the unknown-name message, not the one about what an ODF offers. For the missing file just its
  // name is required in the message.
  const std::vector<Case> cases{
    {"t.dti", "FA", "Unknown index \"FA\" (--index): " + names},
    {"t.dti", "gfa", folder.File("t.dti") + " is a tensor image: it has no index gfa (--index fa, ra, ad, rd, ca, l2, l3 or md)"},
    {"t.dti", "adc", folder.File("t.dti") + " is a tensor image: it has no index adc"},
    {"o.odf", "fa", folder.File("o.odf") + " is an ODF image: it has no index fa (--index gfa)"},
    {"o.odf", "FA", "Unknown index \"FA\""},
    {"dwi.dwi", "fa", folder.File("dwi.dwi") + " is a DWI: it has no index fa (--index adc or md)"},
    {"scalar.nrrd", "fa", folder.File("scalar.nrrd") + " is no ODF, SH, tensor or DWI image"},
    {"fibers.fib", "fa", folder.File("fibers.fib") + " is no ODF, SH, tensor or DWI image"},
    {"nob0.dwi", "md", folder.File("nob0.dwi") + ": Unweighted (b=0 s/mm²) image volume missing!"},
    {"missing.dwi", "md", "missing.dwi"}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.input) + " " + c.index);
    const ProgramResult run = Indices({"-i", folder.File(c.input), "-o", out + "/index", "--index", c.index});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(FileCount(out), 0u);
  }
}

// Damaged tensor files of the streamed layout through the index app (its slab
// route) and the format converter (the tensor reader's route): both refuse
// each in the same one line, exit 1, and write nothing.
TEST(VornDiffusionIndices, DamagedTensorFilesAreRefusedAsTheConverterRefusesThem)
{
  TemporaryDirectory folder;
  const std::string out = folder.File("out");
  std::filesystem::create_directory(out);
  for (const bool gzip : {false, true})
  {
    TensorNrrd good;
    good.gzip = gzip;
    good.Write(folder.File("good.dti"));
    // The undamaged file has to pass first; otherwise a fixture that is unreadable for some other
    // reason would make every refusal below look right.
    const ProgramResult accepted = Indices({"-i", folder.File("good.dti"), "-o", out + "/fa.nrrd", "--index", "fa"});
    ASSERT_EQ(accepted.exitCode, 0) << accepted.out << accepted.err;
    // Removed so that the folder is empty again and the zero count after each damaged file holds.
    std::filesystem::remove(out + "/fa.nrrd");
    for (const auto &c : DamagedTensorFiles(gzip))
    {
      SCOPED_TRACE(c.name);
      const std::string in = folder.File(c.name);
      c.file.Write(in);
      const ProgramResult indices = Indices({"-i", in, "-o", out + "/fa.nrrd", "--index", "fa"});
      const ProgramResult converter =
        RunProgram(BuiltProgram("VornFormatConverter"), {"-i", in, "-o", out + "/tensors.nii.gz"});
      EXPECT_EQ(indices.exitCode, 1) << indices.out << indices.err;
      EXPECT_EQ(converter.exitCode, 1) << converter.out << converter.err;
      // rfind with position 0 matches only at the very start, so this asks that the message begin
      // with these words.
      EXPECT_EQ(indices.err.rfind("Cannot read \"" + in + "\"", 0), 0u) << indices.err;
      EXPECT_NE(indices.err.find(c.reason), std::string::npos) << indices.err;
      EXPECT_EQ(std::count(indices.err.begin(), indices.err.end(), '\n'), 1) << indices.err;
      // Both programs get the same input path, so the whole text can be compared. It must
      // therefore contain neither the program's name nor the output path, which differ.
      EXPECT_EQ(indices.err, converter.err);
      // Both programs write into this folder, so a single count covers the two of them.
      EXPECT_EQ(FileCount(out), 0u);
    }
  }
}
