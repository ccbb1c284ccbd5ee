#include "vornAbstractFileReader.h"
#include "vornCommandLineLoadHelpers.h"
#include "vornImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornStringProperty.h"
#include "vornTestCaptureStdout.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>

namespace
{
  /** Stands in for a tractogram type. */
  class TestTractogram : public vorn::BaseData
  {
  public:
    vornClassMacro(TestTractogram, vorn::BaseData);
    itkFactorylessNewMacro(Self);

  protected:
    TestTractogram() = default;
  };

  /** Reads what its function makes, from files with its extension. */
  class MakingReader : public vorn::AbstractFileReader
  {
  public:
    using Make = std::function<std::vector<vorn::BaseData::Pointer>()>;
    MakingReader(const std::string &extension, const std::string &description, Make make)
      : AbstractFileReader(MimeType(extension), description), m_Make(std::move(make))
    {
      RegisterService();
    }
    std::vector<vorn::BaseData::Pointer> DoRead() override { return m_Make(); }
    MakingReader *Clone() const override { return new MakingReader(*this); }

  private:
    static vorn::CustomMimeType MimeType(const std::string &extension)
    {
      vorn::CustomMimeType mimeType("TEST_" + extension);
      mimeType.AddExtension(extension);
      return mimeType;
    }
    MakingReader(const MakingReader &other) = default;

    Make m_Make;
  };

  vorn::BaseData::Pointer Named(vorn::BaseData::Pointer data, const std::string &name)
  {
    data->SetProperty("name", vorn::StringProperty::New(name));
    return data;
  }

  std::string NameOf(const vorn::BaseData *data)
  {
    std::string name;
    if (data)
      data->GetPropertyList()->GetStringProperty("name", name);
    return name;
  }

  class LoadHelpersTest : public ::testing::Test
  {
  protected:
    std::string File(const std::string &name)
    {
      const std::string path = m_Folder.File(name);
      std::ofstream(path) << "x";
      return path;
    }

    vorn::testing::TemporaryDirectory m_Folder;
    MakingReader m_Empty{"empty", "Empty", [] { return std::vector<vorn::BaseData::Pointer>(); }};
    MakingReader m_Null{"null", "Null", [] { return std::vector<vorn::BaseData::Pointer>{nullptr}; }};
    MakingReader m_Tract{"tract", "Tractogram", [] {
                           return std::vector<vorn::BaseData::Pointer>{Named(TestTractogram::New().GetPointer(), "A")};
                         }};
    MakingReader m_OtherTract{"tract", "Other tractogram", [] {
                                return std::vector<vorn::BaseData::Pointer>{
                                  Named(TestTractogram::New().GetPointer(), "B")};
                              }};
    MakingReader m_Image{"image", "Image", [] {
                           return std::vector<vorn::BaseData::Pointer>{Named(vorn::Image::New().GetPointer(), "I")};
                         }};
    MakingReader m_Many{"many", "Many", [] {
                          return std::vector<vorn::BaseData::Pointer>{Named(TestTractogram::New().GetPointer(), "first"),
                                                                      Named(vorn::Image::New().GetPointer(), "second")};
                        }};
  };
} // namespace

TEST_F(LoadHelpersTest, NothingReadIsOutOfRangeWithTheMessageOnlyForTractograms)
{
  const std::string empty = File("a.empty");
  {
    vorn::testing::CaptureStdout out;
    EXPECT_THROW(LoadAs<vorn::Image>(empty, nullptr), std::out_of_range);
    EXPECT_EQ(out.Stop(), "");
  }
  {
    vorn::testing::CaptureStdout out;
    EXPECT_THROW(LoadTractogram<TestTractogram>(empty), std::out_of_range);
    EXPECT_EQ(out.Stop(), "File " + empty + " could not be read!");
  }
}

TEST_F(LoadHelpersTest, TheFirstObjectAsTheTypeAskedForElseNull)
{
  vorn::testing::CaptureStdout out;
  EXPECT_EQ(NameOf(LoadAs<TestTractogram>(File("a.tract"), nullptr)), "A");
  EXPECT_EQ(NameOf(LoadTractogram<TestTractogram>(File("b.tract"))), "A");
  EXPECT_FALSE(LoadAs<TestTractogram>(File("a.image"), nullptr)) << "another type";
  EXPECT_FALSE(LoadTractogram<TestTractogram>(File("b.image")));
  EXPECT_FALSE(LoadAs<vorn::Image>(File("a.null"), nullptr)) << "a null object";
  EXPECT_EQ(NameOf(LoadAs<TestTractogram>(File("a.many"), nullptr)), "first") << "the others are dropped";
  EXPECT_FALSE(LoadAs<vorn::Image>(File("b.many"), nullptr)) << "only the first counts";

  vorn::PreferenceListReaderOptionsFunctor other({"Other tractogram"}, {});
  EXPECT_EQ(NameOf(LoadAs<TestTractogram>(File("c.tract"), &other)), "B");
  EXPECT_EQ(out.Stop(), "");

  EXPECT_THROW(LoadAs<vorn::Image>(m_Folder.File("missing.image"), nullptr), vorn::Exception)
    << "IOUtil's failures pass";
}
