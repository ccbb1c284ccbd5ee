#include "vornDamagedTensorFiles.h"
#include "vornImage.h"
#include "vornIOUtil.h"
#include "vornModelFileTestFixtures.h"
#include "vornModelImageTestFixtures.h"
#include "vornNiftiHeader.h"
#include "vornNrrdTensorImageReader.h"
#include "vornNrrdTensorImageWriter.h"
#include "vornNrrdTensorSlabReader.h"
#include "vornTensorFileLayout.h"
#include "vornTensorImage.h"
#include "vornTestObliqueGeometry.h"
#include "vornTestTemporaryDirectory.h"

#include <itkByteSwapper.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkMetaDataObject.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
  namespace files = vorn::testing::files;
  using TensorItk = itk::Image<itk::DiffusionTensor3D<float>, 3>;

  TensorItk::Pointer ReadTensors(const std::string &path)
  {
    vorn::NrrdTensorImageReader reader;
    std::unique_ptr<vorn::NrrdTensorImageReader> clone(reader.Clone());
    clone->SetInput(path);
    const auto data = clone->Read();
    EXPECT_EQ(data.size(), 1u);
    auto *image = dynamic_cast<vorn::TensorImage *>(data.at(0).GetPointer());
    EXPECT_NE(image, nullptr);
    TensorItk::Pointer tensors;
    vorn::CastToItkImage(image, tensors);
    return tensors;
  }

  std::array<float, 6> At(const TensorItk *tensors, const itk::Index<3> &i)
  {
    const auto &t = tensors->GetPixel(i);
    return {t[0], t[1], t[2], t[3], t[4], t[5]};
  }

  std::string ReadError(const std::string &path)
  {
    try
    {
      ReadTensors(path);
    }
    catch (const itk::ImageFileReaderException &e)
    {
      return e.GetDescription();
    }
    return "no exception";
  }

  /** Why the toolkit IO refuses the file, as the apps meet it. */
  std::string LoadError(const std::string &path)
  {
    try
    {
      vorn::IOUtil::Load(path);
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "no exception";
  }

  /** The value of component c of voxel i in the fixtures. */
  float V(const itk::Index<3> &i, unsigned int c) { return 1000.0f * c + 100.0f * i[2] + 10.0f * i[1] + i[0] + 0.5f; }

  const itk::Index<3> probe{{1, 2, 1}};

  /** Sets intent_code and intent_p1 of the plain NIfTI-1 file at path, written
   *  in this machine's byte order. */
  void PatchNifti(const std::string &path, std::int16_t intent, float order)
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(56);
    file.write(reinterpret_cast<const char *>(&order), 4);
    file.seekp(68);
    file.write(reinterpret_cast<const char *>(&intent), 2);
    ASSERT_TRUE(static_cast<bool>(file.flush()));
  }

  /** Tensors of the values V on a grid of `size`, spacing (1.5, 2, 0.5). */
  TensorItk::Pointer FixtureTensors(const TensorItk::SizeType &size)
  {
    auto tensors = TensorItk::New();
    tensors->SetRegions(TensorItk::RegionType(size));
    const double spacing[3] = {1.5, 2.0, 0.5}, origin[3] = {-3.0, 7.0, 11.0};
    tensors->SetSpacing(spacing);
    tensors->SetOrigin(origin);
    tensors->Allocate();
    for (itk::ImageRegionIteratorWithIndex<TensorItk> it(tensors, tensors->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
      for (unsigned int c = 0; c < 6; ++c)
        it.Value()[c] = V(it.GetIndex(), c);
    return tensors;
  }
} // namespace

TEST(NrrdTensorImageReader, SavedTensorImageReadsBackWithItsGeometry)
{
  vorn::testing::TemporaryDirectory dir;
  TensorItk::Pointer itkTensors = FixtureTensors({{2, 3, 2}});
  auto image = vorn::testing::models::ModelFrom<vorn::TensorImage>(itkTensors.GetPointer());

  const std::string path = dir.File("t.dti");
  vorn::IOUtil::Save(image, path);
  // An independent read: six components in the tensor order.
  auto plain = files::Read<itk::VectorImage<float, 3>>(path, itk::NrrdImageIO::New());
  ASSERT_EQ(plain->GetNumberOfComponentsPerPixel(), 6u);
  for (unsigned int c = 0; c < 6; ++c)
    EXPECT_EQ(plain->GetPixel(probe)[c], V(probe, c));
  // The file says that its tensors are in the space frame.
  std::vector<std::vector<double>> frame;
  ASSERT_TRUE(itk::ExposeMetaData(plain->GetMetaDataDictionary(), "NRRD_measurement frame", frame));
  EXPECT_EQ(frame, (std::vector<std::vector<double>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));

  auto loaded = vorn::IOUtil::Load<vorn::TensorImage>(path);
  ASSERT_TRUE(loaded);
  TensorItk::Pointer back;
  vorn::CastToItkImage(loaded.GetPointer(), back);
  EXPECT_EQ(back->GetLargestPossibleRegion(), itkTensors->GetLargestPossibleRegion());
  EXPECT_EQ(back->GetSpacing(), itkTensors->GetSpacing());
  EXPECT_EQ(back->GetOrigin(), itkTensors->GetOrigin());
  EXPECT_EQ(At(back, probe), At(itkTensors, probe));
}

TEST(NrrdTensorImageReader, FileInRasSpaceGivesWorldLpsTensors)
{
  // Written as other tools may: space RAS, the frame mapping onto it. In
  // LPS the xz and yz entries change sign.
  vorn::testing::TemporaryDirectory dir;
  const std::string path = dir.File("ras.dti");
  std::ofstream(path) << "NRRD0004\ntype: float\ndimension: 4\nspace: right-anterior-superior\nsizes: 6 2 1 1\n"
                         "space directions: none (2,0,0) (0,2,0) (0,0,2)\n"
                         "kinds: 3D-symmetric-matrix domain domain domain\nencoding: ascii\n"
                         "space origin: (1,2,3)\nmeasurement frame: (0,1,0) (1,0,0) (0,0,1)\n\n"
                         "1 0.2 0.3 2 0.4 3  1 0.2 0.3 2 0.4 3\n";
  // With the frame's x and y swapped: (2, 0.2, 0.4, 1, 0.3, 3) in RAS.
  EXPECT_EQ(At(ReadTensors(path), {{1, 0, 0}}), (std::array<float, 6>{2.0f, 0.2f, -0.4f, 1.0f, -0.3f, 3.0f}));
}

TEST(NrrdTensorImageReader, NiftiLayoutsOfSixAndNineValues)
{
  vorn::testing::TemporaryDirectory dir;
  // Stored as (xx, xy, xz, yy, yz, zz) in FSL's frame. The vector fixtures lie
  // on the identity grid (a positive determinant: FSL's x is negated); the
  // 4-D fixtures are turned by 90 degrees about z as well (voxel x along
  // world y, voxel y along world -x).
  const std::array<float, 6> six{V(probe, 0), -V(probe, 1), -V(probe, 2), V(probe, 3), V(probe, 4), V(probe, 5)};
  const std::array<float, 6> nine{V(probe, 0), -V(probe, 1), -V(probe, 2), V(probe, 4), V(probe, 5), V(probe, 8)};
  const std::array<float, 6> six4d{V(probe, 3), V(probe, 1), -V(probe, 4), V(probe, 0), -V(probe, 2), V(probe, 5)};
  const std::array<float, 6> nine4d{V(probe, 4), V(probe, 1), -V(probe, 5), V(probe, 0), -V(probe, 2), V(probe, 8)};

  files::Write(files::Vector3D({3, 3, 2}, 6).GetPointer(), dir.File("six.nii.gz"));
  files::Write(files::Vector3D({3, 3, 2}, 9).GetPointer(), dir.File("nine.nii"));
  auto volumes = [](unsigned int n) {
    return files::Scalar4D({3, 3, 2, n}, [](const itk::Index<4> &i) { return V({{i[0], i[1], i[2]}}, i[3]); });
  };
  files::Write(volumes(6).GetPointer(), dir.File("six4d.nii.gz"));
  files::Write(volumes(9).GetPointer(), dir.File("nine4d.nii.gz"));
  files::Write(volumes(7).GetPointer(), dir.File("seven4d.nii.gz"));
  // One value a voxel, no fourth axis: no tensors (and no crash).
  files::Write(files::Vector3D({3, 3, 2}, 1).GetPointer(), dir.File("scalar.nii"));
  std::filesystem::copy_file(dir.File("scalar.nii"), dir.File("scalar.dti"));
  // NIfTI content under the tensor extension goes through a private link.
  std::filesystem::copy_file(dir.File("nine.nii"), dir.File("nine.dti"));

  EXPECT_EQ(At(ReadTensors(dir.File("six.nii.gz")), probe), six);
  EXPECT_EQ(At(ReadTensors(dir.File("nine.nii")), probe), nine);
  EXPECT_EQ(At(ReadTensors(dir.File("six4d.nii.gz")), probe), six4d);
  EXPECT_EQ(At(ReadTensors(dir.File("nine4d.nii.gz")), probe), nine4d);
  EXPECT_EQ(At(ReadTensors(dir.File("nine.dti")), probe), nine);
  // Seven volumes fail NIfTI; the NRRD attempt's failure is reported, in
  // one line without the IO's class and address.
  const std::string error = ReadError(dir.File("seven4d.nii.gz"));
  EXPECT_NE(error.find("\"" + dir.File("seven4d.nii.gz") + "\": the NRRD library refuses it"), std::string::npos)
    << error;
  EXPECT_EQ(error.find("(0x"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  for (const char *scalar : {"scalar.nii", "scalar.dti"})
  {
    const std::string refused = ReadError(dir.File(scalar));
    EXPECT_NE(refused.find("\"" + dir.File(scalar) + "\": the NRRD library refuses it"), std::string::npos) << refused;
  }
}

// FSL's tensors (dtifit's) run along the voxel axes, x negated when the
// voxel-to-world matrix has a positive determinant, as its bvecs do: on every
// grid the reader gives the world tensor, also from the six volumes marked as
// symmetric matrices that the NIfTI writer wrote for a while. A tensor image
// saved as NIfTI is written in the symmetric-matrix intent's own layout, which
// ITK's NIfTI IO (the control) reads as the world tensors; a file ITK wrote
// from them reads back as the same tensors.
TEST(NrrdTensorImageReader, NiftiTensorsOnEveryGridFslAndSymmetricMatrixLayouts)
{
  vorn::testing::TemporaryDirectory dir;
  const double norm = std::sqrt(0.8 * 0.8 + 0.5 * 0.5 + 0.33 * 0.33);
  const double fibre[3] = {0.8 / norm, -0.5 / norm, 0.33 / norm}; // world LPS
  const double l1 = 1.7e-3, l2 = 0.3e-3;
  auto tensorAlong = [&](const double d[3]) {
    std::array<double, 6> t;
    const int rows[6] = {0, 0, 0, 1, 1, 2}, cols[6] = {0, 1, 2, 1, 2, 2};
    for (int c = 0; c < 6; ++c)
      t[c] = (l1 - l2) * d[rows[c]] * d[cols[c]] + (rows[c] == cols[c] ? l2 : 0.0);
    return t;
  };
  for (const vorn::testing::GridDirection &grid : vorn::testing::TestGridDirections())
  {
    SCOPED_TRACE(grid.name);
    // FSL's vector: D^T d, x negated for a positive determinant.
    double v[3];
    for (int r = 0; r < 3; ++r)
      v[r] = grid.m[0][r] * fibre[0] + grid.m[1][r] * fibre[1] + grid.m[2][r] * fibre[2];
    if (grid.Determinant() > 0)
      v[0] = -v[0];
    const std::array<double, 6> fsl = tensorAlong(v), world = tensorAlong(fibre);
    auto expectWorld = [&](const TensorItk *read) {
      const std::array<float, 6> got = At(read, {{2, 1, 0}});
      for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(got[c], world[c], 1e-9) << c;
    };

    auto volumes = files::Scalar4D({3, 2, 2, 6}, [&](const itk::Index<4> &i) { return fsl[i[3]]; });
    auto direction = volumes->GetDirection();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        direction(r, c) = grid.m[r][c];
    volumes->SetDirection(direction);
    const std::string path = dir.File(grid.name + ".nii");
    files::Write(volumes.GetPointer(), path);
    auto read = ReadTensors(path);
    expectWorld(read);
    // The same volumes marked as a symmetric matrix of order 3.
    const std::string marked = dir.File(grid.name + "_marked.nii");
    std::filesystem::copy_file(path, marked);
    PatchNifti(marked, 1005, 3);
    expectWorld(ReadTensors(marked));

    // Saved as NIfTI: the intent's layout, read by ITK as these tensors.
    auto image = vorn::testing::models::ModelFrom<vorn::TensorImage>(read.GetPointer());
    const std::string saved = dir.File(grid.name + "_saved.nii.gz");
    vorn::IOUtil::Save(image, saved);
    const vorn::NiftiHeaderBytes header = vorn::ReadNiftiHeader(saved);
    ASSERT_NE(header.fields, nullptr);
    EXPECT_EQ(header.Header().IntentCode(), 1005);
    EXPECT_EQ(header.Header().Value(56, 0), 3.0) << "intent_p1";
    const long long dims[6] = {5, 3, 2, 2, 1, 6};
    for (unsigned int d = 0; d < 6; ++d)
      EXPECT_EQ(header.Header().Dim(d), dims[d]) << "dim[" << d << "]";
    auto control = files::Read<TensorItk>(saved, itk::NiftiImageIO::New());
    expectWorld(control);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(control->GetDirection()(r, c), grid.m[r][c], 1e-6);
    // Read back: the same tensors and fractional anisotropy.
    auto back = ReadTensors(saved);
    expectWorld(back);
    for (itk::ImageRegionConstIteratorWithIndex<TensorItk> it(read, read->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
      EXPECT_NEAR(back->GetPixel(it.GetIndex()).GetFractionalAnisotropy(), it.Get().GetFractionalAnisotropy(), 1e-6);

    // A file ITK wrote from the world tensors (intent_p1 left at 0).
    const std::string itkFile = dir.File(grid.name + "_itk.nii.gz");
    files::Write(control.GetPointer(), itkFile);
    expectWorld(ReadTensors(itkFile));
  }
}

// The symmetric-matrix intent on a shape that is neither its own tensor
// layout nor six volumes: which value is which cannot be told, so the file is
// refused in one line naming it, under a NIfTI name and as .dti.
TEST(NrrdTensorImageReader, SymmetricMatrixIntentOnOtherShapesIsRefused)
{
  vorn::testing::TemporaryDirectory dir;
  struct Case
  {
    std::string name;
    std::function<void(const std::string &)> write;
    float order;
    std::string shape;
  };
  auto volumes = [](unsigned int n) {
    return [n](const std::string &path) { files::Write(files::Scalar4D({2, 2, 2, n}).GetPointer(), path); };
  };
  auto series = [](const std::string &path) {
    using Image5 = itk::Image<float, 5>;
    auto image = Image5::New();
    image->SetRegions(Image5::RegionType(Image5::SizeType{{2, 2, 2, 2, 6}}));
    image->Allocate();
    image->FillBuffer(1.0f);
    files::Write(image.GetPointer(), path);
  };
  const std::vector<Case> cases = {
    {"nine volumes", volumes(9), 3, "dim[0] = 4, dim[4] = 9, intent_p1 = 3"},
    {"six volumes of order 2", volumes(6), 2, "dim[0] = 4, dim[4] = 6, intent_p1 = 2"},
    {"a series of tensors", series, 3, "dim[0] = 5, dim[4] = 2, dim[5] = 6, intent_p1 = 3"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("marked.nii");
    std::filesystem::remove(path);
    c.write(path);
    PatchNifti(path, 1005, c.order);
    const std::string named = dir.File("marked.dti");
    std::filesystem::remove(named);
    std::filesystem::copy_file(path, named);
    for (const std::string &file : {path, named})
    {
      // As the apps meet it: loaded through the toolkit IO.
      const std::string error = LoadError(file);
      EXPECT_NE(error.find(file), std::string::npos) << error;
      EXPECT_NE(error.find("its header gives " + c.shape + ", neither"), std::string::npos) << error;
      EXPECT_NE(error.find("cannot be told"), std::string::npos) << error;
      EXPECT_EQ(error.find("NRRD"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

// ITK's NIfTI IO takes a voxel's values from the vector extent and the
// datatype alike and lays symmetric matrices out by the extent: complex, RGB
// or RGBA values on matrices or vectors, or a matrix extent that is no lower
// triangle, made it write past its buffer (the tensor and the DWI readers
// alike). Each such file, whole and consistent otherwise, is refused in one
// line naming it, by the NIfTI header check every route asks.
TEST(NrrdTensorImageReader, NiftiValuesItkCannotLayOutAreRefused)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string tensors = dir.File("tensors.nii");
  vorn::IOUtil::Save(vorn::testing::models::ModelFrom<vorn::TensorImage>(FixtureTensors({{2, 3, 2}}).GetPointer()),
                     tensors);
  auto bytesOf = [](const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  const std::string seed = bytesOf(tensors);
  // A DWI of seven volumes as ITK writes a vector image (5-D, dim[5] 7).
  const std::string dwi = dir.File("dwi.nii");
  files::Write(files::Vector3D({2, 3, 2}, 7).GetPointer(), dwi);
  const std::string dwiSeed = bytesOf(dwi);
  std::ofstream(dir.File("dwi.bvals")) << "0 1000 1000 1000 1000 1000 1000\n";
  std::ofstream(dir.File("dwi.bvecs")) << "0 1 0 0 0.7071 0 0.7071\n0 0 1 0 0.7071 0.7071 0\n0 0 0 1 0 0.7071 0.7071\n";
  struct Case
  {
    const char *name;
    bool tensor;            // else the DWI
    std::int16_t datatype;  // with bitpix and the data sized to it
    unsigned int valueSize;
    std::int16_t intent, vectorExtent;
    const char *reason;
  };
  const Case cases[] = {
    {"RGB tensors", true, 128, 3, 1005, 6, "datatype 128, of 3 values a voxel, to symmetric matrices"},
    {"RGBA tensors", true, 2304, 4, 1005, 6, "datatype 2304, of 4 values a voxel, to symmetric matrices"},
    {"complex tensors", true, 32, 8, 1005, 6, "datatype 32, of 2 values a voxel, to symmetric matrices"},
    {"RGB vectors", false, 128, 3, 1007, 7, "datatype 128, of 3 values a voxel, to vectors of 7 components"},
    {"a DWI marked as matrices", false, 4, 2, 1005, 7, "symmetric matrices (intent 1005) of dim[5] = 7 values"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    std::string bytes = (c.tensor ? seed : dwiSeed).substr(0, 352);
    const std::int16_t bitpix = static_cast<std::int16_t>(8 * c.valueSize);
    std::memcpy(&bytes[50], &c.vectorExtent, 2); // dim[5]
    std::memcpy(&bytes[68], &c.intent, 2);
    std::memcpy(&bytes[70], &c.datatype, 2);
    std::memcpy(&bytes[72], &bitpix, 2);
    bytes += std::string(2 * 3 * 2 * static_cast<std::size_t>(c.vectorExtent) * c.valueSize, '\x01');
    const std::string path = c.tensor ? tensors : dwi;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const std::string error = LoadError(path);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The format's own check says why (the tensor reader reports its NRRD
    // attempt after a NIfTI refusal).
    EXPECT_NE(vorn::ReadNiftiLayout(vorn::ReadNiftiHeader(path)).refusal.find(c.reason), std::string::npos) << error;
  }
}

TEST(NrrdTensorImageReader, NrrdComponentCountsAndMeasurementFrames)
{
  vorn::testing::TemporaryDirectory dir;
  files::Write(files::Vector3D({3, 3, 2}, 3).GetPointer(), dir.File("three.nrrd"));
  EXPECT_NE(ReadError(dir.File("three.nrrd")).find("Image has wrong number of pixel components!"), std::string::npos);

  struct Frame
  {
    const char *name;
    std::function<void(itk::MetaDataDictionary &)> set;
  };
  const Frame frames[] = {
    {"field", [](itk::MetaDataDictionary &d) {
       itk::EncapsulateMetaData<std::vector<std::vector<double>>>(d, "NRRD_measurement frame", {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
     }},
    {"text", [](itk::MetaDataDictionary &d) { itk::EncapsulateMetaData<std::string>(d, "measurement frame", "(0,1,0) (1,0,0) (0,0,1)"); }},
    {"negative", [](itk::MetaDataDictionary &d) {
       itk::EncapsulateMetaData<std::string>(d, "measurement frame", "(0,-1,0) (-1,0,0) (0,0,-1)");
     }},
  };
  // (a, b, c, d, e, f) -> (d, b, e, a, c, f)
  const std::array<float, 6> swapped{V(probe, 3), V(probe, 1), V(probe, 4), V(probe, 0), V(probe, 2), V(probe, 5)};
  for (const Frame &frame : frames)
  {
    auto image = files::Vector3D({3, 3, 2}, 6);
    frame.set(image->GetMetaDataDictionary());
    const std::string path = dir.File(std::string(frame.name) + ".dti");
    auto writer = itk::ImageFileWriter<itk::VectorImage<float, 3>>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NrrdImageIO::New());
    writer->SetFileName(path);
    writer->Update();
    EXPECT_EQ(At(ReadTensors(path), probe), swapped) << frame.name;
  }
}

// The tensor writer's layout is read through the pixel stream, whole or a few
// slices at a time: raw or gzip, either byte order, its data attached or in a
// data file, with a measurement frame; the same tensors and grid as ITK's
// NRRD reader gives (the frame applied), and a file cut short refused as such.
TEST(NrrdTensorImageReader, WritersLayoutStreamedWholeOrInSlabs)
{
  vorn::testing::TemporaryDirectory dir;
  TensorItk::Pointer tensors = FixtureTensors({{4, 3, 5}});
  auto write = [&](const std::string &path, bool gzip, bool frame) {
    tensors->GetMetaDataDictionary() = itk::MetaDataDictionary();
    if (frame)
      itk::EncapsulateMetaData<std::vector<std::vector<double>>>(tensors->GetMetaDataDictionary(),
                                                                 "NRRD_measurement frame", {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
    auto writer = itk::ImageFileWriter<TensorItk>::New();
    writer->SetInput(tensors);
    writer->SetImageIO(itk::NrrdImageIO::New());
    writer->SetFileName(path);
    writer->SetUseCompression(gzip);
    writer->Update();
  };
  auto bytes = [](const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  auto replace = [](std::string text, const std::string &from, const std::string &to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::size_t pixelBytes = 4 * 3 * 5 * 6 * sizeof(float);
  write(dir.File("raw.dti"), false, false);
  write(dir.File("gzip.dti"), true, false);
  write(dir.File("frame.dti"), true, true);
  const std::string raw = bytes(dir.File("raw.dti"));
  const std::string header = raw.substr(0, raw.size() - pixelBytes);
  std::string swapped = raw.substr(header.size());
  itk::ByteSwapper<float>::SwapRangeFromSystemToBigEndian(reinterpret_cast<float *>(&swapped[0]), pixelBytes / sizeof(float));
  std::ofstream(dir.File("big.dti"), std::ios::binary) << replace(header, "endian: little", "endian: big") << swapped;
  std::ofstream(dir.File("detached.dti"), std::ios::binary)
    << replace(header, "encoding: raw\n", "encoding: raw\ndata file: tensors.raw\n");
  std::ofstream(dir.File("tensors.raw"), std::ios::binary) << raw.substr(header.size());

  for (const char *name : {"raw", "gzip", "frame", "big", "detached"})
  {
    SCOPED_TRACE(name);
    const std::string path = dir.File(std::string(name) + ".dti");
    ASSERT_TRUE(vorn::NrrdTensorSlabReader::Streams(path));
    auto expected = files::Read<TensorItk>(dir.File(name == std::string("frame") ? "frame.dti" : "raw.dti"),
                                           itk::NrrdImageIO::New());
    vorn::TensorFileLayout::FrameType frame;
    const bool hasFrame = vorn::TensorFileLayout::FrameFromDictionary(expected->GetMetaDataDictionary(), path, frame);
    EXPECT_EQ(hasFrame, name == std::string("frame"));
    TensorItk::PixelType *e = expected->GetBufferPointer();
    for (std::size_t v = 0; v < 60; ++v)
      e[v] = hasFrame ? vorn::TensorFileLayout::ApplyFrame(e[v], frame) : e[v];

    TensorItk::Pointer whole = ReadTensors(path);
    EXPECT_EQ(whole->GetLargestPossibleRegion(), expected->GetLargestPossibleRegion());
    EXPECT_EQ(whole->GetSpacing(), expected->GetSpacing());
    EXPECT_EQ(whole->GetOrigin(), expected->GetOrigin());
    EXPECT_EQ(whole->GetDirection(), expected->GetDirection());
    vorn::NrrdTensorSlabReader slabs(path);
    ASSERT_TRUE(slabs.IsStreamed());
    EXPECT_EQ(slabs.GetInformation()->GetSpacing(), expected->GetSpacing());
    std::vector<TensorItk::PixelType> inSlabs(60);
    slabs.ReadSlices(inSlabs.data(), 2);
    slabs.ReadSlices(inSlabs.data() + 24, 1);
    slabs.ReadSlices(inSlabs.data() + 36, 2);
    slabs.Finish();
    for (std::size_t v = 0; v < 60; ++v)
    {
      EXPECT_EQ(whole->GetBufferPointer()[v], e[v]) << v;
      EXPECT_EQ(inSlabs[v], e[v]) << v;
    }
  }

  const std::string gzip = bytes(dir.File("gzip.dti"));
  std::ofstream(dir.File("cut.dti"), std::ios::binary) << gzip.substr(0, gzip.size() - 12);
  // The reason alone, without the source file and line where it was found.
  EXPECT_EQ(ReadError(dir.File("cut.dti")).rfind("Cannot read \"" + dir.File("cut.dti") + "\": the image data ends in slice 5 of 5", 0),
            0u)
    << ReadError(dir.File("cut.dti"));
  // Other layouts are read whole, as ITK reads them.
  EXPECT_FALSE(vorn::NrrdTensorSlabReader::Streams(dir.File("tensors.raw")));
  std::ofstream(dir.File("double.dti"), std::ios::binary) << replace(header, "type: float", "type: double")
                                                          << raw.substr(header.size()) << raw.substr(header.size());
  EXPECT_FALSE(vorn::NrrdTensorSlabReader::Streams(dir.File("double.dti")));
  EXPECT_EQ(ReadTensors(dir.File("double.dti"))->GetLargestPossibleRegion(), tensors->GetLargestPossibleRegion());
}

// Every damaged tensor file of the streamed layout is refused by the reader of
// the whole file and by the slab reader (the index app's route) alike: the
// same one line, naming the file and the reason.
TEST(NrrdTensorImageReader, DamagedFilesAreRefusedAlikeWholeAndInSlabs)
{
  vorn::testing::TemporaryDirectory dir;
  // What reading the file in slabs, to its end, throws; "" when it reads.
  const auto slabError = [](const std::string &path) -> std::string {
    try
    {
      vorn::NrrdTensorSlabReader slabs(path);
      if (!slabs.IsStreamed())
        return "not streamed";
      const auto size = slabs.GetInformation()->GetLargestPossibleRegion().GetSize();
      std::vector<TensorItk::PixelType> tensors(size[0] * size[1]);
      for (std::size_t slice = 0; slice < size[2]; ++slice)
        slabs.ReadSlices(tensors.data(), 1);
      slabs.Finish();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "";
  };
  for (const bool gzip : {false, true})
  {
    vorn::testing::TensorNrrd good;
    good.gzip = gzip;
    const std::string goodPath = dir.File(gzip ? "good_gz.dti" : "good.dti");
    good.Write(goodPath);
    ASSERT_TRUE(vorn::NrrdTensorSlabReader::Streams(goodPath));
    ASSERT_EQ(ReadError(goodPath), "no exception");
    ASSERT_EQ(slabError(goodPath), "");
    for (const auto &c : vorn::testing::DamagedTensorFiles(gzip))
    {
      SCOPED_TRACE(c.name);
      const std::string path = dir.File(c.name);
      c.file.Write(path);
      const std::string whole = ReadError(path);
      EXPECT_EQ(whole.rfind("Cannot read \"" + path + "\": ", 0), 0u) << whole;
      EXPECT_NE(whole.find(c.reason), std::string::npos) << whole;
      EXPECT_EQ(whole.find('\n'), std::string::npos) << whole;
      EXPECT_EQ(slabError(path), whole);
    }
  }
}

TEST(NrrdTensorImageReader, EmptyNameFailsAndNoReadLeavesFilesInTheSharedTemporaryFolder)
{
  EXPECT_EQ(ReadError(""), "Sorry, the filename is empty!");

  vorn::testing::TemporaryDirectory dir;
  vorn::testing::TemporaryDirectory sharedTemp;
  const char *previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  setenv("TMPDIR", sharedTemp.Path().c_str(), 1);
  files::Write(files::Vector3D({2, 2, 2}, 6).GetPointer(), dir.File("n.nii"));
  std::filesystem::copy_file(dir.File("n.nii"), dir.File("nifti.dti"));
  auto writer = itk::ImageFileWriter<itk::VectorImage<float, 3>>::New();
  writer->SetInput(files::Vector3D({2, 2, 2}, 6));
  writer->SetImageIO(itk::NrrdImageIO::New());
  writer->SetFileName(dir.File("nrrd.dti"));
  writer->Update();
  for (int i = 0; i < 5; ++i)
  {
    ReadTensors(dir.File("nifti.dti"));
    ReadTensors(dir.File("nrrd.dti"));
  }
  if (previous)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::is_empty(sharedTemp.Path()));
}

TEST(NrrdTensorImageWriter, ConfidenceAndFailuresThatMustNotPassAsSaved)
{
  vorn::testing::TemporaryDirectory dir;
  auto itkTensors = TensorItk::New();
  itkTensors->SetRegions(TensorItk::RegionType(TensorItk::SizeType{{2, 2, 2}}));
  itkTensors->Allocate(true);
  auto tensors = vorn::testing::models::ModelFrom<vorn::TensorImage>(itkTensors.GetPointer());

  vorn::NrrdTensorImageWriter writer;
  EXPECT_EQ(writer.GetConfidenceLevel(), vorn::AbstractFileIO::Unsupported);
  writer.SetInput(vorn::Image::New());
  EXPECT_EQ(writer.GetConfidenceLevel(), vorn::AbstractFileIO::Unsupported);
  EXPECT_THROW(writer.Write(), vorn::Exception);
  writer.SetInput(tensors);
  EXPECT_EQ(writer.GetConfidenceLevel(), vorn::AbstractFileIO::Supported);
  EXPECT_THROW(writer.Write(), vorn::Exception); // no location
  EXPECT_THROW(vorn::IOUtil::Save(tensors, dir.File("missing/folder/t.dti")), itk::ExceptionObject);
}

// Tensor and ODF files whose grid directions are no rotation times a spacing
// are refused in one line; an oblique rotation times the spacing is read.
TEST(NrrdTensorImageReader, TensorAndOdfDirectionsMustBeARotationOfTheGrid)
{
  vorn::testing::TemporaryDirectory dir;
  const auto write = [&dir](const std::string &name, const std::string &directions) {
    const bool odf = name.size() > 4 && name.compare(name.size() - 4, 4, ".odf") == 0;
    std::ofstream file(dir.File(name));
    file << "NRRD0004\ntype: float\ndimension: 4\nspace: left-posterior-superior\nsizes: " << (odf ? 252 : 6)
         << " 1 1 1\nspace directions: none " << directions << "\nkinds: "
         << (odf ? "vector" : "3D-symmetric-matrix") << " domain domain domain\nencoding: ascii\n"
         << "space origin: (0,0,0)\n" << (odf ? "" : "measurement frame: (1,0,0) (0,1,0) (0,0,1)\n") << "\n";
    for (int i = 0; i < (odf ? 252 : 6); ++i)
      file << (i % 4 == 0 ? "0.002 " : "0.0005 ");
    file << "\n";
    return dir.File(name);
  };
  for (const char *name : {"t.dti", "o.odf"})
  {
    SCOPED_TRACE(name);
    for (const char *refused : {"(-1e308,2,0) (0,1,0) (0,0,1)", "(1e300,0,0) (0,1,0) (0,0,1)"})
    {
      SCOPED_TRACE(refused);
      try
      {
        vorn::IOUtil::Load(write(name, refused));
        ADD_FAILURE() << "read";
      }
      catch (const itk::ExceptionObject &e)
      {
        const std::string message = e.GetDescription();
        EXPECT_NE(message.find("its space directions are no rotation of the grid"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      }
    }
    const auto read = vorn::IOUtil::Load(write(name, "(1.2,1.6,0) (-1.6,1.2,0) (0,0,2)"));
    ASSERT_EQ(read.size(), 1u);
    const auto *image = dynamic_cast<const vorn::Image *>(read[0].GetPointer());
    ASSERT_NE(image, nullptr);
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(image->GetGeometry(0)->GetSpacing()[axis], 2.0, 1e-9);
  }
}

// The SH and peak readers' NRRD route takes the same check of the grid: the
// files as ITK writes them read, one direction made to overflow is refused.
TEST(NrrdTensorImageReader, ShAndPeakNrrdDirectionsMustBeARotationOfTheGrid)
{
  vorn::testing::TemporaryDirectory dir;
  for (const auto &kind : {std::make_pair(std::string(".shi"), 6u), std::make_pair(std::string(".peak"), 3u)})
  {
    SCOPED_TRACE(kind.first);
    files::Write(files::Scalar4D({2, 2, 1, kind.second}).GetPointer(), dir.File("written.nrrd"));
    std::ifstream file(dir.File("written.nrrd"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string good = dir.File("good" + kind.first), bad = dir.File("bad" + kind.first);
    std::ofstream(good, std::ios::binary) << bytes;
    ASSERT_EQ(vorn::IOUtil::Load(good).size(), 1u);
    // Scalar4D's third axis runs along world z with spacing 1.
    const std::string third = "(0,0,1,0)";
    ASSERT_NE(bytes.find(third), std::string::npos) << bytes.substr(0, 400);
    std::ofstream(bad, std::ios::binary) << bytes.replace(bytes.find(third), third.size(), "(0,-1e308,1,0)");
    try
    {
      vorn::IOUtil::Load(bad);
      ADD_FAILURE() << "read";
    }
    catch (const itk::ExceptionObject &e)
    {
      const std::string message = e.GetDescription();
      EXPECT_NE(message.find("its space directions are no rotation of the grid"), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}
