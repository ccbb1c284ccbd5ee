// Pixel memory that moves between ITK and toolkit images without a copy.

#include "itkImportVornImageContainer.h"
#include "vornGeometry3D.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageAccessorBase.h"
#include "vornImageCast.h"
#include "vornStringProperty.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkVector.h>
#include <itkVectorImage.h>

#include <numeric>
#include <sstream>
#include <vector>

namespace
{
  /** An accessor over memory of the test's own that counts its deletions. */
  class CountingAccessor : public vorn::ImageAccessorBase
  {
  public:
    // Only the base class sees the data pointer and size; this class adds nothing but the counter,
    // so a count of one means the accessor was destroyed exactly once.
    CountingAccessor(void *data, std::size_t size, int &deletions)
        : vorn::ImageAccessorBase(data, size), m_Deletions(deletions)
    {
    }
    ~CountingAccessor() override { ++m_Deletions; }

  private:
    // Held by reference because the count is read after the accessor is gone. The referenced int
    // must therefore outlive whatever container owns the accessor.
    int &m_Deletions;
  };

  // Builds a 3x3x3 image in which the component at flat index i holds the value i, so a test can
  // check one element and know the whole offset. With 4 components there are 27 * 4 = 108 values
  // and the last, at index 107, is 107. For pixel types of fixed length the argument must equal
  // that length, since it sets the loop bound.
  template <typename TImage>
  typename TImage::Pointer FilledImage(unsigned int components = 1)
  {
    auto image = TImage::New();
    typename TImage::SizeType size;
    size.Fill(3);
    image->SetRegions(size);
    // Has to come before Allocate, because a VectorImage sizes its buffer from the vector length.
    image->SetNumberOfComponentsPerPixel(components);
    image->Allocate();
    using Component = typename vorn::PixelTypeTraits<typename TImage::PixelType>::ComponentType;
    // Views pixels such as itk::Vector as a flat run of components, so one loop serves scalar and
    // multi-component images.
    auto *values = reinterpret_cast<Component *>(image->GetBufferPointer());
    for (std::size_t i = 0; i < 27 * components; ++i)
      values[i] = static_cast<Component>(i);
    return image;
  }
} // namespace

TEST(ImportVornImageContainer, TakesBytesAndOwnsTheAccessor)
{
  // The vector keeps ownership of the doubles, which is why they can still be read once container
  // and accessor are gone.
  std::vector<double> memory(5, 1.5);
  int deletions = 0;
  {
    auto container = itk::ImportVornImageContainer<unsigned long, double>::New();
    EXPECT_EQ(container->Size(), 0u);
    EXPECT_TRUE(container->GetContainerManageMemory());
    // The size is given in bytes: 40 bytes of 8-byte doubles give the 5 elements expected below.
    container->SetImageAccessor(new CountingAccessor(memory.data(), 40, deletions), 40);
    EXPECT_EQ(container->Size(), 5u);
    EXPECT_EQ(container->Capacity(), 5u);
    // The flag must drop, or the container would free a buffer that belongs to the accessor's
    // side.
    EXPECT_FALSE(container->GetContainerManageMemory());
    EXPECT_EQ(container->GetImportPointer(), memory.data());
  }
  // Leaving the scope released the last reference to the container, and its accessor went with it.
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(memory[4], 1.5);

  std::vector<float> floats(3);
  auto floatContainer = itk::ImportVornImageContainer<unsigned long, float>::New();
  // Memory it manages itself is freed before the import.
  floatContainer->Reserve(100);
  // Ten bytes hold two whole 4-byte floats; the two bytes left over do not count as an element.
  floatContainer->SetImageAccessor(new CountingAccessor(floats.data(), 10, deletions), 10);
  EXPECT_EQ(floatContainer->Size(), 2u);
  EXPECT_EQ(floatContainer->GetImportPointer(), floats.data());
  // Dropping the only reference destroys the container, which takes the shared counter from 1 to
  // 2.
  floatContainer = nullptr;
  EXPECT_EQ(deletions, 2);

  // A container that never got an accessor deletes none.
  itk::ImportVornImageContainer<unsigned long, float>::New();
  EXPECT_EQ(deletions, 2);
}

TEST(ImportVornImageContainer, NameAndPrintedAccessor)
{
  using FloatContainer = itk::ImportVornImageContainer<unsigned long, float>;
  using DoubleContainer = itk::ImportVornImageContainer<unsigned long, double>;
  using VectorContainer = itk::ImportVornImageContainer<unsigned long, itk::Vector<float, 6>>;
  // The reported name carries no trace of the element type, so it is the same for scalar and
  // vector elements.
  EXPECT_STREQ(FloatContainer::New()->GetNameOfClass(), "ImportVornImageContainer");
  EXPECT_STREQ(DoubleContainer::New()->GetNameOfClass(), "ImportVornImageContainer");
  EXPECT_STREQ(VectorContainer::New()->GetNameOfClass(), "ImportVornImageContainer");
  std::ostringstream printed;
  itk::ImportVornImageContainer<unsigned long, float>::New()->Print(printed);
  std::ostringstream null;
  // The text of a null pointer differs between standard libraries, so the expected line is
  // streamed the same way instead of being spelled out.
  null << "ImageAccessor: " << static_cast<const void *>(nullptr) << "\n";
  const std::string text = printed.str();
  EXPECT_NE(text.find(null.str()), std::string::npos) << text;
  EXPECT_EQ(text.find("Container manages memory"), std::string::npos);
}

TEST(CastToVornImage, NewOrReinitialisedImageWithACopyOfThePixels)
{
  using Dwi = itk::VectorImage<short, 3>;
  auto dwi = Dwi::New();
  Dwi::SizeType size = {{2, 3, 4}};
  dwi->SetRegions(size);
  dwi->SetVectorLength(7);
  dwi->Allocate();
  // 2 * 3 * 4 voxels of 7 components make 168 shorts, numbered 0 to 167.
  std::iota(dwi->GetBufferPointer(), dwi->GetBufferPointer() + 2 * 3 * 4 * 7, short(0));

  vorn::Image::Pointer fresh;
  vorn::CastToVornImage(dwi.GetPointer(), fresh);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->GetDimension(2), 4u);
  EXPECT_EQ(fresh->GetTimeSteps(), 1u);
  // The vector length of a VectorImage is known only at run time, so it is passed in to build the
  // expected type.
  EXPECT_EQ(fresh->GetPixelType(0), vorn::MakePixelType<Dwi>(7));

  auto kept = vorn::Image::New();
  kept->SetProperty("DWMRI.Modality", vorn::StringProperty::New("DWMRI"));
  // Both pointers refer to one image. If the cast replaced the output instead of reusing it, they
  // would differ afterwards.
  vorn::Image::Pointer output = kept;
  vorn::CastToVornImage(dwi.GetPointer(), output);
  EXPECT_EQ(output.GetPointer(), kept.GetPointer());
  EXPECT_NE(kept->GetProperty("DWMRI.Modality"), nullptr);
  // Changing the source after the cast tells a copy from a shared buffer: the toolkit image must
  // still hold 167 in its last component.
  dwi->GetBufferPointer()[167] = -1;
  const short *copied = static_cast<const short *>(kept->GetVolumeData()->GetData());
  EXPECT_EQ(copied[167], 167);

  EXPECT_THROW(vorn::CastToVornImage(static_cast<const Dwi *>(nullptr), output), vorn::Exception);
  auto empty = Dwi::New();
  // Regions are set but Allocate is not called, so there are no pixels to copy.
  empty->SetRegions(size);
  EXPECT_THROW(vorn::CastToVornImage(empty.GetPointer(), output), vorn::Exception);
  // Neither failed cast may have touched the output, which is still the 7-component image.
  EXPECT_EQ(kept->GetPixelType(0).GetNumberOfComponents(), 7u);
}

TEST(ManageMemory, TakesAnItkBufferOverWithoutACopy)
{
  // The hand-over of a DWI reader: import with ManageMemory, then the ITK
  // container lets go. The buffer is freed once, by the image (checked
  // under AddressSanitizer).
  auto dwi = FilledImage<itk::VectorImage<short, 3>>(4);
  auto image = vorn::Image::New();
  image->InitializeByItk(dwi.GetPointer());
  short *buffer = dwi->GetBufferPointer();
  image->SetImportVolume(buffer, 0, 0, vorn::Image::ManageMemory);
  // Must precede the release of the ITK image. With the flag still on, the ITK container would
  // free the buffer that the toolkit image now owns.
  dwi->GetPixelContainer()->ContainerManageMemoryOff();
  dwi = nullptr;
  EXPECT_EQ(image->GetVolumeData()->GetData(), buffer);
  EXPECT_EQ(buffer[107], 107);

  using Sh = itk::Image<itk::Vector<float, 6>, 3>;
  auto sh = FilledImage<Sh>(6);
  auto shImage = vorn::Image::New();
  shImage->InitializeByItk(sh.GetPointer());
  shImage->SetImportChannel(sh->GetBufferPointer(), 0, vorn::Image::ManageMemory);
  sh->GetPixelContainer()->ContainerManageMemoryOff();
  sh = nullptr;
  // 27 voxels of 6 floats make 162 values, so index 161 is the last one.
  EXPECT_EQ(static_cast<const float *>(shImage->GetVolumeData()->GetData())[161], 161.0f);
}

TEST(GrabItkImageMemory, UsesTheItkBufferInPlace)
{
  auto itkImage = FilledImage<itk::Image<double, 3>>();
  double *buffer = itkImage->GetBufferPointer();
  vorn::Image::Pointer image = vorn::GrabItkImageMemory(itkImage.GetPointer());
  EXPECT_EQ(image->GetVolumeData()->GetData(), buffer);

  // Already viewing that buffer: unchanged, the geometry argument ignored.
  auto geometry = vorn::Geometry3D::New();
  vorn::Point3D origin;
  origin.Fill(5.0);
  geometry->SetOrigin(origin);
  // Taken before the repeated grab, so an unnecessary re-initialisation would show up as a newer
  // time.
  const auto mtime = image->GetMTime();
  EXPECT_EQ(vorn::GrabItkImageMemory(itkImage.GetPointer(), image, geometry, false), image);
  EXPECT_EQ(image->GetMTime(), mtime);
  EXPECT_EQ(image->GetGeometry()->GetOrigin()[0], 0.0);

  // Either side may go first; the buffer lives until both have gone.
  itkImage = nullptr;
  EXPECT_EQ(static_cast<const double *>(image->GetVolumeData()->GetData())[26], 26.0);

  auto bytes = FilledImage<itk::Image<unsigned char, 3>>();
  auto target = vorn::Image::New();
  auto grabbed = vorn::GrabItkImageMemory(bytes.GetPointer(), target, geometry);
  EXPECT_EQ(grabbed.GetPointer(), target.GetPointer());
  EXPECT_EQ(target->GetGeometry()->GetOrigin()[1], 5.0);
  // The target takes over the geometry's values but holds an object of its own.
  EXPECT_NE(target->GetGeometry(), geometry.GetPointer());
  // Both pointers refer to the same toolkit image, so both must go before the ITK side is the only
  // user left.
  target = nullptr;
  grabbed = nullptr;
  EXPECT_EQ(bytes->GetBufferPointer()[26], 26);

  auto dwi = FilledImage<itk::VectorImage<short, 3>>(3);
  auto dwiImage = vorn::GrabItkImageMemory(dwi.GetPointer());
  EXPECT_EQ(dwiImage->GetPixelType(0).GetNumberOfComponents(), 3u);
  EXPECT_EQ(dwiImage->GetVolumeData()->GetData(), dwi->GetBufferPointer());

  EXPECT_THROW(vorn::GrabItkImageMemory(static_cast<itk::Image<double, 3> *>(nullptr)), vorn::Exception);
}

// A target that already holds other voxels is re-initialised in place: it
// takes the ITK image's grid and buffer and keeps its property list.
TEST(GrabItkImageMemory, ReinitialisesATargetHoldingAnotherBuffer)
{
  auto old = FilledImage<itk::Image<float, 3>>();
  auto target = vorn::GrabItkImageMemory(old.GetPointer());
  target->SetProperty("name", vorn::StringProperty::New("kept"));
  // Kept as a raw pointer to check identity: the list itself must survive, not just an equal copy
  // of it.
  vorn::PropertyList *properties = target->GetPropertyList();

  auto dwi = FilledImage<itk::VectorImage<short, 3>>(4);
  auto grabbed = vorn::GrabItkImageMemory(dwi.GetPointer(), target, nullptr, false);
  EXPECT_EQ(grabbed.GetPointer(), target.GetPointer());
  EXPECT_EQ(target->GetPixelType(0).GetNumberOfComponents(), 4u);
  EXPECT_EQ(target->GetVolumeData()->GetData(), dwi->GetBufferPointer());
  EXPECT_EQ(target->GetPropertyList(), properties);
  EXPECT_EQ(target->GetProperty("name")->GetValueAsString(), "kept");
}
