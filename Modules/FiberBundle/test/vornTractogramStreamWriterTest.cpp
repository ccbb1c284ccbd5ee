// Tractograms written one streamline at a time read back as the same
// tractogram the bundle writers write for those streamlines.
#include "vornFiberBundleTestHelpers.h"
#include "vornFiberBundleTrackVisReader.h"
#include "vornFiberBundleTrackVisWriter.h"
#include "vornFiberBundleVtkReader.h"
#include "vornFiberBundleVtkWriter.h"
#include "vornGeometry3D.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTractogramStreamWriter.h"

#include <vtkFloatArray.h>
#include <vtkMatrix4x4.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  // A straight, a bent and a one-point streamline, and one with a repeated point.
  const std::vector<Fiber> Streamlines = {{{1, 2, 3}, {4, 5, 6}, {7, 8.5, 9}},
                                          {{-2, 0.25, 1}, {0, 0, 0}, {0, 3, 0}, {2.5, 3, -1}},
                                          {{5, 5, 5}},
                                          {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}};

  /** An oblique grid of 2 x 2 x 2.5 mm voxels. */
  vorn::Geometry3D::Pointer Reference()
  {
    // The first two columns have length sqrt(1.9² + 0.6²), about 1.99, and turn the grid by about
    // 17.5 degrees about z. Since the matrix is neither diagonal nor symmetric, a transposed
    // matrix or a dropped rotation would change the header and the positions.
    const double m[4][4] = {{1.9, -0.6, 0.1, -40}, {0.6, 1.9, 0, 30}, {0, 0, 2.5, -20}, {0, 0, 0, 1}};
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        matrix->SetElement(r, c, m[r][c]);
    auto geometry = vorn::Geometry3D::New();
    geometry->SetIndexToWorldTransformByVtkMatrix(matrix);
    geometry->SetImageGeometry(true);
    // The bounds are in index units: 40 x 40 x 30 voxels, about 80 x 80 x 75 mm in the world.
    const double bounds[6] = {0, 40, 0, 40, 0, 30};
    geometry->SetFloatBounds(bounds);
    return geometry;
  }

  // Feeds the fibers to a stream writer one by one, as a tracking run would. Fibers beyond the end
  // of weights get 1, so an empty list weighs all of them 1; ownGrid passes no reference geometry.
  void Stream(const std::string &path,
              const std::vector<Fiber> &fibers,
              const std::vector<float> &weights = {},
              bool ownGrid = false)
  {
    auto writer = vorn::TractogramStreamWriter::Create(path, ownGrid ? nullptr : Reference().GetPointer());
    for (std::size_t f = 0; f < fibers.size(); ++f)
    {
      const Fiber &fiber = fibers[f];
      std::vector<float> xyz;
      // Append takes a flat float array x, y, z, x, ... with the number of points, not of floats:
      // the first streamline gives 9 floats and the count 3.
      for (const Point &p : fiber)
        xyz.insert(xyz.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
      writer->Append(xyz.data(), fiber.size(), f < weights.size() ? weights[f] : 1.0f);
    }
    EXPECT_EQ(writer->GetNumberOfStreamlines(), fibers.size());
    // Until this call nothing stands at the path; without it the writer's destructor would discard
    // what was appended.
    writer->Finish();
  }

  // Works on a clone and not on the reader itself, so that Clone is exercised along with Read. The
  // bundle is put into a smart pointer while data still holds it; no result at all gives null.
  template <typename TReader>
  FiberBundle::Pointer Read(const std::string &path)
  {
    TReader reader;
    std::unique_ptr<TReader> clone(reader.Clone());
    clone->SetInput(path);
    const auto data = clone->Read();
    return data.empty() ? nullptr : dynamic_cast<FiberBundle *>(data[0].GetPointer());
  }

  template <typename TWriter>
  void Write(FiberBundle *bundle, const std::string &path)
  {
    TWriter writer;
    std::unique_ptr<TWriter> clone(writer.Clone());
    clone->SetInput(bundle);
    clone->SetOutputLocation(path);
    clone->Write();
  }

  // An ASSERT in here leaves only this helper, not the calling test. Point counts are asserted
  // before coordinates are read, so the loops never index past the shorter fiber.
  void ExpectSameTractogram(FiberBundle *streamed, FiberBundle *written, bool colours)
  {
    ASSERT_TRUE(streamed);
    ASSERT_TRUE(written);
    const std::vector<Fiber> a = FibersOf(streamed), b = FibersOf(written);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t f = 0; f < a.size(); ++f)
    {
      ASSERT_EQ(a[f].size(), b[f].size()) << f;
      for (std::size_t j = 0; j < a[f].size(); ++j)
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(a[f][j][c], b[f][j][c], 1e-4) << f << "/" << j;
      // Weights are compared exactly: 0.5, 2, 1 and 0.25 have exact float values, whereas
      // coordinates may pass through a grid transform and get a tolerance of 1e-4.
      EXPECT_EQ(streamed->GetFiberWeight(f), written->GetFiberWeight(f));
    }
    if (!colours)
      return;
    vtkUnsignedCharArray *ca = streamed->GetFiberColors(), *cb = written->GetFiberColors();
    ASSERT_EQ(ca->GetNumberOfValues(), cb->GetNumberOfValues());
    for (vtkIdType k = 0; k < ca->GetNumberOfValues(); ++k)
      EXPECT_EQ(ca->GetValue(k), cb->GetValue(k)) << k;
  }
} // namespace

TEST(TractogramStreamWriter, FilesReadBackAsTheBundleWritersFiles)
{
  TemporaryDirectory folder;
  auto bundle = MakeBundle(Streamlines);
  // Gives the bundle the header the stream writer fills from the same geometry. The bundle would
  // otherwise keep the one derived from its own points, and the header comparison below would
  // fail.
  bundle->SetTrackVisHeader(Reference());

  Stream(folder.File("streamed.trk"), Streamlines);
  Write<vorn::FiberBundleTrackVisWriter>(bundle, folder.File("written.trk"));
  {
    SCOPED_TRACE("trk");
    auto streamed = Read<vorn::FiberBundleTrackVisReader>(folder.File("streamed.trk"));
    ExpectSameTractogram(streamed, Read<vorn::FiberBundleTrackVisReader>(folder.File("written.trk")), false);
    // Comparing with the bundle in memory as well catches an error that both writers share, which
    // the comparison of the two files would miss.
    ExpectSameTractogram(streamed, bundle, false);
    // The same header, the count included.
    std::ifstream a(folder.File("streamed.trk"), std::ios::binary), b(folder.File("written.trk"), std::ios::binary);
    // A TrackVis header is 1000 bytes long. Both strings start as zeros, so a file that is too
    // short shows up as a difference.
    std::string ha(1000, '\0'), hb(1000, '\0');
    a.read(ha.data(), 1000);
    b.read(hb.data(), 1000);
    EXPECT_EQ(ha, hb);
  }
  // Weights go into VTK files.
  const std::vector<float> weights = {0.5f, 2, 1, 0.25f};
  auto weighted = MakeBundle(Streamlines, weights);
  for (const char *name : {"streamed.fib", "streamed.vtk"})
  {
    SCOPED_TRACE(name);
    Stream(folder.File(name), Streamlines, weights);
    Write<vorn::FiberBundleVtkWriter>(weighted, folder.File("written.fib"));
    auto streamed = Read<vorn::FiberBundleVtkReader>(folder.File(name));
    ExpectSameTractogram(streamed, Read<vorn::FiberBundleVtkReader>(folder.File("written.fib")), true);
    ExpectSameTractogram(streamed, weighted, true);
  }

  // Without a reference, a TrackVis file gets the header a bundle of the
  // streamlines derives from its points.
  {
    SCOPED_TRACE("trk on the streamlines' own grid");
    Stream(folder.File("own.trk"), Streamlines, {}, true);
    auto own = MakeBundle(Streamlines);
    Write<vorn::FiberBundleTrackVisWriter>(own, folder.File("own-written.trk"));
    ExpectSameTractogram(Read<vorn::FiberBundleTrackVisReader>(folder.File("own.trk")), own, false);
    std::ifstream a(folder.File("own.trk"), std::ios::binary), b(folder.File("own-written.trk"), std::ios::binary);
    std::string ha(1000, '\0'), hb(1000, '\0');
    a.read(ha.data(), 1000);
    b.read(hb.data(), 1000);
    EXPECT_EQ(ha, hb);
  }

  // No streamline at all: an empty tractogram, read back as such.
  for (const char *name : {"empty.trk", "empty.fib"})
  {
    SCOPED_TRACE(name);
    Stream(folder.File(name), {}, {}, std::string(name) == "empty.trk");
    auto empty = std::string(name) == "empty.trk" ? Read<vorn::FiberBundleTrackVisReader>(folder.File(name))
                                                  : Read<vorn::FiberBundleVtkReader>(folder.File(name));
    // A null pointer here would mean that the reader gave no bundle, which is not the same as a
    // bundle without fibers.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetNumFibers(), 0u);
  }
}

// Checks that the writer leaves the target name alone until Finish: an older file there stays
// readable during writing and after an abandoned write, and no other file remains in the folder.
TEST(TractogramStreamWriter, NothingStandsAtTheNameUntilFinishedAndAnUnfinishedFileGoes)
{
  TemporaryDirectory folder;
  for (const char *name : {"a.trk", "a.fib"})
  {
    SCOPED_TRACE(name);
    const std::string path = folder.File(name);
    {
      // Written through an unnamed stream, so the text is on disk before the writer is created.
      std::ofstream(path) << "older";
      auto writer = vorn::TractogramStreamWriter::Create(path, Reference());
      const float xyz[6] = {0, 0, 0, 1, 1, 1};
      writer->Append(xyz, 2, 1.0f);
      std::ifstream older(path);
      std::string text;
      older >> text;
      EXPECT_EQ(text, "older"); // the older file stands while the new one is written
      // Destroyed unfinished, as by an exception.
    }
    // The writer went out of scope at the brace above without Finish; the older content must have
    // survived its destructor too.
    std::ifstream older(path);
    std::string text;
    older >> text;
    EXPECT_EQ(text, "older");
    std::size_t entries = 0;
    for (const auto &entry : fs::directory_iterator(folder.Path()))
      entries += entry.path().filename().string() == name ? 0 : 1;
    EXPECT_EQ(entries, 0u) << "staging left behind";
    // The next pass counts each entry with another name as a leftover, so a.trk has to go before
    // a.fib is tested.
    fs::remove(path);
  }

  // Refusals name the file.
  const float none[3] = {0, 0, 0};
  auto writer = vorn::TractogramStreamWriter::Create(folder.File("b.trk"), Reference());
  try
  {
    writer->Append(none, 0, 1.0f);
    FAIL() << "an empty streamline was taken";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("b.trk"), std::string::npos) << e.GetDescription();
  }
  // Both refusals come from Create, before any streamline is taken: one for a folder that does not
  // exist, one for an extension the writer does not handle.
  EXPECT_THROW(vorn::TractogramStreamWriter::Create(folder.File("missing/c.trk"), Reference()), vorn::Exception);
  EXPECT_THROW(vorn::TractogramStreamWriter::Create(folder.File("c.tck"), Reference()), vorn::Exception);
  EXPECT_FALSE(vorn::TractogramStreamWriter::CanWrite("c.tck"));
  // The extension is matched without regard to case.
  EXPECT_TRUE(vorn::TractogramStreamWriter::CanWrite("c.TRK"));
}
