/*
 * Builds ODF glyphs from simple value ramps and checks point radii, colours and modification
 * times. Source configures a vtkOdfSource and runs Update, so its output is ready to read; Radius
 * and Colors then pick out what a test compares. A ramp puts its smallest value at point 0 and its
 * largest at point 251, which makes those two the reference points for normalisation and colour.
 */
#include "vtkOdfSource.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

namespace
{
  using OdfType = vtkOdfSource::OdfType;

  // Rises by 1 per direction, from first to first + 251; the default gives 1 .. 252.
  OdfType Ramp(float first = 1.0f)
  {
    OdfType odf;
    for (unsigned int i = 0; i < 252; ++i)
      odf[i] = first + static_cast<float>(i);
    return odf;
  }

  // The glyph is centred on the origin, so a point's distance from it is the drawn value.
  double Radius(vtkPolyData *glyph, vtkIdType i)
  {
    double p[3];
    glyph->GetPoint(i, p);
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  }

  // Null if the array is missing or holds another type. Values are read flat, four bytes to a
  // point, so component c of point i is at 4 * i + c.
  vtkUnsignedCharArray *Colors(vtkPolyData *glyph)
  {
    return vtkUnsignedCharArray::SafeDownCast(glyph->GetPointData()->GetArray("ODF_COLORS"));
  }

  vtkSmartPointer<vtkOdfSource> Source(const OdfType &odf, int normalization, double scale, double additional)
  {
    auto source = vtkSmartPointer<vtkOdfSource>::New();
    source->SetOdf(odf);
    source->SetNormalization(normalization);
    source->SetScale(scale);
    source->SetAdditionalScale(additional);
    source->Update();
    return source;
  }
} // namespace

TEST(OdfSource, RadiiByNormalization)
{
  // Values 1 .. 252; expected radius of value v for each method (scale 2, additional 3).
  struct Case
  {
    int normalization;
    double (*radius)(double v);
  };
  // The scale of 2 enters none of these formulas; only the additional scale of 3 does. For v =
  // 101, method 0 gives 100 / 251 * 3, about 1.195, method 1 gives 101 / 252 * 3, about 1.202, and
  // method 2 gives 303. The unknown method 17 behaves like method 1.
  const Case cases[] = {
    {0, [](double v) { return (v - 1.0) / 251.0 * 3.0; }},
    {1, [](double v) { return v / 252.0 * 3.0; }},
    {2, [](double v) { return v * 3.0; }},
    {3, [](double v) { return v / 252.0 * 3.0; }},
    {17, [](double v) { return v / 252.0 * 3.0; }},
  };
  for (const Case &c : cases)
  {
    auto source = Source(Ramp(), c.normalization, 2.0, 3.0);
    vtkPolyData *glyph = source->GetOutput();
    ASSERT_EQ(glyph->GetNumberOfPoints(), 252);
    for (vtkIdType i : {0, 1, 100, 251})
      EXPECT_NEAR(Radius(glyph, i), c.radius(1.0 + i), 1e-5) << "method " << c.normalization << " point " << i;
    // Read after Update, which is when normalised values replace the stored ones: the largest,
    // 252, becomes 1 except under method 2.
    const OdfType kept = source->GetOdf();
    if (c.normalization == 2)
      EXPECT_EQ(kept[251], 252.0f) << "None keeps the raw values";
    else
      EXPECT_NEAR(kept[251], 1.0f, 1e-6) << "the other methods write the normalised values back";
  }
}

TEST(OdfSource, GlobalMaximumDrawsAsMaximum)
{
  // Starting at 3 keeps point 0 off the origin: dividing by the maximum gives 3 / 254, where
  // subtracting the minimum would give 0.
  auto max = Source(Ramp(3.0f), 1, 1.0, 1.0);
  auto global = Source(Ramp(3.0f), 3, 1.0, 1.0);
  for (vtkIdType i = 0; i < 252; ++i)
  {
    double a[3], b[3];
    max->GetOutput()->GetPoint(i, a);
    global->GetOutput()->GetPoint(i, b);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[2], b[2]);
    EXPECT_EQ(Colors(max->GetOutput())->GetValue(4 * i), Colors(global->GetOutput())->GetValue(4 * i));
  }
}

TEST(OdfSource, ColoursFromTheTableOrCustom)
{
  auto source = Source(Ramp(), 0, 1.0, 1.0);
  vtkUnsignedCharArray *colors = Colors(source->GetOutput());
  ASSERT_NE(colors, nullptr);
  EXPECT_EQ(colors->GetNumberOfComponents(), 4);
  EXPECT_EQ(colors->GetNumberOfTuples(), 252);
  EXPECT_NE(source->GetOutput()->GetPointData()->GetScalars(), colors) << "an added array, not the scalars";
  vtkNew<vtkLookupTable> table;
  table->SetRange(0, 1);
  table->Build();
  // The table is read at one minus the normalised value, so the largest value, at point 251, takes
  // the colour at 0 and the smallest, at point 0, the colour at 1.
  for (const auto &[point, at] : {std::pair<vtkIdType, double>{251, 0.0}, {0, 1.0}})
  {
    double rgb[3];
    table->GetColor(at, rgb);
    // The expected bytes are cut off, not rounded, by the cast, and must match exactly.
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(colors->GetValue(4 * point + c), static_cast<unsigned char>(255.0 * rgb[c])) << point;
    EXPECT_EQ(colors->GetValue(4 * point + 3), 255);
  }
  EXPECT_EQ(colors->GetValue(4 * 251), 255) << "the largest value is red";

  // The Color elements are written directly, not through a setter, so it is this call that marks
  // the source as changed and makes the next Update run again.
  source->SetUseCustomColor(true);
  source->Color[0] = 255;
  source->Color[1] = 0;
  source->Color[2] = 128;
  source->Update();
  // Fetched again because a new run may replace the output's array.
  colors = Colors(source->GetOutput());
  for (vtkIdType i = 0; i < 252; ++i)
  {
    EXPECT_EQ(colors->GetValue(4 * i), 255);
    EXPECT_EQ(colors->GetValue(4 * i + 1), 0);
    EXPECT_EQ(colors->GetValue(4 * i + 2), 128);
    EXPECT_EQ(colors->GetValue(4 * i + 3), 255);
  }
}

// Equal values leave a range of 0 for method 0, and an all-zero ODF leaves a maximum of 0 for
// method 1. Method 2 divides by nothing and is included to show that zeros stay zero.
TEST(OdfSource, ZeroDivisorsGiveZeroNotNaN)
{
  OdfType flat;
  flat.Fill(0.7f);
  OdfType zero;
  zero.Fill(0.0f);
  for (const auto &[odf, method] : {std::pair<OdfType, int>{flat, 0}, {zero, 1}, {zero, 2}, {zero, 0}})
  {
    auto source = Source(odf, method, 1.0, 1.0);
    for (vtkIdType i = 0; i < 252; ++i)
    {
      double p[3];
      source->GetOutput()->GetPoint(i, p);
      // Asserted before the radius is compared, so a non-finite coordinate ends the test at the
      // first bad point.
      ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << method;
      EXPECT_EQ(Radius(source->GetOutput(), i), 0.0) << method;
    }
  }
}

TEST(OdfSource, DefaultsSharedPolygonsAndUnchangedOdf)
{
  auto source = vtkSmartPointer<vtkOdfSource>::New();
  EXPECT_EQ(source->GetScale(), 1.0);
  EXPECT_EQ(source->GetAdditionalScale(), 1.0);
  EXPECT_EQ(source->GetNormalization(), 1);
  EXPECT_FALSE(source->GetUseCustomColor());
  EXPECT_EQ(source->GetOdf()[0], 0.0f);

  source->SetOdf(Ramp());
  source->Update();
  vtkCellArray *polys = source->GetOutput()->GetPolys();
  // Glyphs differ in their points but share one cell array, so changing the cells through one
  // output would also change the base mesh.
  ASSERT_EQ(polys, OdfType::m_BaseMesh->GetPolys()) << "the base mesh's own cells";
  EXPECT_GT(polys->GetNumberOfCells(), 0);

  source->SetOdf(Ramp(5.0f));
  source->Update();
  EXPECT_EQ(source->GetOutput()->GetPolys(), polys);

  // Taken after Update, so that only the setters below can move it.
  const vtkMTimeType before = source->GetMTime();
  // Update has stored normalised values, so the unchanged ODF is what GetOdf returns now, not
  // Ramp(5), whose first value 5 has become 5 / 256.
  source->SetOdf(source->GetOdf());
  source->SetScale(1.0);
  source->SetNormalization(1);
  EXPECT_EQ(source->GetMTime(), before) << "the same values do not modify";
  OdfType changed = source->GetOdf();
  // One value well inside the ODF is altered, so the comparison in SetOdf must reach beyond the
  // first elements to notice it.
  changed[200] += 0.5f;
  source->SetOdf(changed);
  EXPECT_GT(source->GetMTime(), before);
}
