/*
 * Exercises the toolkit image from allocation through buffer import, access, cloning and geometry
 * to its printed form. A helper makes an image of shorts without writing voxels, and the tests
 * fill it with ramps, so that a value read back tells which offset it came from. Raw buffer
 * addresses are compared to tell sharing from copying. Delete observers and explicit resets of
 * smart pointers show which object holds the last reference, so the order of those statements
 * matters.
 */
#include "vornGeometry3D.h"
#include "vornImage.h"
#include "vornImageReadAccessor.h"
#include "vornImageWriteAccessor.h"
#include "vornStringProperty.h"

#include <itkEventObject.h>

#include <gtest/gtest.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

#include <limits>
#include <numeric>
#include <sstream>
#include <vector>

namespace
{
  const vorn::PixelType ShortScalar(
      itk::CommonEnums::IOComponent::SHORT, itk::CommonEnums::IOPixel::SCALAR, sizeof(short), 1, "short", "");

  // With t = 1 the image is three-dimensional and the fourth extent is passed but not counted. No
  // voxels are written here, which the tests of a never-written image rely on.
  vorn::Image::Pointer ShortImage(unsigned int x, unsigned int y, unsigned int z, unsigned int t = 1)
  {
    auto image = vorn::Image::New();
    const unsigned int dims[4] = {x, y, z, t};
    image->Initialize(ShortScalar, t > 1 ? 4 : 3, dims);
    return image;
  }

  // Element i holds first + i, so Ramp(4, 10) gives 10, 11, 12, 13.
  std::vector<short> Ramp(std::size_t n, short first = 0)
  {
    std::vector<short> values(n);
    std::iota(values.begin(), values.end(), first);
    return values;
  }
} // namespace

TEST(Image, InitializeSetsExtentsPixelTypeAndTheDefaultGeometry)
{
  // Four different extents, so a swapped or shifted axis cannot go unnoticed.
  auto image = ShortImage(2, 3, 4, 5);
  EXPECT_TRUE(image->IsInitialized());
  EXPECT_EQ(image->GetDimension(), 4u);
  EXPECT_EQ(image->GetDimension(2), 4u);
  EXPECT_EQ(image->GetDimension(3), 5u);
  EXPECT_EQ(image->GetDimensions()[1], 3u);
  EXPECT_EQ(image->GetPixelType(0), ShortScalar);
  EXPECT_EQ(image->GetImageDescriptor()->GetChannelTypeById(0), ShortScalar);
  EXPECT_EQ(image->GetTimeSteps(), 5u);
  // The size covers one time step: 2 * 3 * 4 voxels, without the factor of 5 for time.
  EXPECT_EQ(image->GetVolumeSizeInBytes(), 2u * 3 * 4 * sizeof(short));
  // Five time steps make 4 the last valid index.
  const vorn::SlicedGeometry3D *geometry = image->GetSlicedGeometry(4);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->GetSlices(), 4u);
  EXPECT_TRUE(geometry->GetImageGeometry());
  EXPECT_DOUBLE_EQ(geometry->GetExtent(1), 3.0);
  EXPECT_THROW(image->GetPixelType(1), vorn::Exception);

  auto flat = vorn::Image::New();
  const unsigned int dims2[2] = {7, 9};
  flat->Initialize(ShortScalar, 2, dims2);
  // An axis the image does not have reports an extent of 1, so a 2D image counts as a single
  // slice.
  EXPECT_EQ(flat->GetDimension(2), 1u);
  EXPECT_EQ(flat->GetSlicedGeometry()->GetSlices(), 1u);
}

TEST(Image, BadInitialisationThrowsAndChangesNothing)
{
  auto image = ShortImage(2, 2, 2);
  image->SetProperty("name", vorn::StringProperty::New("kept"));
  const unsigned int zero[3] = {4, 0, 4};
  // The voxel count is about 2 to the power of 97, which does not fit in 64 bits. An unchecked
  // product would wrap and could pass for a small, valid size.
  const unsigned int huge[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 2};
  const unsigned int fine[4] = {4, 4, 4, 4};
  EXPECT_THROW(image->Initialize(ShortScalar, 3, zero), vorn::Exception);
  EXPECT_THROW(image->Initialize(ShortScalar, 4, huge), vorn::Exception);
  // The extents themselves are valid here, so the dimension counts 1 and 5 alone must cause the
  // refusal. A count of 5 must also be refused before a fifth extent is read, as the array has
  // four.
  EXPECT_THROW(image->Initialize(ShortScalar, 1, fine), vorn::Exception);
  EXPECT_THROW(image->Initialize(ShortScalar, 5, fine), vorn::Exception);
  EXPECT_THROW(image->Initialize(ShortScalar, 3, fine, 0), vorn::Exception);
  EXPECT_THROW(image->Initialize(vorn::PixelType(), 3, fine), vorn::Exception);
  // The image still reports its first shape, 2 x 2 x 2, after six failed calls.
  EXPECT_EQ(image->GetDimension(), 3u);
  EXPECT_EQ(image->GetDimension(0), 2u);
  EXPECT_NE(image->GetProperty("name"), nullptr);

  // Re-initialisation keeps the properties.
  image->Initialize(ShortScalar, 4, fine);
  EXPECT_NE(image->GetProperty("name"), nullptr);
}

TEST(Image, SetVolumeAndSetChannelCopyAndCheckTheirArguments)
{
  auto image = ShortImage(2, 2, 1, 3);
  const std::vector<short> volume = Ramp(4, 10);
  // One time step holds 2 * 2 * 1 = 4 voxels, so step 1 fills offsets 4 to 7 of the whole buffer,
  // and steps 0 and 2 stay zero.
  image->SetVolume(volume.data(), 1);
  const vorn::ImageReadAccessor accessor(image);
  const short *data = static_cast<const short *>(accessor.GetData());
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data + 4, volume.data());
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[4], 10);
  EXPECT_EQ(data[7], 13);
  EXPECT_EQ(data[8], 0);

  const std::vector<short> channel = Ramp(12, 100);
  // The channel covers all 12 voxels of the three steps. The pointer fetched before this call is
  // read again afterwards, so the copy must go into the existing buffer; element 11 then holds 100
  // + 11.
  image->SetChannel(channel.data());
  EXPECT_EQ(data[11], 111);

  EXPECT_THROW(image->SetVolume(nullptr), vorn::Exception);
  // Steps run from 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(image->SetVolume(volume.data(), 3), vorn::Exception);
  EXPECT_THROW(image->SetChannel(channel.data(), 1), vorn::Exception);
  EXPECT_THROW(vorn::Image::New()->SetVolume(volume.data()), vorn::Exception);
}

TEST(Image, ImportModesDecideWhoOwnsTheBuffer)
{
  // Reference: used in place, never freed by the image.
  std::vector<short> borrowed = Ramp(8);
  {
    auto image = ShortImage(2, 2, 2);
    image->SetImportVolume(borrowed.data(), 0, 0, vorn::Image::ReferenceMemory);
    EXPECT_EQ(image->GetVolumeData(0)->GetData(), borrowed.data());
  }
  // Read after the image is gone: the vector still owns its memory, and its last ramp value is
  // intact.
  EXPECT_EQ(borrowed[7], 7);

  // Copy: the image has its own buffer.
  auto copied = ShortImage(2, 2, 2);
  copied->SetImportVolume(borrowed.data(), 0, 0, vorn::Image::CopyMemory);
  EXPECT_NE(copied->GetVolumeData(0)->GetData(), borrowed.data());
  // Changing the source after the import must not reach the copy, whose first voxel stays 0.
  borrowed[0] = 99;
  EXPECT_EQ(static_cast<short *>(copied->GetVolumeData(0)->GetData())[0], 0);

  // Manage: taken over without a copy and freed with the image (a second or
  // mismatched free shows under AddressSanitizer).
  short *handed = new short[8];
  std::fill(handed, handed + 8, short(5));
  auto managed = ShortImage(2, 2, 2);
  // Ownership of the array passes to the image here, so the test does not delete it.
  managed->SetImportVolume(handed, 0, 0, vorn::Image::ManageMemory);
  EXPECT_EQ(managed->GetVolumeData(0)->GetData(), handed);
  // Importing the buffer it already owns again changes nothing.
  managed->SetImportChannel(handed, 0, vorn::Image::ManageMemory);
  managed = nullptr;

  // One volume of several time steps is copied; a managed one is freed at once.
  auto series = ShortImage(2, 2, 2, 2);
  short *second = new short[8];
  std::fill(second, second + 8, short(3));
  // The import covers 8 of the 16 voxels, so it cannot serve as the whole buffer. The pointer must
  // not be used after this call; the checks read the image's own memory instead.
  series->SetImportVolume(second, 1, 0, vorn::Image::ManageMemory);
  EXPECT_EQ(static_cast<short *>(series->GetVolumeData(1)->GetData())[7], 3);
  EXPECT_EQ(static_cast<short *>(series->GetVolumeData(0)->GetData())[0], 0);
}

TEST(Image, AccessorsKeepTheImageAliveAndReadersSeeNothingBeforeTheFirstWrite)
{
  auto image = ShortImage(3, 1, 1);
  {
    const vorn::ImageReadAccessor reader(image);
    EXPECT_EQ(reader.GetData(), nullptr);
    EXPECT_EQ(image->GetVolumeData()->GetData(), nullptr);
  }
  // Allocated on the heap so that the test decides when the accessor dies, after the image pointer
  // has been cleared. Asking for write access is also what makes the buffer appear, since the
  // reader above got null.
  auto *writer = new vorn::ImageWriteAccessor(image);
  ASSERT_NE(writer->GetData(), nullptr);
  EXPECT_EQ(writer->GetSize(), 3 * sizeof(short));
  static_cast<short *>(writer->GetData())[2] = 42;
  bool deleted = false;
  // ITK raises this event when the reference count reaches zero, so the flag tells whether the
  // accessor's reference is the last one.
  image->AddObserver(itk::DeleteEvent(), [&deleted](const itk::EventObject &) { deleted = true; });
  image = nullptr;
  EXPECT_FALSE(deleted);
  EXPECT_EQ(static_cast<const short *>(writer->GetData())[2], 42);
  delete writer;
  EXPECT_TRUE(deleted);
}

TEST(Image, CloneIsDeepAndVtkImageDataSharesTheVoxels)
{
  auto image = ShortImage(4, 3, 2);
  vorn::Vector3D spacing;
  spacing[0] = 0.5;
  spacing[1] = 2;
  spacing[2] = 3;
  image->GetGeometry()->SetSpacing(spacing);
  const std::vector<short> values = Ramp(24);
  image->SetVolume(values.data());
  image->SetProperty("name", vorn::StringProperty::New("original"));

  auto clone = image->Clone();
  EXPECT_NE(clone->GetVolumeData()->GetData(), image->GetVolumeData()->GetData());
  EXPECT_EQ(static_cast<short *>(clone->GetVolumeData()->GetData())[23], 23);
  // Properties are cloned as well, so changing one in the clone leaves the source's alone.
  EXPECT_NE(clone->GetProperty("name").GetPointer(), image->GetProperty("name").GetPointer());
  EXPECT_NE(clone->GetGeometry(), image->GetGeometry());
  EXPECT_DOUBLE_EQ(clone->GetGeometry()->GetSpacing()[0], 0.5);

  vtkImageData *vtk = image->GetVtkImageData();
  int dims[3];
  vtk->GetDimensions(dims);
  EXPECT_EQ(dims[0], 4);
  EXPECT_EQ(dims[2], 2);
  EXPECT_DOUBLE_EQ(vtk->GetSpacing()[1], 2.0);
  EXPECT_EQ(vtk->GetPointData()->GetScalars()->GetVoidPointer(0), image->GetVolumeData()->GetData());
  // Index (3, 2, 1) in a 4 x 3 x 2 image lies at 3 + 2 * 4 + 1 * 12 = 23, the last ramp value.
  EXPECT_EQ(vtk->GetScalarComponentAsDouble(3, 2, 1, 0), 23.0);
  // A repeated call returns the same VTK object rather than a new wrapper.
  EXPECT_EQ(image->GetVtkImageData(), vtk);
  EXPECT_THROW(image->GetVtkImageData(1), vorn::Exception);
}

TEST(Image, SetGeometryTakesPlainGeometriesAsSlicedOnes)
{
  auto image = ShortImage(4, 4, 6, 2);
  auto plain = vorn::Geometry3D::New();
  const double bounds[6] = {0, 4, 0, 4, 0, 6};
  plain->SetFloatBounds(bounds);
  vorn::Point3D origin;
  origin.Fill(7.0);
  plain->SetOrigin(origin);
  // One plain geometry is given for both time steps; each must end up with a sliced geometry of 6
  // slices and the origin of the plain one.
  image->SetGeometry(plain);
  for (unsigned int t = 0; t < 2; ++t)
  {
    ASSERT_NE(image->GetSlicedGeometry(t), nullptr);
    EXPECT_EQ(image->GetSlicedGeometry(t)->GetSlices(), 6u);
    EXPECT_EQ(image->GetSlicedGeometry(t)->GetOrigin()[2], 7.0);
  }
  EXPECT_THROW(image->SetGeometry(nullptr), vorn::Exception);
}

TEST(Image, PrintedFormIsShortAndStable)
{
  auto print = [](const vorn::Image *image) {
    std::ostringstream text;
    image->Print(text);
    const std::string all = text.str();
    // If there were no line break, find would return npos, and adding 1 wraps to 0, which keeps
    // the whole text.
    return all.substr(all.find('\n') + 1); // without the header line and its address
  };
  auto first = ShortImage(2, 3, 4);
  auto second = ShortImage(2, 3, 4);
  first->SetProperty("name", vorn::StringProperty::New("x"));
  second->SetProperty("name", vorn::StringProperty::New("x"));
  const std::vector<short> values = Ramp(24);
  // Only the second image gets voxels. Equal output therefore means that neither the voxel values
  // nor the presence of a buffer shows in the text.
  second->SetVolume(values.data());
  EXPECT_EQ(print(first), print(second));
  EXPECT_NE(print(first).find("Dimensions: 2 3 4"), std::string::npos);
  EXPECT_NE(print(first).find("name: x"), std::string::npos);
  EXPECT_NE(print(first).find("Pixel type: scalar (short)"), std::string::npos);
}
