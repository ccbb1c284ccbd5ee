/*
 * Checks the ways from a toolkit image to an ITK one: a filter that views or copies the voxels, a
 * dispatcher that calls a functor with the matching ITK type, and a cast that converts component
 * types. Helpers build images of a chosen pixel type and shape and capture exception texts and ITK
 * warnings. Refused inputs are followed by checks that the filter or target still holds what it
 * held before. The lifetime and pipeline tests depend on statement order, as they watch reference
 * counts and modification times.
 */
#include "vornBaseDataSource.h"
#include "vornImageAccessByItk.h"
#include "vornImageCast.h"
#include "vornImageReadAccessor.h"
#include "vornImageToItk.h"

#include <gtest/gtest.h>
#include <itkOutputWindow.h>
#include <itkRGBPixel.h>
#include <itkVector.h>
#include <itkEventObject.h>

#include <cmath>
#include <functional>
#include <type_traits>
#include <limits>
#include <string>
#include <vector>

namespace
{
  using C = itk::CommonEnums::IOComponent;
  using K = itk::CommonEnums::IOPixel;

  // T supplies only the size of one component, so it must agree with the component argument; an
  // RGB image of bytes passes unsigned char and 3. The number of extents gives the dimension. No
  // voxels are written.
  template <typename T>
  vorn::Image::Pointer NewImage(C component, K kind, unsigned int components, std::vector<unsigned int> dims)
  {
    auto image = vorn::Image::New();
    const vorn::PixelType type(component, kind, sizeof(T), components, vorn::ComponentTypeAsString(component), "");
    image->Initialize(type, static_cast<unsigned int>(dims.size()), dims.data());
    return image;
  }

  // The vector must hold at least 24 values, as a whole 2 x 3 x 4 volume is read from it. It dies
  // on return, which works because SetVolume copies. Unlike NewImage, the result has data.
  vorn::Image::Pointer ShortImage(std::vector<short> values = std::vector<short>(24, 0))
  {
    auto image = NewImage<short>(C::SHORT, K::SCALAR, 1, {2, 3, 4});
    image->SetVolume(values.data());
    return image;
  }

  /** Keeps what ITK's warning mechanism shows while it lives. */
  class CapturingOutputWindow : public itk::OutputWindow
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(CapturingOutputWindow);
    using Self = CapturingOutputWindow;
    using Pointer = itk::SmartPointer<Self>;
    itkFactorylessNewMacro(Self);

    // Appends, so that a later message does not erase an earlier one.
    void DisplayText(const char *text) override { m_Text += text; }
    std::string m_Text;

  protected:
    CapturingOutputWindow() = default;
  };

  // Swaps ITK's global output window for a capturing one and puts the old one back on destruction,
  // also when a test returns early.
  struct ScopedOutputWindow
  {
    ScopedOutputWindow() : previous(itk::OutputWindow::GetInstance()), window(CapturingOutputWindow::New())
    {
      itk::OutputWindow::SetInstance(window);
      // ITK drops warnings while their global display is off, and the window would then capture
      // nothing.
      itk::Object::GlobalWarningDisplayOn();
    }
    ~ScopedOutputWindow() { itk::OutputWindow::SetInstance(previous); }
    // Declared before the capturing window, so it is initialised first. The smart pointer keeps
    // the old window alive while the global instance points elsewhere.
    itk::OutputWindow::Pointer previous;
    CapturingOutputWindow::Pointer window;
  };

  // Catches ITK exceptions only; others pass on to the test framework. The fallback text matches
  // none of the expected messages, so a missing exception shows up as a failed comparison.
  std::string DescriptionOf(const std::function<void()> &action)
  {
    try
    {
      action();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "<no exception>";
  }

  bool EndsWith(const std::string &text, const std::string &end)
  {
    // The length test must come first, because the unsigned subtraction would wrap for a text
    // shorter than its ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }

  using ShortView = vorn::ImageToItk<itk::Image<short, 3>>;
} // namespace

TEST(ImageToItk, CheckInputRefusesAndLeavesTheFilterUnchanged)
{
  auto filter = ShortView::New();
  auto good = ShortImage();
  filter->SetInput(good.GetPointer());

  // The cast gives the null pointer a type, which overload resolution needs.
  const std::string null = DescriptionOf([&] { filter->SetInput(static_cast<vorn::Image *>(nullptr)); });
  // Searching backwards from position 0 can match only at the start. Beginning and end are tested
  // separately because ITK puts the object's address between them.
  EXPECT_EQ(null.rfind("ITK ERROR: ImageSource(", 0), 0u) << null;
  EXPECT_TRUE(EndsWith(null, "): image is null")) << null;

  auto fourD = NewImage<short>(C::SHORT, K::SCALAR, 1, {2, 2, 2, 2});
  EXPECT_TRUE(
      EndsWith(DescriptionOf([&] { filter->SetInput(fourD.GetPointer()); }), "image has dimension 4 instead of 3"));

  auto floats = NewImage<float>(C::FLOAT, K::SCALAR, 1, {2, 2, 2});
  EXPECT_TRUE(EndsWith(DescriptionOf([&] { filter->SetInput(floats.GetPointer()); }), "image has wrong pixel type "));

  // Three refusals later, the first image is still the input and no second slot has been filled.
  EXPECT_EQ(filter->GetInput(0), good.GetPointer());
  EXPECT_EQ(filter->GetInput(1), nullptr);
}

TEST(ImageToItk, FixedSizePixelsMustHaveTheirComponentCount)
{
  // 28 components viewed as 252 would read 1008 bytes per 112-byte voxel.
  auto sh = NewImage<float>(C::FLOAT, K::VECTOR, 28, {2, 2, 2});
  auto odfView = vorn::ImageToItk<itk::Image<itk::Vector<float, 252>, 3>>::New();
  EXPECT_TRUE(EndsWith(DescriptionOf([&] { odfView->SetInput(sh.GetPointer()); }), "image has wrong pixel type "));
  itk::Image<itk::Vector<float, 252>, 3>::Pointer odf;
  // The cast applies the same rule, and on failure its output pointer stays null.
  EXPECT_THROW(vorn::CastToItkImage(sh.GetPointer(), odf), itk::ExceptionObject);
  EXPECT_TRUE(odf.IsNull());

  // The right count is taken, and a vector image takes any.
  auto shView = vorn::ImageToItk<itk::Image<itk::Vector<float, 28>, 3>>::New();
  EXPECT_NO_THROW(shView->SetInput(sh.GetPointer()));
  auto anyView = vorn::ImageToItk<itk::VectorImage<float, 3>>::New();
  anyView->SetInput(sh.GetPointer());
  anyView->Update();
  // The image has no written voxels, so the count of 28 comes from its pixel type and not from its
  // data.
  EXPECT_EQ(anyView->GetOutput()->GetNumberOfComponentsPerPixel(), 28u);
}

TEST(ImageToItk, SharedViewWritesThroughAndTheCopyDoesNot)
{
  auto image = ShortImage();
  auto shared = vorn::ImageToItkImage<short, 3>(image.GetPointer());
  itk::Image<short, 3>::IndexType index = {{1, 2, 3}};
  shared->SetPixel(index, 77);
  // The temporary accessor is gone after this statement; the pointer stays usable because the
  // image keeps the buffer. Index (1, 2, 3) in 2 x 3 x 4 lies at 1 + 4 + 18 = 23, the last voxel.
  const short *voxels = static_cast<const short *>(vorn::ImageReadAccessor(image).GetData());
  EXPECT_EQ(voxels[1 + 2 * 2 + 3 * 6], 77);

  auto copy = ShortView::New();
  copy->SetInput(image.GetPointer());
  // Must be set before Update, which is when the output's memory is shared or copied.
  copy->CopyMemFlagOn();
  copy->Update();
  itk::Image<short, 3>::Pointer copied = copy->GetOutput();
  EXPECT_EQ(copied->GetPixel(index), 77);
  copied->SetPixel(index, 5);
  EXPECT_EQ(voxels[1 + 2 * 2 + 3 * 6], 77);

  // The shared view keeps the toolkit image's memory alive.
  copy = nullptr;
  // The copying filter had to go first, since it holds a reference to its input and would keep the
  // image alive whatever the shared view does.
  bool deleted = false;
  image->AddObserver(itk::DeleteEvent(), [&deleted](const itk::EventObject &) { deleted = true; });
  image = nullptr;
  EXPECT_FALSE(deleted);
  EXPECT_EQ(shared->GetPixel(index), 77);
  shared = nullptr;
  EXPECT_TRUE(deleted);
}

TEST(ImageToItk, ImageWithoutDataWarnsAndGivesAnEmptyBufferedRegion)
{
  auto image = NewImage<short>(C::SHORT, K::SCALAR, 1, {2, 3, 4});
  const vorn::Image *constImage = image;
  auto filter = ShortView::New();
  filter->SetInput(constImage);
  // Installed before Update, which issues the warning.
  ScopedOutputWindow output;
  EXPECT_NO_THROW(filter->Update());
  EXPECT_NE(output.window->m_Text.find("no image data to import in ITK image"), std::string::npos);
  // The buffered region is empty while the largest possible region keeps the full 2 * 3 * 4 = 24
  // voxels, so callers must test the buffered one before reading.
  EXPECT_EQ(filter->GetOutput()->GetBufferedRegion().GetNumberOfPixels(), 0u);
  EXPECT_EQ(filter->GetOutput()->GetLargestPossibleRegion().GetNumberOfPixels(), 24u);
}

TEST(ImageToItk, SecondSetInputIsConvertedAndUpdateWithoutInputThrows)
{
  auto first = ShortImage();
  // An x extent of 5 instead of 2 lets the output's size tell which input was converted.
  auto second = NewImage<short>(C::SHORT, K::SCALAR, 1, {5, 1, 1});
  auto filter = ShortView::New();
  filter->SetInput(first.GetPointer());
  filter->SetInput(second.GetPointer());
  EXPECT_EQ(filter->GetInput(0), second.GetPointer());
  // The newer image takes slot 0 and the earlier one moves to slot 1.
  EXPECT_EQ(filter->GetInput(1), first.GetPointer());
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetLargestPossibleRegion().GetSize()[0], 5u);

  EXPECT_THROW(ShortView::New()->Update(), itk::ExceptionObject);
}

TEST(ImageToItk, FourDimensionalViewsPutTimeOutsideSpace)
{
  auto image = NewImage<float>(C::FLOAT, K::SCALAR, 1, {2, 2, 2, 3});
  vorn::Vector3D spacing;
  spacing[0] = 2;
  spacing[1] = 3;
  spacing[2] = 4;
  for (unsigned int t = 0; t < 3; ++t)
    image->GetGeometry(t)->SetSpacing(spacing);
  auto view = vorn::ImageToItkImage<float, 4>(image.GetPointer());
  EXPECT_EQ(view->GetSpacing()[2], 4.0);
  // Time gets unit spacing and a zero origin, whatever the spatial spacing of 2, 3 and 4.
  EXPECT_EQ(view->GetSpacing()[3], 1.0);
  EXPECT_EQ(view->GetOrigin()[3], 0.0);
  EXPECT_EQ(view->GetLargestPossibleRegion().GetSize()[3], 3u);
  // Covers the last row and the last column of the 4 x 4 direction matrix: 1 where they meet and 0
  // elsewhere, so time does not mix with any spatial axis.
  for (unsigned int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(view->GetDirection()[3][i], i == 3 ? 1.0 : 0.0);
    EXPECT_EQ(view->GetDirection()[i][3], i == 3 ? 1.0 : 0.0);
  }
}

namespace
{
  /** A source that looks at its own output through a view while it updates. */
  class SelfViewingSource : public vorn::BaseDataSource
  {
  public:
    vornClassMacro(SelfViewingSource, vorn::BaseDataSource);
    itkFactorylessNewMacro(Self);

    int runs = 0;
    bool updatingDuringRun = false;
    unsigned long viewedPixels = 0;

  protected:
    // The output has to exist before the first Update. A virtual call in a constructor resolves to
    // the class under construction, so this uses the MakeOutput below.
    SelfViewingSource()
    {
      this->SetNumberOfRequiredOutputs(1);
      this->SetNthOutput(0, this->MakeOutput(0));
    }

    // GenerateData casts its output to this type and uses the result unchecked, so the two must
    // stay in step.
    itk::DataObject::Pointer MakeOutput(DataObjectPointerArraySizeType) override
    {
      return vorn::Image::New().GetPointer();
    }

    // The output is initialised first because the view takes its type, dimension and extents from
    // it. The view's Update then runs inside the source's own, which is the nested case under
    // test.
    void GenerateData() override
    {
      ++runs;
      // Recorded here because the state exists only while the source runs.
      updatingDuringRun = this->Updating();
      auto *output = dynamic_cast<vorn::Image *>(this->GetOutput(0));
      const unsigned int dims[3] = {3, 2, 2};
      output->Initialize(vorn::MakePixelType<itk::Image<short, 3>>(1), 3, dims);
      auto view = ShortView::New();
      view->SetInput(output);
      view->Update();
      // Expected to be 3 * 2 * 2 = 12 although no voxel was written, unlike the view of a const
      // image without data, which is empty.
      viewedPixels = view->GetOutput()->GetBufferedRegion().GetNumberOfPixels();
    }
  };
} // namespace

TEST(ImageToItk, ViewingTheOutputOfAnUpdatingSourceLeavesTheSourceAlone)
{
  auto source = SelfViewingSource::New();
  // Taken after construction, which itself modifies the source, and before the update that must
  // not.
  const auto sourceTime = source->GetMTime();
  source->Update();
  // Asking the source for its output information again would mark it modified.
  EXPECT_EQ(source->GetMTime(), sourceTime);
  EXPECT_TRUE(source->updatingDuringRun);
  EXPECT_EQ(source->viewedPixels, 12u);
  // Nothing has changed since the first update, so this one must not run GenerateData again. A
  // source marked modified by its own view would run on every update.
  source->Update();
  EXPECT_EQ(source->runs, 1);
}

TEST(AccessByItk, DispatchesScalarTypesAndRefusesOthers)
{
  auto floats = NewImage<float>(C::FLOAT, K::SCALAR, 1, {2, 2, 2});
  std::string seen;
  // The generic lambda is compiled for each candidate type, but at run time it receives the one
  // matching the image. It writes the variable itself, so the check below also proves that it was
  // called.
  vorn::AccessByItk(floats.GetPointer(),
                    [&seen](auto *itkImage)
                    {
                      using ImageType = std::remove_pointer_t<decltype(itkImage)>;
                      seen = std::is_same_v<typename ImageType::PixelType, float> ? "float" : "other";
                      EXPECT_EQ(itkImage->GetLargestPossibleRegion().GetNumberOfPixels(), 8u);
                    });
  EXPECT_EQ(seen, "float");

  auto flat = NewImage<short>(C::SHORT, K::SCALAR, 1, {4, 4});
  try
  {
    // Reaching the next line means that nothing was thrown, so the functor can stay empty.
    vorn::AccessByItk(flat.GetPointer(), [](auto *) {});
    ADD_FAILURE() << "no exception";
  }
  catch (const vorn::AccessByItkException &e)
  {
    EXPECT_STREQ(e.what(), "Dimension 2 is not in (3)");
  }

  auto rgb = NewImage<unsigned char>(C::UCHAR, K::RGB, 3, {2, 2, 2});
  try
  {
    vorn::AccessByItk(rgb.GetPointer(), [](auto *) {});
    ADD_FAILURE() << "no exception";
  }
  catch (const std::runtime_error &e)
  {
    // The whole text is compared, including the uneven blanks in the type list.
    EXPECT_EQ(std::string(e.what()),
              "Pixel type " + rgb->GetPixelType(0).GetPixelTypeAsString() +
                  " is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)");
  }
}

TEST(CastToItkImage, ConvertsComponentTypesWithSaturation)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {1e9, -1e9, nan, 2.7, -2.7, inf, -inf, 12.0};
  auto doubles = NewImage<double>(C::DOUBLE, K::SCALAR, 1, {2, 2, 2});
  doubles->SetVolume(values.data());

  itk::Image<short, 3>::Pointer shorts;
  vorn::CastToItkImage(doubles.GetPointer(), shorts);
  // Values beyond the range take the nearest limit, infinities too; NaN becomes 0; fractions are
  // cut towards zero, so 2.7 gives 2 and -2.7 gives -2.
  const std::vector<short> expectedShorts = {32767, -32768, 0, 2, -2, 32767, -32768, 12};
  EXPECT_EQ(std::vector<short>(shorts->GetBufferPointer(), shorts->GetBufferPointer() + 8), expectedShorts);

  itk::Image<unsigned char, 3>::Pointer bytes;
  vorn::CastToItkImage(doubles.GetPointer(), bytes);
  EXPECT_EQ(bytes->GetBufferPointer()[1], 0);
  EXPECT_EQ(bytes->GetBufferPointer()[0], 255);

  const std::vector<unsigned short> large = {65535, 40000, 1, 0, 0, 0, 0, 0};
  auto ushorts = NewImage<unsigned short>(C::USHORT, K::SCALAR, 1, {2, 2, 2});
  ushorts->SetVolume(large.data());
  // The pointer still holds the earlier result, which is replaced. 40000 is clamped to 32767 where
  // a plain conversion would wrap to -25536.
  vorn::CastToItkImage(ushorts.GetPointer(), shorts);
  EXPECT_EQ(shorts->GetBufferPointer()[0], 32767);
  EXPECT_EQ(shorts->GetBufferPointer()[1], 32767);
  EXPECT_EQ(shorts->GetBufferPointer()[2], 1);

  itk::Image<float, 3>::Pointer floats;
  vorn::CastToItkImage(doubles.GetPointer(), floats);
  // A float target can represent NaN and infinity, so they pass through. 1e9 is exact in float,
  // which allows the equality test below.
  EXPECT_TRUE(std::isnan(floats->GetBufferPointer()[2]));
  EXPECT_EQ(floats->GetBufferPointer()[0], 1e9f);
  EXPECT_TRUE(std::isinf(floats->GetBufferPointer()[6]));
}

TEST(CastToItkImage, RefusesKindsThatDoNotFitAndLeavesTheTargetAlone)
{
  auto rgba = NewImage<unsigned char>(C::UCHAR, K::RGBA, 4, {2, 2, 2});
  itk::Image<float, 3>::Pointer target = itk::Image<float, 3>::New();
  // Remembers the address only, to show that a failed cast does not swap the target for another
  // image.
  const itk::Image<float, 3> *before = target;
  EXPECT_THROW(vorn::CastToItkImage(rgba.GetPointer(), target), itk::ExceptionObject);
  EXPECT_EQ(target.GetPointer(), before);

  auto series = NewImage<float>(C::FLOAT, K::SCALAR, 1, {2, 2, 2, 3});
  // The pixel type fits here; the fourth dimension alone is the reason to refuse.
  EXPECT_THROW(vorn::CastToItkImage(series.GetPointer(), target), itk::ExceptionObject);
  EXPECT_THROW(vorn::CastToItkImage(static_cast<const vorn::Image *>(nullptr), target), itk::ExceptionObject);

  // Components of any kind fit a vector image, and a never-written image reads as zeros.
  itk::VectorImage<short, 3>::Pointer vectors;
  vorn::CastToItkImage(rgba.GetPointer(), vectors);
  EXPECT_EQ(vectors->GetNumberOfComponentsPerPixel(), 4u);
  // Eight voxels of 4 components make 32 values, so 31 is the last one.
  EXPECT_EQ(vectors->GetBufferPointer()[31], 0);
}
