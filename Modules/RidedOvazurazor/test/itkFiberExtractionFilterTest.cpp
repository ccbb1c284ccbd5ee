/*
 * Checks the three extraction methods on a 10-voxel cube whose values depend on x alone, with
 * fibers that run parallel to x. Expected overlaps and end labels therefore follow from the x
 * coordinates. Most tests build a filter with Filter(), adjust its settings, call Update() and
 * compare fiber counts through Positives() and NegativeCount(). A new filter is made for each run
 * because results accumulate in it.
 */
#include "itkFiberExtractionFilter.h"
#include "vornFiberDerivedImagesTestHelpers.h"

#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace vorn::testing;

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using Extraction = itk::FiberExtractionFilter<float>;

  /** A 10 x 10 x 10 image of 1 mm voxels whose value at voxel x is value(x). */
  FloatImage::Pointer ByX(const std::function<float(int)> &value)
  {
    auto image = MakeGrid<FloatImage>(10, 10, 10);
    itk::ImageRegionIteratorWithIndex<FloatImage> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
      it.Set(value(static_cast<int>(it.GetIndex()[0])));
    return image;
  }

  // The label and endpoint methods use only the first and last point; the middle one gives the
  // overlap method two segments to add up. The order of from and to sets the fiber's direction.
  Fiber AlongX(double from, double to, double y = 5)
  {
    return {{from, y, 5}, {(from + to) / 2, y, 5}, {to, y, 5}};
  }

  // The filter borrows the ROI pointers, so the tests hold the images in local smart pointers
  // until Update() is done. The bundle may be a temporary, since the filter keeps its own
  // reference.
  Extraction::Pointer Filter(vorn::FiberBundle *bundle, std::vector<FloatImage *> rois)
  {
    auto filter = Extraction::New();
    filter->SetFiberBundle(bundle);
    filter->SetRoiImages(rois);
    return filter;
  }

  /** Output name -> fiber count of the positives. */
  std::map<std::string, unsigned int> Positives(const Extraction *filter)
  {
    std::map<std::string, unsigned int> counts;
    const auto positives = filter->GetPositives();
    const auto names = filter->GetPositiveLabels();
    EXPECT_EQ(positives.size(), names.size());
    // An output without fibers still creates an entry, so {{"", 0}} (one empty output) and an
    // empty map (no output) are told apart.
    for (std::size_t i = 0; i < positives.size(); ++i)
      counts[names[i]] += positives[i]->GetNumFibers();
    return counts;
  }

  unsigned int NegativeCount(const Extraction *filter)
  {
    const auto negatives = filter->GetNegatives();
    // EXPECT_EQ does not stop the test, so the next line still has to guard against an empty list.
    EXPECT_EQ(negatives.size(), 1u);
    return negatives.empty() ? 0 : negatives[0]->GetNumFibers();
  }

  using Counts = std::map<std::string, unsigned int>;
} // namespace

TEST(FiberExtractionFilter, OverlapFractionInClosedForm)
{
  auto roi = ByX([](int x) { return x <= 4 ? 1.0f : 0.0f; });
  // 4.9 of 9 mm inside the ROI (0.544); a fiber half outside the image is
  // inside the ROI wherever it is inside the image (overlap 1); a fiber of one point.
  auto bundle = MakeBundle({AlongX(-0.4, 8.6), AlongX(-3, 4.2), {{2, 5, 5}}});
  bundle->SetFiberWeight(0, 0.25f);
  struct Case
  {
    float fraction;
    unsigned int positives;
  };
  // The fractions bracket both overlaps: 0.5 admits 0.544 and 1, 0.55 only the latter, 1.0 shows
  // that the limit is inclusive, and 1.01 is out of reach. The one-point fiber has no length and
  // stays negative throughout, hence 3 minus the positives.
  for (const Case &c : {Case{0.5f, 2}, Case{0.55f, 1}, Case{1.0f, 1}, Case{1.01f, 0}})
  {
    auto filter = Filter(bundle, {roi.GetPointer()});
    filter->SetOverlapFraction(c.fraction);
    filter->Update();
    EXPECT_EQ(Positives(filter), (Counts{{"", c.positives}})) << c.fraction;
    EXPECT_EQ(NegativeCount(filter), 3 - c.positives) << c.fraction;
    if (c.positives == 2)
    {
      EXPECT_EQ(filter->GetPositives()[0]->GetFiberWeight(0), 0.25f); // weights travel with the fibers
    }
  }
}

TEST(FiberExtractionFilter, OverlapTiesGoToTheFirstRoi)
{
  auto a = ByX([](int) { return 1.0f; });
  auto b = ByX([](int) { return 1.0f; });
  auto filter = Filter(MakeBundle({AlongX(1.2, 6.7)}), {a.GetPointer(), b.GetPointer()});
  filter->SetRoiImageNames({"left"});
  filter->SetSplitByRoi(true);
  filter->Update();
  // The losing ROI still shows up as an output with no fibers, and under its default name because
  // only one name was given.
  EXPECT_EQ(Positives(filter), (Counts{{"left", 1}, {"Roi1", 0}}));
}

TEST(FiberExtractionFilter, EndpointsAndTheHalfVoxelBoundary)
{
  auto all = ByX([](int) { return 1.0f; });
  auto left = ByX([](int x) { return x < 3 ? 1.0f : 0.0f; });
  // Half a voxel below the first centre is inside, half above the last is outside.
  auto bundle = MakeBundle({AlongX(-0.5, 5), AlongX(5, 9.5), AlongX(1, 8.2)});
  auto filter = Filter(bundle, {all.GetPointer()});
  filter->SetMode(Extraction::ENDPOINTS);
  filter->Update();
  // The first and third fibers pass; the second fails because its end at 9.5 lies outside the
  // image.
  EXPECT_EQ(Positives(filter), (Counts{{"", 2}}));
  EXPECT_EQ(NegativeCount(filter), 1u);

  // One end suffices without BothEnds; a fiber accepted by two ROIs is in both
  // outputs, and twice in the joined one.
  filter = Filter(bundle, {all.GetPointer(), left.GetPointer()});
  filter->SetMode(Extraction::ENDPOINTS);
  filter->SetBothEnds(false);
  filter->Update();
  // All three fibers have an end in the first ROI, and those starting at -0.5 and 1 also have one
  // in the second, so the joined output holds 3 + 2 = 5 entries.
  EXPECT_EQ(Positives(filter), (Counts{{"", 5}}));
  EXPECT_EQ(NegativeCount(filter), 0u);
}

TEST(FiberExtractionFilter, LabelKeysAndAcceptance)
{
  // Label 3 for x < 3, 17 for x >= 7, 0 between.
  auto labels = ByX([](int x) { return x < 3 ? 3.0f : (x >= 7 ? 17.9f : 0.0f); });
  // The end labels are 17 and 3, 3 and 17, 3 and 3, and 0 and 17. The first two differ only in
  // direction and must share a key; the third is the self connection; the last has just one
  // labelled end.
  auto bundle = MakeBundle({AlongX(8, 1), AlongX(1, 8), AlongX(0.2, 2.1), AlongX(5, 8)});
  struct Case
  {
    const char *name;
    std::function<void(Extraction *)> set;
    Counts positives;
    unsigned int negatives;
  };
  const Case cases[] = {
      {"all labels", [](Extraction *) {}, {{"", 3}}, 1},
      {"split", [](Extraction *f) { f->SetSplitLabels(true); }, {{"3-17", 2}, {"3-3", 1}}, 1},
      {"split by roi",
       [](Extraction *f) { f->SetSplitLabels(true), f->SetSplitByRoi(true); },
       {{"Roi0_3-17", 2}, {"Roi0_3-3", 1}},
       1},
      {"roi only", [](Extraction *f) { f->SetSplitByRoi(true); }, {{"Roi0_", 3}}, 1},
      {"one end", [](Extraction *f) { f->SetBothEnds(false); }, {{"", 4}}, 0},
      {"skip self", [](Extraction *f) { f->SetSkipSelfConnections(true); }, {{"", 2}}, 2},
      {"keep matched self",
       [](Extraction *f)
       {
         f->SetSkipSelfConnections(true);
         f->SetKeepMatchedSelfConnections(true);
         // Label 3 scores 1 on the first two fibers and 2 on the third, so only the self
         // connection passes, and it does so because matched ones are kept.
         f->SetLabels({3});
       },
       {{"", 1}},
       3},
      {"labels list",
       [](Extraction *f) {
         f->SetLabels({3, 17});
       },
       {{"", 3}},
       1},
      {"start and end", [](Extraction *f) { f->SetStartLabels({17}), f->SetEndLabels({3}); }, {{"", 2}}, 2},
      {"min fibers", [](Extraction *f) { f->SetSplitLabels(true), f->SetMinFibersPerTract(2); }, {{"3-17", 2}}, 1},
  };
  for (const Case &c : cases)
  {
    auto filter = Filter(bundle, {labels.GetPointer()});
    filter->SetMode(Extraction::ENDPOINTS);
    filter->SetInputType(Extraction::LABEL_IMAGE);
    c.set(filter);
    filter->Update();
    EXPECT_EQ(Positives(filter), c.positives) << c.name;
    EXPECT_EQ(NegativeCount(filter), c.negatives) << c.name;
  }
}

TEST(FiberExtractionFilter, PairedLabelsAndLargeLabels)
{
  // Labels 1, 2, 5, 6 in pairs of x columns; 40000 and 65539 beyond.
  auto labels = ByX(
      [](int x)
      {
        const float values[] = {1, 1, 2, 2, 5, 5, 6, 6, 40000, 65539};
        return values[x];
      });
  // The end labels are 6 and 2, 1 and 6, 40000 and 65539, and 65539 and 1.
  auto bundle = MakeBundle({AlongX(6.2, 2.2), AlongX(0.2, 6.2), AlongX(8, 9), AlongX(9, 0)});
  auto filter = Filter(bundle, {labels.GetPointer()});
  filter->SetMode(Extraction::ENDPOINTS);
  filter->SetInputType(Extraction::LABEL_IMAGE);
  filter->SetStartLabels({1, 2});
  filter->SetEndLabels({5, 6});
  filter->SetPairedStartEndLabels(true);
  filter->SetSplitLabels(true);
  filter->Update();
  // The fiber with ends 1 and 6 has one label from each list but not from the same pair, so only
  // the reversed 2-6 fiber passes.
  EXPECT_EQ(Positives(filter), (Counts{{"2-6", 1}}));

  // Labels above 32767 match themselves, and 65539 is not 3.
  filter = Filter(bundle, {labels.GetPointer()});
  filter->SetMode(Extraction::ENDPOINTS);
  filter->SetInputType(Extraction::LABEL_IMAGE);
  // 65539 cut to 16 bits would be 3 and would let the last fiber in as well; compared at full
  // width, only the fiber with an end on 40000 is accepted.
  filter->SetLabels({40000, 3});
  filter->SetBothEnds(false);
  filter->SetSplitLabels(true);
  filter->Update();
  EXPECT_EQ(Positives(filter), (Counts{{"40000-65539", 1}}));

  filter = Filter(bundle, {labels.GetPointer()});
  filter->SetMode(Extraction::ENDPOINTS);
  filter->SetInputType(Extraction::LABEL_IMAGE);
  filter->SetStartLabels({1, 2});
  filter->SetEndLabels({5});
  filter->SetPairedStartEndLabels(true);
  try
  {
    filter->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_STREQ(e.GetDescription(), "Start and end label lists must have same size if paired labels are used");
  }
  EXPECT_TRUE(filter->GetBothEnds());
  // The exception leaves TestFiberEnds() before the outputs are built, so the filter holds no
  // positives.
  EXPECT_TRUE(filter->GetPositives().empty());
}

TEST(FiberExtractionFilter, EmptyInputsAndMissingBundle)
{
  auto bundle = MakeBundle({AlongX(1, 8), AlongX(2, 3)});
  // No ROI: every fiber negative; overlap still gives one empty joined output,
  // the label method none.
  auto overlap = Filter(bundle, {});
  overlap->Update();
  EXPECT_EQ(Positives(overlap), (Counts{{"", 0}}));
  EXPECT_EQ(NegativeCount(overlap), 2u);
  auto labels = Filter(bundle, {});
  labels->SetMode(Extraction::ENDPOINTS);
  labels->SetInputType(Extraction::LABEL_IMAGE);
  labels->Update();
  EXPECT_TRUE(labels->GetPositives().empty());
  EXPECT_EQ(NegativeCount(labels), 2u);

  // A null ROI leaves the list as it was.
  auto roi = ByX([](int) { return 1.0f; });
  auto kept = Filter(bundle, {roi.GetPointer()});
  kept->SetRoiImages({roi.GetPointer(), nullptr});
  // Both fibers overlap the all-ones ROI completely, so two positives prove that the earlier list
  // is still in use; an emptied list would give none.
  kept->SetOverlapFraction(0.9f);
  kept->Update();
  EXPECT_EQ(Positives(kept), (Counts{{"", 2}}));

  // Without fibers nothing is extracted; without a bundle the run is refused.
  auto empty = Filter(vorn::FiberBundle::New(), {roi.GetPointer()});
  empty->Update();
  EXPECT_TRUE(empty->GetPositives().empty());
  EXPECT_TRUE(empty->GetNegatives().empty());
  EXPECT_THROW(Extraction::New()->Update(), itk::ExceptionObject);
}

TEST(FiberExtractionFilter, OutputsKeepTheInputTrackVisHeader)
{
  auto bundle = MakeBundle({AlongX(1, 8), AlongX(5, 9)});
  auto header = bundle->GetTrackVisHeader();
  header.dim[0] = 77;
  header.voxel_size[2] = 3.5f;
  bundle->SetTrackVisHeader(header);
  auto roi = ByX([](int x) { return x < 5 ? 1.0f : 0.0f; });
  auto filter = Filter(bundle, {roi.GetPointer()});
  // The ROI ends at x = 4.5. The first fiber has 3.5 of its 7 mm inside, exactly the required
  // half, and the second has none, so there is one fiber on each side and both kinds of output are
  // checked.
  filter->SetOverlapFraction(0.5f);
  filter->Update();
  // The getters return copies of the lists; the smart pointers in the braces keep the bundles
  // referenced during the loop, and at(0) throws if an output is missing.
  for (auto &out : {filter->GetPositives().at(0), filter->GetNegatives().at(0)})
  {
    EXPECT_EQ(out->GetTrackVisHeader().dim[0], 77);
    EXPECT_EQ(out->GetTrackVisHeader().voxel_size[2], 3.5f);
  }
}
