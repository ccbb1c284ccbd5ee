/*
 * Counts and identifies the points that the masked glyph filter visits, without looking at the
 * geometry it outputs. GlyphedIds places points along x so that a coordinate doubles as an index,
 * and the filter calls RecordPoint for each glyphed point, which stores that index in a set. The
 * tests compare these sets for regular, random and ranked masking.
 */
#include "vtkMaskedProgrammableGlyphFilter.h"

#include <gtest/gtest.h>

#include <vtkCubeSource.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTypeUInt64Array.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

namespace
{
  // Passed to the callback as its untyped argument. Because ids is a set, a point visited twice
  // counts once.
  struct Glyphed
  {
    vtkMaskedProgrammableGlyphFilter *filter;
    std::set<vtkIdType> ids;
  };

  void RecordPoint(void *arg)
  {
    // The cast must match the type whose address is given to SetGlyphMethod. The coordinate is a
    // whole number, so converting it back to an index is exact.
    auto *glyphed = static_cast<Glyphed *>(arg);
    glyphed->ids.insert(static_cast<vtkIdType>(glyphed->filter->GetPoint()[0]));
  }

  // n points at x = 0 .. n-1: a glyphed point's x is its input index.
  vtkSmartPointer<vtkPolyData> Line(vtkIdType n)
  {
    vtkNew<vtkPoints> points;
    for (vtkIdType i = 0; i < n; ++i)
      points->InsertNextPoint(static_cast<double>(i), 0, 0);
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    return data;
  }

  // Runs one filter over n points and returns the indices it glyphed. Without a rank function no
  // rank array is attached, and the filter chooses by step or at random.
  std::set<vtkIdType> GlyphedIds(vtkIdType n, int maximum, int mask, int random = 0,
                                 const std::function<vtkTypeUInt64(vtkIdType)> &rank = nullptr)
  {
    vtkNew<vtkMaskedProgrammableGlyphFilter> filter;
    vtkNew<vtkCubeSource> cube;
    // SetSourceData takes the data object without a pipeline link, so the cube must be computed
    // beforehand.
    cube->Update();
    filter->SetSourceData(cube->GetOutput());
    // The filter keeps this address and uses it during Update, so glyphed must live until then.
    Glyphed glyphed{filter, {}};
    filter->SetGlyphMethod(RecordPoint, &glyphed);
    vtkSmartPointer<vtkPolyData> line = Line(n);
    if (rank)
    {
      vtkNew<vtkTypeUInt64Array> ranks;
      // The filter finds ranks by this array name; one value per point is added, in point order.
      ranks->SetName(vtkMaskedProgrammableGlyphFilter::RankArrayName);
      for (vtkIdType i = 0; i < n; ++i)
        ranks->InsertNextValue(rank(i));
      line->GetPointData()->AddArray(ranks);
    }
    filter->SetInput(line);
    filter->SetMaximumNumberOfPoints(maximum);
    filter->SetUseMaskPoints(mask);
    filter->SetRandomMode(random);
    filter->Update();
    return glyphed.ids;
  }
} // namespace

TEST(MaskedProgrammableGlyphFilter, MasksRegularlyUpToTheMaximum)
{
  struct Case
  {
    vtkIdType points;
    int maximum, mask;
    std::size_t glyphed;
    vtkIdType step;
  };
  // The step is the whole-number quotient of points and maximum: 20000 / 5000 = 4, and 76 / 5 =
  // 15, which takes 0, 15, 30, 45 and 60 and stops before 75.
  const Case cases[] = {
    {20000, 5000, 1, 5000, 4}, // every fourth point
    {76, 5, 1, 5, 15},         // every 15th, and no sixth although the points last
    {300, 500, 1, 300, 1},     // fewer points than the maximum: all
    {20000, 10, 0, 20000, 1},  // masking off: all
    {300, 0, 1, 0, 0},         // a maximum of 0 glyphs nothing
    {300, -3, 1, 0, 0},
    {0, 500, 1, 0, 0},         // empty input
    {0, 0, 0, 0, 0},
  };
  for (const Case &c : cases)
  {
    const std::set<vtkIdType> ids = GlyphedIds(c.points, c.maximum, c.mask);
    EXPECT_EQ(ids.size(), c.glyphed) << c.points << " points, maximum " << c.maximum;
    // A step of 0 marks the cases that glyph nothing, where there are no first two indices to
    // compare.
    if (c.step > 0 && !ids.empty())
    {
      EXPECT_EQ(*ids.begin(), 0);
      EXPECT_EQ(*std::next(ids.begin()), c.step);
    }
  }
}

TEST(MaskedProgrammableGlyphFilter, RandomModeAndPrintSelf)
{
  vtkNew<vtkMaskedProgrammableGlyphFilter> filter;
  EXPECT_EQ(filter->GetMaximumNumberOfPoints(), 5000);
  EXPECT_EQ(filter->GetUseMaskPoints(), 1);
  EXPECT_EQ(filter->GetRandomMode(), 0);
  // The flag is held to 0 or 1, so 5 reads back as 1.
  filter->SetRandomMode(5);
  EXPECT_EQ(filter->GetRandomMode(), 1);
  filter->SetRandomMode(0);
  EXPECT_EQ(filter->GetRandomMode(), 0);
  EXPECT_EQ(filter->Geometry, nullptr);

  std::ostringstream out;
  filter->Print(out);
  const std::string text = out.str();
  // The line break in the searched text keeps a longer number such as 50000 from matching.
  EXPECT_NE(text.find("MaximumNumberOfPoints: 5000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("UseMaskPoints: on\n"), std::string::npos);
  filter->SetUseMaskPoints(0);
  out.str("");
  filter->Print(out);
  EXPECT_NE(out.str().find("UseMaskPoints: off\n"), std::string::npos);
}

// Which points are picked is left to chance, so only bounds are checked: at least one point and no
// more than the maximum.
TEST(MaskedProgrammableGlyphFilter, RandomMaskingKeepsAtMostTheMaximum)
{
  for (vtkIdType points : {10000, 76, 1003})
  {
    const std::set<vtkIdType> ids = GlyphedIds(points, points == 76 ? 5 : 500, 1, 1);
    EXPECT_GT(ids.size(), 0u) << points;
    EXPECT_LE(ids.size(), points == 76 ? 5u : 500u) << points;
  }
}

// Ranked points keep those of lowest rank, at random or not, so that the same
// points are chosen from any input that holds them.
TEST(MaskedProgrammableGlyphFilter, RankedPointsKeepTheLowestRanks)
{
  // Ranks fall from 1000 at index 0 to 1 at index 999, so the ten lowest belong to 990 .. 999. No
  // index reaches 1000, so the unsigned value cannot wrap.
  const auto reversed = [](vtkIdType i) { return static_cast<vtkTypeUInt64>(1000 - i); };
  // Even indices share rank 0 and odd ones rank 1. Of 1000 points exactly 500 are even, so a cap
  // of 500 is filled without having to break a tie.
  const auto evenFirst = [](vtkIdType i) { return static_cast<vtkTypeUInt64>(i % 2); };
  for (int random : {0, 1})
  {
    std::set<vtkIdType> last;
    for (vtkIdType i = 990; i < 1000; ++i)
      last.insert(i);
    EXPECT_EQ(GlyphedIds(1000, 10, 1, random, reversed), last) << random;

    const std::set<vtkIdType> ids = GlyphedIds(1000, 500, 1, random, evenFirst);
    EXPECT_EQ(ids.size(), 500u);
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](vtkIdType i) { return i % 2 == 0; }));
    // A part of the input that holds the kept points keeps them too.
    EXPECT_EQ(GlyphedIds(100, 50, 1, random, evenFirst).size(), 50u);
    // Of 100 points the 50 even ones end at 98, the same points the full input kept in that
    // stretch.
    EXPECT_EQ(*GlyphedIds(100, 50, 1, random, evenFirst).rbegin(), 98);

    EXPECT_EQ(GlyphedIds(300, 500, 1, random, reversed).size(), 300u); // under the cap: all
    EXPECT_EQ(GlyphedIds(300, 10, 0, random, reversed).size(), 300u);  // masking off: all
    EXPECT_EQ(GlyphedIds(300, 0, 1, random, reversed).size(), 0u);
  }
}
