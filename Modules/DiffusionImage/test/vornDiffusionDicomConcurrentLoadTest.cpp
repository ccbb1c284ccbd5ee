#include "vornDiffusionDicomSeriesWriter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornStringProperty.h"
#include "vornTestTemporaryDirectory.h"

#include <gdcmTrace.h>
#include <itkMultiThreaderBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <thread>

namespace
{
  using namespace vorn::testing;

  /** Picks the DWI DICOM reader among the candidates. */
  class DwiDicomOnly : public vorn::IOUtil::ReaderOptionsFunctorBase
  {
  public:
    bool operator()(vorn::IOUtil::LoadInfo &info) const override
    {
      for (std::size_t c = 0; c < info.candidates.size(); ++c)
        if (info.candidates[c].mimeTypeName == "DWI_DICOM")
        {
          info.selected = c;
          return true;
        }
      return false;
    }
  };

  /** Everything a load gives, as text: per DWI its name and import name, grid,
   *  reference b-value, directions and the bytes of its voxels. */
  std::string LoadedDwis(const std::string &file)
  {
    DwiDicomOnly functor;
    std::ostringstream text;
    text.precision(17);
    for (const vorn::BaseData::Pointer &data : vorn::IOUtil::Load(file, &functor))
    {
      auto *image = dynamic_cast<vorn::Image *>(data.GetPointer());
      if (image == nullptr)
      {
        text << "not an image\n";
        continue;
      }
      for (const char *key : {"name", "diffusion.dicom.importname"})
      {
        auto property = dynamic_cast<vorn::StringProperty *>(image->GetProperty(key).GetPointer());
        text << key << " " << (property ? property->GetValue() : std::string("<none>")) << "\n";
      }
      const auto pixels = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
      text << pixels->GetLargestPossibleRegion().GetIndex() << pixels->GetLargestPossibleRegion().GetSize()
           << pixels->GetNumberOfComponentsPerPixel() << pixels->GetSpacing() << pixels->GetOrigin()
           << pixels->GetDirection() << "b " << vorn::DiffusionPropertyHelper::GetReferenceBValue(image) << "\n";
      for (const auto &direction : *vorn::DiffusionPropertyHelper::GetOriginalGradientContainer(image))
        text << direction << "\n";
      const std::size_t values =
        pixels->GetLargestPossibleRegion().GetNumberOfPixels() * pixels->GetNumberOfComponentsPerPixel();
      text << std::string(reinterpret_cast<const char *>(pixels->GetBufferPointer()), values * sizeof(short));
    }
    return text.str();
  }

  /** GDCM's messages in console text, each from its "Warning: In" (or
   *  "Error: In", "Debug: In") on, without the blank lines after it and the
   *  debug text's line on the thread's last system error, sorted: the
   *  messages of loads at once may come out in any order. */
  std::vector<std::string> GdcmMessages(const std::string &console)
  {
    static const std::regex start("(Warning|Error|Debug): In ");
    static const std::regex systemError("\nLast system error was: [^\n]*");
    std::vector<std::string> messages;
    for (std::sregex_iterator m(console.begin(), console.end(), start), end; m != end; ++m)
    {
      const std::size_t from = static_cast<std::size_t>(m->position());
      const auto next = std::next(m);
      std::string message = console.substr(from, next == end ? std::string::npos : next->position() - from);
      message.erase(message.find_last_not_of('\n') + 1);
      message = std::regex_replace(message, systemError, "");
      messages.push_back(message);
    }
    std::sort(messages.begin(), messages.end());
    return messages;
  }

  /** GDCM's debug text on for a scope, then as before. */
  class GdcmDebug
  {
  public:
    GdcmDebug() : m_Before(gdcm::Trace::GetDebugFlag()) { gdcm::Trace::DebugOn(); }
    ~GdcmDebug() { gdcm::Trace::SetDebug(m_Before); }
    GdcmDebug(const GdcmDebug &) = delete;
    GdcmDebug &operator=(const GdcmDebug &) = delete;

  private:
    bool m_Before;
  };

  /** The global thread count for a scope, then the one before. */
  class GlobalThreads
  {
  public:
    explicit GlobalThreads(int threads) : m_Before(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads())
    {
      itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);
    }
    ~GlobalThreads() { itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(m_Before); }
    GlobalThreads(const GlobalThreads &) = delete;
    GlobalThreads &operator=(const GlobalThreads &) = delete;

  private:
    int m_Before;
  };
} // namespace

// Two DICOM loads on reading threads of their own at the same time, as the
// workbench runs an import as a job while another read goes on: each gives
// what it gives alone, and GDCM's console stream outlives both.
TEST(DiffusionImageDicomReader, TwoLoadsAtOnceGiveWhatEachGivesAlone)
{
  const GlobalThreads threads(4);
  TemporaryDirectory folder;
  DicomSeries siemens;
  siemens.volumes = {{0, {}}, {1000, {0.6, 0.8, 0}}, {1000, {0, 0.6, 0.8}}, {2000, {0, 0, 1}}};
  siemens.slices = 6;
  siemens.size = 12;
  DicomSeries ge;
  ge.vendor = DicomVendor::GE;
  ge.volumes = {{0, {0, 0, 0}}, {1000, {0.8, 0.6, 0}}, {1000, {0.6, 0, 0.8}}};
  ge.slices = 5;
  ge.size = 10;
  ge.seriesUid = "1.2.826.0.1.3680043.2.1125.2";
  ge.seriesDescription = "dti_ge";

  const std::string inputs[2] = {WriteSeries(folder.Path() / "siemens", siemens).front(),
                                 WriteSeries(folder.Path() / "ge", ge).front()};
  // GDCM's debug text: some for every file it reads (after a first read,
  // whose text includes what GDCM says once in a process).
  const GdcmDebug debug;
  ::testing::internal::CaptureStderr();
  LoadedDwis(inputs[0]);
  ::testing::internal::GetCapturedStderr();
  std::string alone[2];
  std::vector<std::string> aloneMessages;
  for (int k = 0; k < 2; ++k)
  {
    ::testing::internal::CaptureStderr();
    alone[k] = LoadedDwis(inputs[k]);
    const std::vector<std::string> messages = GdcmMessages(::testing::internal::GetCapturedStderr());
    aloneMessages.insert(aloneMessages.end(), messages.begin(), messages.end());
  }
  std::sort(aloneMessages.begin(), aloneMessages.end());
  ASSERT_NE(alone[0].find("name dwi_ep2d\n"), std::string::npos);
  ASSERT_NE(alone[1].find("name dti_ge\n"), std::string::npos);
  // GDCM writes text for these files, on the reading threads among others.
  ASSERT_FALSE(aloneMessages.empty());

  for (int round = 0; round < 4; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string together[2];
    std::string failures[2];
    std::vector<std::thread> loads;
    ::testing::internal::CaptureStderr();
    for (int k = 0; k < 2; ++k)
      loads.emplace_back([&, k] {
        try
        {
          together[k] = LoadedDwis(inputs[k]);
        }
        catch (const std::exception &error)
        {
          failures[k] = error.what();
        }
      });
    for (std::thread &load : loads)
      load.join();
    EXPECT_TRUE(GdcmMessages(::testing::internal::GetCapturedStderr()) == aloneMessages)
      << "GDCM's messages of the loads at once are not those of each alone";
    for (int k = 0; k < 2; ++k)
    {
      EXPECT_EQ(failures[k], "");
      EXPECT_TRUE(together[k] == alone[k]) << "load " << k << " differs from the same load alone";
    }
  }
  // GDCM's stream is the one that stays, not one of the loads' that ended.
  ::testing::internal::CaptureStderr();
  gdcm::Trace::GetWarningStream() << "Warning: after the loads" << std::endl;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: after the loads\n");
}
