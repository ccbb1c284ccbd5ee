// The core's generic image reader and writer against ITK's own image IO: a
// file ITK wrote loads into a vorn::Image with the voxels, pixel type and
// geometry ITK's image IO reports, and the image saved again reads back in
// ITK the same.

#include "vornIOMimeTypes.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageReadAccessor.h"
#include "vornItkImageWriter.h"
#include "vornStringProperty.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>
#include <itkRGBAPixel.h>
#include <itkVector.h>
#include <itkVersor.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
  /** Everything ITK's image IO tells of a file, with its pixel bytes. */
  struct ItkView
  {
    unsigned int dimension = 0;
    std::vector<std::size_t> size;
    std::vector<double> spacing, origin;
    std::vector<std::vector<double>> direction; // direction[j] = axis j
    itk::CommonEnums::IOComponent component{};
    itk::CommonEnums::IOPixel kind{};
    unsigned int components = 0;
    std::vector<char> bytes;
  };

  // Goes through the ImageIO object instead of an ImageFileReader, which would convert the pixels
  // to a compile-time type; here component type, pixel kind and bytes stay as reported. When no
  // ImageIO claims the file, the failure is recorded and an empty view comes back.
  ItkView ReadWithItk(const std::string &path)
  {
    itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::CommonEnums::IOFileMode::ReadMode);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(io) << path;
    ItkView view;
    if (!io)
      return view;
    io->SetFileName(path);
    // The header has to be read first: the dimension, the axis data and the buffer size below come
    // from it.
    io->ReadImageInformation();
    view.dimension = io->GetNumberOfDimensions();
    itk::ImageIORegion region(view.dimension);
    for (unsigned int i = 0; i < view.dimension; ++i)
    {
      view.size.push_back(io->GetDimensions(i));
      view.spacing.push_back(io->GetSpacing(i));
      view.origin.push_back(io->GetOrigin(i));
      view.direction.push_back(io->GetDirection(i));
      region.SetIndex(i, 0);
      region.SetSize(i, io->GetDimensions(i));
    }
    view.component = io->GetComponentType();
    view.kind = io->GetPixelType();
    view.components = io->GetNumberOfComponents();
    view.bytes.resize(io->GetImageSizeInBytes());
    // The region spans the full extent from index 0 and so matches the buffer sized just above,
    // which Read fills without knowing its length.
    io->SetIORegion(region);
    io->Read(view.bytes.data());
    return view;
  }

  void ExpectNear(const std::vector<double> &a, const std::vector<double> &b, double tolerance)
  {
    // A fatal failure leaves only this helper, not the calling test, so the caller goes on with
    // its other checks.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
  }

  // Geometry is compared within the tolerance, since a format may round it, but extents, types and
  // voxel bytes must match exactly.
  void ExpectSameFile(const ItkView &a, const ItkView &b, double tolerance)
  {
    EXPECT_EQ(a.dimension, b.dimension);
    EXPECT_EQ(a.size, b.size);
    ExpectNear(a.spacing, b.spacing, tolerance);
    ExpectNear(a.origin, b.origin, tolerance);
    ASSERT_EQ(a.direction.size(), b.direction.size());
    for (std::size_t j = 0; j < a.direction.size(); ++j)
      ExpectNear(a.direction[j], b.direction[j], tolerance);
    EXPECT_EQ(a.component, b.component);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.components, b.components);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two byte
    // vectors.
    EXPECT_TRUE(a.bytes == b.bytes) << "voxels differ";
  }

  /** The toolkit image holds what ITK sees: extents, pixel type, voxels and
   *  the spatial part of the geometry. */
  void ExpectImageAsItkSees(const vorn::Image *image, const ItkView &view)
  {
    ASSERT_EQ(image->GetDimension(), view.dimension);
    for (unsigned int i = 0; i < view.dimension; ++i)
      EXPECT_EQ(image->GetDimension(static_cast<int>(i)), view.size[i]);
    const vorn::PixelType type = image->GetPixelType(0);
    EXPECT_EQ(type.GetComponentType(), view.component);
    EXPECT_EQ(type.GetPixelType(), view.kind);
    EXPECT_EQ(type.GetNumberOfComponents(), view.components);

    const vorn::BaseGeometry *geometry = image->GetGeometry(0);
    // Time has no place in the spatial geometry: a 4D image compares three axes, a 2D image two.
    const unsigned int n = std::min(view.dimension, 3u);
    for (unsigned int j = 0; j < n; ++j)
    {
      EXPECT_NEAR(geometry->GetSpacing()[j], view.spacing[j], 1e-9);
      EXPECT_NEAR(geometry->GetOrigin()[j], view.origin[j], 1e-9);
      // A matrix column is the axis direction scaled by the spacing, so dividing by the spacing
      // recovers the unit vector ITK reports. With spacing 1.25 along an unrotated second axis,
      // 1.25 / 1.25 gives 1.
      const auto column = geometry->GetMatrixColumn(j);
      for (unsigned int i = 0; i < n; ++i)
        EXPECT_NEAR(column[i] / view.spacing[j], view.direction[j][i], 1e-9) << "direction (" << i << ", " << j << ")";
    }

    vorn::ImageReadAccessor accessor(image);
    // Equal sizes are required before memcmp reads both buffers. The float4d image has 4 * 3 * 2 *
    // 5 voxels of 4 bytes, 480 in total, so the accessor has to cover the time steps too.
    ASSERT_EQ(accessor.GetSize(), view.bytes.size());
    ASSERT_NE(accessor.GetData(), nullptr);
    EXPECT_EQ(std::memcmp(accessor.GetData(), view.bytes.data(), view.bytes.size()), 0) << "voxels differ";
  }

  /** An ITK image with distinct voxels on a grid that is not the default one. */
  template <typename TImage>
  typename TImage::Pointer MakeItkImage(bool oblique)
  {
    constexpr unsigned int D = TImage::ImageDimension;
    auto image = TImage::New();
    typename TImage::SizeType size;
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    // Extents, spacings and origins differ from axis to axis, so swapped axes show up in the
    // comparison.
    const unsigned int extents[4] = {4, 3, 2, 5};
    const double spacings[3] = {0.5, 1.25, 2.0};
    const double origins[3] = {-10.0, 3.5, 7.25};
    for (unsigned int i = 0; i < D; ++i)
    {
      size[i] = extents[i];
      spacing[i] = i < 3 ? spacings[i] : 1.0; // time is not placed in space
      origin[i] = i < 3 ? origins[i] : 0.0;
    }
    image->SetRegions(size);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    // Writes a 3 by 3 block, so it needs an image with at least three dimensions; the fixtures
    // that ask for it have exactly three.
    if (oblique)
    {
      itk::Versor<double> rotation;
      itk::Versor<double>::VectorType axis;
      axis[0] = 0.3;
      axis[1] = 0.5;
      axis[2] = 0.8;
      // Set normalises the axis, so it need not have unit length; the angle is in radians.
      rotation.Set(axis, 0.4);
      typename TImage::DirectionType direction;
      direction.SetIdentity();
      const auto matrix = rotation.GetMatrix();
      for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 3; ++j)
          direction[i][j] = matrix[i][j];
      image->SetDirection(direction);
    }
    image->Allocate();
    using Component = typename itk::NumericTraits<typename TImage::PixelType>::ValueType;
    // Views the buffer as a flat run of components, so that the parts of vector, colour and tensor
    // pixels get values of their own.
    auto *values = reinterpret_cast<Component *>(image->GetBufferPointer());
    // Pixels times components per pixel: vector6 has 4 * 3 * 2 = 24 pixels of 6 floats, hence 144
    // values.
    const std::size_t count =
      image->GetPixelContainer()->Size() * (sizeof(typename TImage::PixelType) / sizeof(Component));
    // Float values climb from -50 in steps of 1.5: k = 1 gives -97 / 2 = -48.5, which short
    // truncates to -48. For unsigned char the cast wraps before the division, so k = 0 gives 156 /
    // 2 = 78. The pattern restarts after 97 values.
    for (std::size_t k = 0; k < count; ++k)
      values[k] = static_cast<Component>(static_cast<int>(k % 97) * 3 - 100) / Component(2);
    return image;
  }

  // Wraps the write in a closure so that images of different types fit into one table. The flag is
  // captured by value, as the closure outlives this call, and the image is built anew at each
  // write.
  template <typename TImage>
  std::function<void(const std::string &)> ItkWrites(bool oblique)
  {
    return [oblique](const std::string &path) {
      auto writer = itk::ImageFileWriter<TImage>::New();
      writer->SetInput(MakeItkImage<TImage>(oblique));
      writer->SetFileName(path);
      writer->Update();
    };
  }

  // Binary mode keeps compressed bytes as they are. A file that cannot be opened yields an empty
  // string, which makes the content checks fail.
  std::string ReadText(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A BaseData that is no vorn::Image, used to show that the writer refuses by type.
  class PlainData : public vorn::BaseData
  {
  public:
    vornClassMacro(PlainData, vorn::BaseData);
    itkFactorylessNewMacro(Self);

  protected:
    PlainData() = default;
  };

  vorn::Image::Pointer Image3D(const vorn::PixelType &type, unsigned int channels = 1)
  {
    auto image = vorn::Image::New();
    const unsigned int extents[3] = {2, 2, 2};
    image->Initialize(type, 3, extents, channels);
    return image;
  }
} // namespace

// For six kinds of image in five formats, ITK writes a source file, the toolkit loads it and saves
// a copy, and ITK's views of both files are compared. Checking the loaded image in between tells a
// reading error from a writing error.
TEST(ItkImageIOTest, RoundTripsAgreeWithItksOwnImageIO)
{
  struct Fixture
  {
    std::string name;
    std::function<void(const std::string &)> write;
  };
  const Fixture fixtures[] = {
    {"short3d", ItkWrites<itk::Image<short, 3>>(false)},
    {"float4d", ItkWrites<itk::Image<float, 4>>(false)},
    {"vector6", ItkWrites<itk::Image<itk::Vector<float, 6>, 3>>(false)},
    {"oblique", ItkWrites<itk::Image<float, 3>>(true)},
    {"rgba2d", ItkWrites<itk::Image<itk::RGBAPixel<unsigned char>, 2>>(false)},
    {"tensor", ItkWrites<itk::Image<itk::DiffusionTensor3D<float>, 3>>(true)},
  };
  const std::string extensions[] = {".nrrd", ".nhdr", ".nii.gz", ".nii", ".mha"};

  vorn::testing::TemporaryDirectory folder;
  for (const Fixture &fixture : fixtures)
  {
    for (const std::string &extension : extensions)
    {
      SCOPED_TRACE(fixture.name + extension);
      const std::string source = folder.File(fixture.name + extension);
      fixture.write(source);
      const ItkView itkSees = ReadWithItk(source);

      auto image = vorn::IOUtil::Load<vorn::Image>(source);
      ASSERT_TRUE(image);
      ExpectImageAsItkSees(image, itkSees);

      // A separate name keeps the source intact. The files stay in the folder because the checks
      // after the loop open some of them by name.
      const std::string copy = folder.File(fixture.name + "_copy" + extension);
      vorn::IOUtil::Save(image, copy);
      // NIfTI keeps the geometry in single precision.
      ExpectSameFile(ReadWithItk(copy), itkSees, extension.find(".nii") == 0 ? 1e-5 : 1e-12);
    }
  }

  // NRRD is written compressed, a detached header beside its data file.
  EXPECT_NE(ReadText(folder.File("short3d_copy.nrrd")).find("encoding: gzip"), std::string::npos);
  EXPECT_NE(ReadText(folder.File("short3d_copy.nhdr")).find("data file: short3d_copy.raw.gz"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder.File("short3d_copy.raw.gz")));
  // NIfTI is compressed as a whole; the plain file it is made from stays behind nowhere.
  vorn::testing::TemporaryDirectory niftiFolder;
  // Saved into a folder of its own, so that the listing shows exactly what this one save left
  // behind.
  vorn::IOUtil::Save(vorn::IOUtil::Load<vorn::Image>(folder.File("float4d.nii")), niftiFolder.File("only.nii.gz"));
  std::vector<std::string> written;
  for (const fs::directory_entry &entry : fs::directory_iterator(niftiFolder.Path()))
    written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"only.nii.gz"});
  // A gzip stream opens with these two bytes.
  EXPECT_EQ(ReadText(niftiFolder.File("only.nii.gz")).substr(0, 2), "\x1f\x8b");
  // With position 0, rfind can only match at the start of the name, so this tests for the prefix.
  for (const fs::directory_entry &entry : fs::directory_iterator(folder.Path()))
    EXPECT_NE(entry.path().filename().string().rfind(".vorn-write-", 0), 0u) << "staging folder left behind";
}

TEST(ItkImageIOTest, WriterConfidenceAndRefusals)
{
  vorn::ItkImageWriter writer(vorn::IOMimeTypes::NRRD_MIMETYPE(), "NRRD image");
  const vorn::PixelType floatType = vorn::MakePixelType<itk::Image<float, 3>>(1);
  auto plain = Image3D(floatType);
  auto dwi = Image3D(floatType);
  // This property alone sets the image apart from plain, and it is enough to lower the confidence
  // to partial support.
  dwi->SetProperty("DWMRI.ReferenceBValue", vorn::StringProperty::New("1000"));
  auto twoChannels = Image3D(floatType, 2);
  auto uninitialised = vorn::Image::New();
  auto notAnImage = PlainData::New();

  const std::pair<const vorn::BaseData *, int> cases[] = {
    {plain, vorn::AbstractFileIO::Supported},
    {dwi, vorn::AbstractFileIO::PartiallySupported},
    {twoChannels, vorn::AbstractFileIO::Unsupported},
    {uninitialised, vorn::AbstractFileIO::Unsupported},
    {notAnImage, vorn::AbstractFileIO::Unsupported},
    {nullptr, vorn::AbstractFileIO::Unsupported},
  };
  // One writer serves the whole table, so the confidence has to follow the current input and not
  // an earlier one. The last row leaves it with a null input, which is why SetInput is called
  // again before the writes.
  for (const auto &[data, level] : cases)
  {
    writer.SetInput(data);
    EXPECT_EQ(writer.GetConfidenceLevel(), level);
  }

  // A refused write names the file and leaves an older file at the path as it was.
  vorn::testing::TemporaryDirectory folder;
  const std::string path = folder.File("old.nrrd");
  std::ofstream(path) << "older content";
  writer.SetInput(twoChannels);
  writer.SetOutputLocation(path);
  // A catch block instead of EXPECT_THROW, since the message is inspected. ADD_FAILURE does not
  // end the test, so the content of the old file is checked in either case.
  try
  {
    writer.Write();
    ADD_FAILURE() << "a two-channel image must be refused";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(path), std::string::npos);
  }
  EXPECT_EQ(ReadText(path), "older content");

  writer.SetInput(plain);
  // The write is expected to fail here, not to create the missing folders.
  writer.SetOutputLocation(folder.File("no/such/folder/a.nrrd"));
  EXPECT_THROW(writer.Write(), vorn::Exception);
  writer.SetOutputLocation(folder.File("a.nii"));
  EXPECT_THROW(writer.Write(), vorn::Exception) << "a NRRD writer does not write NIfTI";
  EXPECT_FALSE(fs::exists(folder.File("a.nii")));

  // An image never given voxels is written as zeros.
  writer.SetOutputLocation(folder.File("zeros.nrrd"));
  writer.Write();
  const ItkView zeros = ReadWithItk(folder.File("zeros.nrrd"));
  // Eight voxels of one float each, so 32 zero bytes when a float has four. The input is still
  // plain, whose voxels were never set.
  EXPECT_EQ(zeros.bytes, std::vector<char>(8 * sizeof(float), 0));
}
