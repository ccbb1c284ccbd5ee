/*
 * Exercises the rendering helper with small images and reference pictures that the tests write
 * into temporary folders themselves. The tests begin by making a helper through a macro that deals
 * with a machine lacking OpenGL. They then check which command-line words are loaded as data, what
 * is logged when loading fails, and when a rendered scene matches a saved picture. Comparisons
 * receive the reference through "-V" and the output folder through "-T", in an argument list whose
 * owner must outlive the call.
 */
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornLevelWindowProperty.h"
#include "vornRenderingTestHelper.h"

#include "vornTestCapturingLogBackend.h"
#include "vornTestRequireRendering.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImage.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
  /** A helper of 96 x 64 pixels (a square image leaves background at the sides), or null (and the test skipped or failed) without OpenGL. */
  std::unique_ptr<vorn::RenderingTestHelper> MakeHelper(std::string &whyNot)
  {
    // Only the exception for a test that cannot run becomes null plus a reason. Other exceptions
    // pass through and fail the test, so real errors are not mistaken for an absent display.
    try
    {
      return std::make_unique<vorn::RenderingTestHelper>(96, 64);
    }
    catch (const vorn::TestNotRunException &e)
    {
      whyNot = e.GetDescription();
      return nullptr;
    }
  }

// A macro rather than a function, because a GoogleTest skip returns only from the function it is
// written in, which must be the test body. It also declares whyNot, so it can be used once per
// scope.
#define VORN_MAKE_HELPER(helper)                                                                                       \
  std::string whyNot;                                                                                                  \
  std::unique_ptr<vorn::RenderingTestHelper> helper = MakeHelper(whyNot);                                              \
  VORN_REQUIRE_RENDERING_OR_SKIP(helper != nullptr, whyNot)

  /** A small image file: a bright square on dark ground. */
  std::string WriteImage(const vorn::testing::TemporaryDirectory &folder, const std::string &name)
  {
    auto image = vorn::Image::New();
    const unsigned int size[3] = {8, 8, 2};
    image->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, size);
    std::vector<float> voxels(8 * 8 * 2, 0.0f);
    for (unsigned int y = 2; y < 6; ++y)
      for (unsigned int x = 2; x < 6; ++x)
        voxels[x + 8 * y] = voxels[64 + x + 8 * y] = 100.0f;
    image->SetVolume(voxels.data());
    const std::string path = folder.File(name);
    vorn::IOUtil::Save(image, path);
    return path;
  }

  std::size_t NodeCount(vorn::RenderingTestHelper &helper)
  {
    return helper.GetDataStorage()->GetAll()->size();
  }

  // Filtering by module name keeps messages of other modules, such as those that read files, out
  // of the counts the tests check.
  std::vector<std::string> MessagesOf(const vorn::testing::CapturingLogBackend &log)
  {
    std::vector<std::string> messages;
    for (const auto &record : log.Records())
      if (record.moduleName == "VornTestingHelper")
        messages.push_back(record.message);
    return messages;
  }

  // Offers words in the shape of main's parameters. The pointers lead into the strings held here,
  // so the object must outlive their use and should not be copied. No null pointer ends the array;
  // readers have to go by argc.
  struct Arguments
  {
    explicit Arguments(std::vector<std::string> words) : m_Words(std::move(words))
    {
      for (std::string &word : m_Words)
        m_Pointers.push_back(word.data());
    }
    int argc() const { return static_cast<int>(m_Pointers.size()); }
    char **argv() { return m_Pointers.data(); }

  private:
    std::vector<std::string> m_Words;
    std::vector<char *> m_Pointers;
  };
} // namespace

TEST(RenderingTestHelper, LoadsTheDataFilesBeforeTheFirstComparisonOption)
{
  // This helper is not used further. It ends the test early without OpenGL, before the loop
  // constructs helpers directly, where the exception would not be caught.
  VORN_MAKE_HELPER(unused);
  vorn::testing::TemporaryDirectory folder;
  const std::string a = WriteImage(folder, "a.nrrd");
  const std::string b = WriteImage(folder, "b.nrrd");
  struct Case
  {
    std::vector<std::string> words;
    std::size_t nodes;
  };
  // The first word is the program name and is not loaded. Loading stops at the first option: in
  // the first case a and b count, but the a after "-V" does not, which gives 2; with "-T" in front
  // nothing is loaded.
  for (const Case &c : {Case{{"test", a, b, "-V", a, "-T", folder.Path().string()}, 2},
                        Case{{"test", "-T", a, b}, 0}, Case{{"test", a, "-V", b}, 1}, Case{{"test"}, 0}})
  {
    Arguments arguments(c.words);
    vorn::RenderingTestHelper helper(32, 32, arguments.argc(), arguments.argv());
    EXPECT_EQ(NodeCount(helper), c.nodes) << c.words.size() << " words";
  }
}

TEST(RenderingTestHelper, AFailedLoadLogsOneMessageAndTheNextFileLoads)
{
  VORN_MAKE_HELPER(helper);
  vorn::testing::TemporaryDirectory folder;
  const std::string broken = folder.File("broken.nrrd");
  std::ofstream(broken) << "not an image";
  vorn::testing::CapturingLogBackend log;
  helper->AddToStorage(broken);
  const std::vector<std::string> messages = MessagesOf(log);
  ASSERT_EQ(messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // reason after the colon is left open because it comes from the failed load.
  EXPECT_EQ(messages[0].rfind("Failed loading test data '" + broken + "': ", 0), 0u) << messages[0];
  EXPECT_EQ(NodeCount(*helper), 0u);
  helper->AddToStorage(WriteImage(folder, "good.nrrd"));
  EXPECT_EQ(NodeCount(*helper), 1u);
}

TEST(RenderingTestHelper, WithoutDataNothingIsDrawnAndNothingPasses)
{
  VORN_MAKE_HELPER(helper);
  vorn::testing::CapturingLogBackend log;
  EXPECT_FALSE(helper->Render());
  EXPECT_EQ(MessagesOf(log), std::vector<std::string>{"No images loaded in data storage!"});

  vorn::testing::TemporaryDirectory folder;
  const std::string reference = folder.File("empty.png");
  helper->SaveReferenceScreenShot(reference); // a picture of the empty scene
  Arguments arguments({"test", "-V", reference, "-T", folder.Path().string()});
  // The reference shows the very scene that is compared, so the expected failure does not rest on
  // a difference between pictures.
  EXPECT_FALSE(helper->CompareRenderWindowAgainstReference(arguments.argc(), arguments.argv()));

  // Setting an image property without an image changes nothing.
  log.Clear();
  // The log was emptied just before, so the single message counted below belongs to this call.
  helper->SetImageProperty("levelwindow", vorn::LevelWindowProperty::New());
  EXPECT_EQ(MessagesOf(log).size(), 1u);
  EXPECT_EQ(NodeCount(*helper), 0u);
}

TEST(RenderingTestHelper, ASceneMatchesItsOwnReferenceButNotAnotherBackground)
{
  VORN_MAKE_HELPER(helper);
  vorn::testing::TemporaryDirectory folder;
  helper->AddToStorage(WriteImage(folder, "square.nrrd"));
  ASSERT_TRUE(helper->Render());
  const std::string reference = folder.File("reference.png");
  const std::string again = folder.File("again.png");

  // Runs with double buffering on and off, because taking the screenshot must leave the window's
  // setting as it was.
  for (int doubleBuffer : {1, 0})
  {
    helper->GetVtkRenderWindow()->SetDoubleBuffer(doubleBuffer);
    helper->SaveReferenceScreenShot(reference);
    EXPECT_EQ(helper->GetVtkRenderWindow()->GetDoubleBuffer(), doubleBuffer);
  }
  helper->SaveAsPNG(again);
  // Equal file sizes serve as a cheap sign that both ways of saving wrote the same picture of the
  // unchanged scene.
  EXPECT_EQ(std::filesystem::file_size(again), std::filesystem::file_size(reference));

  // VTK writes the picture it tested into the "-T" folder under the
  // reference's name: that folder must not hold the reference.
  vorn::testing::TemporaryDirectory output;
  Arguments arguments({"test", "-V", reference, "-T", output.Path().string()});
  EXPECT_TRUE(helper->CompareRenderWindowAgainstReference(arguments.argc(), arguments.argv()));
  // The square image leaves background visible at the sides of the 96 x 64 window, so a new
  // background colour changes enough pixels to break the match.
  helper->GetVtkRenderer()->SetBackground(0.2, 0.9, 0.3);
  EXPECT_FALSE(helper->CompareRenderWindowAgainstReference(arguments.argc(), arguments.argv()));

  EXPECT_THROW(helper->SaveAsPNG(folder.File("no/such/folder/x.png")), vorn::Exception);
  // The failed save must not have created the folders of the path either.
  EXPECT_FALSE(std::filesystem::exists(folder.File("no")));
}
