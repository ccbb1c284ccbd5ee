// A DICOM tractogram whose track holds a point that is no place (NaN,
// infinite or beyond the coordinate limit) is refused, naming the file and
// the track, as every tractogram reader refuses it.

#include "vornFiberBundleDicomReader.h"
#include "vornFiberBundleDicomWriter.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vorn::testing;

TEST(DicomTractogramPoints, APointThatIsNoPlaceIsRefusedNamingTheTrack)
{
  vorn::FiberBundleDicomReader reader;
  vorn::FiberBundleDicomWriter writer;
  TemporaryDirectory folder;
  int written = 0;
  for (const double value : {std::nan(""), -HUGE_VAL, 1e30})
  {
    SCOPED_TRACE(value);
    const std::string path = folder.File("tracts.dcm");
    auto bundle = MakeBundle({{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, value, 12}}});
    std::unique_ptr<vorn::FiberBundleDicomWriter> write(writer.Clone());
    write->SetInput(bundle);
    write->SetOutputLocation(path);
    try
    {
      write->Write();
    }
    catch (const vorn::Exception &)
    {
      continue; // refused on writing already
    }
    ++written;
    std::unique_ptr<vorn::FiberBundleDicomReader> read(reader.Clone());
    read->SetInput(path);
    try
    {
      read->Read();
      ADD_FAILURE() << "read";
    }
    catch (const vorn::Exception &e)
    {
      const std::string text = e.GetDescription();
      EXPECT_NE(text.find(path), std::string::npos) << text;
      EXPECT_NE(text.find("streamline 1 has the point (10, "), std::string::npos) << text;
    }
  }
  EXPECT_GT(written, 0) << "the writer refuses every such point: nothing left to read";
}
