/*
 * Checks how spatial transforms are inverted numerically into displacement fields, from the
 * iterative source up to the functors that return a ready field transform. A field stores at grid
 * point x the vector d for which the mapped point is x + d. A reserved null value marks points
 * without a valid mapping: the interpolator passes it on instead of blending it, and the field
 * transform turns it into its null point. Small builders supply fields and a mild affine whose
 * inverse is known, and results are compared within a tolerance where iteration or interpolation
 * is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "itkAffineTransform.h"
#include "itkCommand.h"
#include "itkDisplacementFieldTransform.h"
#include "itkIdentityTransform.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkGenericVectorFieldTransform.h"
#include "itkTranslationTransform.h"
#include "itkVectorLinearInterpolateImageFunction.h"

#include "cvnFieldByFieldInversionFunctor.h"
#include "cvnFieldByModelInversionFunctor.h"
#include "cvnFieldDecomposer.h"
#include "cvnIterativeInverseTransformToDisplacementFieldSource.h"
#include "cvnNULLVectorAwareLinearInterpolateImageFunction.h"
#include "cvnPreCachedRegistrationKernel.h"

namespace
{
  using Vector = itk::Vector<double, 3>;
  using Field = itk::Image<Vector, 3>;
  using FieldTransform = itk::GenericVectorFieldTransform<double, 3, 3>;
  using Source = itk::cvn::IterativeInverseTransformToDisplacementFieldSource<Field, double>;
  using NullAware = itk::cvn::NULLVectorAwareLinearInterpolateImageFunction<Field, double>;
  using Linear = itk::VectorLinearInterpolateImageFunction<Field, double>;
  using Affine = itk::AffineTransform<double, 3>;
  using Point = itk::Point<double, 3>;
  using Descriptor = cvn::core::FieldRepresentationDescriptor<3>;
  using PreCachedKernel = cvn::core::PreCachedRegistrationKernel<3, 3>;
  using ByModel = cvn::core::functors::FieldByModelInversionFunctor<3, 3>;
  using ByField = cvn::core::functors::FieldByFieldInversionFunctor<3, 3>;

  // The most negative finite double, which the tests below expect in the default null vector and
  // null point. It is not min(), which for a double is the smallest positive normal value.
  const double Lowest = std::numeric_limits<double>::lowest();

  Point point(double x, double y, double z)
  {
    Point p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  Vector vec(double x, double y, double z)
  {
    Vector v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
  }

  /** A field of n^3 points, spacing s, origin o, holding f(index). */
  template <class F>
  Field::Pointer makeField(unsigned int n, double s, double o, F f)
  {
    auto field = Field::New();
    Field::RegionType region;
    Field::SizeType size;
    size.Fill(n);
    // The region's start index stays at zero, so f receives indices 0 to n - 1 on each axis.
    region.SetSize(size);
    field->SetRegions(region);
    Field::SpacingType spacing;
    spacing.Fill(s);
    field->SetSpacing(spacing);
    Field::PointType origin;
    // Spacing and origin are equal on the three axes, so a coordinate is o + s * index: n = 6, s =
    // 2, o = -5 spans -5 to 5.
    origin.Fill(o);
    field->SetOrigin(origin);
    // Allocation does not fill the buffer; the loop below gives each pixel its value.
    field->Allocate();
    for (itk::ImageRegionIteratorWithIndex<Field> it(field, region); !it.IsAtEnd(); ++it)
      it.Set(f(it.GetIndex()));
    return field;
  }

  // The matrix stays close to the identity: the entries of its difference from it add up to at
  // most 0.08 in a row (0.05 + 0.03 in the first). The displacement therefore changes slowly from
  // point to point, which suits an iterative inversion.
  Affine::Pointer smallAffine()
  {
    auto affine = Affine::New();
    Affine::MatrixType matrix;
    matrix[0][0] = 1.05; matrix[0][1] = 0.03; matrix[0][2] = 0.0;
    matrix[1][0] = -0.02; matrix[1][1] = 0.97; matrix[1][2] = 0.01;
    matrix[2][0] = 0.0; matrix[2][1] = 0.02; matrix[2][2] = 1.02;
    affine->SetMatrix(matrix);
    affine->SetTranslation(vec(0.7, -0.4, 0.3));
    return affine;
  }

  // Spacing, origin and the stop value keep the source's defaults. A null transform can be passed,
  // since the error for it is raised by Update() and not by the setter.
  Source::Pointer source(const itk::Transform<double, 3, 3> *transform, unsigned int n, unsigned int iterations)
  {
    auto result = Source::New();
    result->SetTransform(transform);
    Source::SizeType size;
    size.Fill(n);
    result->SetSize(size);
    result->SetNumberOfIterations(iterations);
    return result;
  }

  // Print adds a header with the object's address and the lines of the base classes, so callers
  // search the text for fragments instead of comparing all of it.
  std::string printed(const itk::LightObject &object)
  {
    std::ostringstream stream;
    object.Print(stream);
    return stream.str();
  }
} // namespace

// --- the inverse field source ---------------------------------------------

TEST(InverseFieldSource, InvertibleAffineMatchesTheAnalyticInverseInside)
{
  // The same affine is inverted twice, once in closed form and once by the source on a 16 x 16 x
  // 16 grid, and the two are compared point by point.
  auto affine = smallAffine();
  auto inverse = Affine::New();
  // GetInverse returns false for a singular matrix, and the comparison would then mean nothing.
  ASSERT_TRUE(affine->GetInverse(inverse));
  auto src = source(affine, 16, 20);
  src->Update();
  Field *field = src->GetOutput();
  EXPECT_EQ(field->GetLargestPossibleRegion().GetSize()[0], 16u);
  double worst = 0.0;
  for (itk::ImageRegionIteratorWithIndex<Field> it(field, field->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto index = it.GetIndex();
    // Keeps indices 3 to 12 of 0 to 15. Near the rim the iteration needs values from beyond the
    // grid: at x = (15, 15, 0) the first coordinate moves by 0.05 * 15 + 0.03 * 15 + 0.7 = 1.9, so
    // a rim of three points leaves some reserve.
    bool interior = true;
    for (unsigned int k = 0; k < 3; ++k)
      interior = interior && index[k] >= 3 && index[k] <= 12;
    if (!interior)
      continue;
    Point x;
    field->TransformIndexToPhysicalPoint(index, x);
    const Point y = inverse->TransformPoint(x);
    // The field holds a displacement, not a position, so the expected value is the inverse point
    // minus x.
    for (unsigned int k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(it.Get()[k] - (y[k] - x[k])));
  }
  // The largest error of a single component over the 1000 interior points, not an average.
  EXPECT_LE(worst, 1.0 / 50.0);
}

TEST(InverseFieldSource, IdentityZeroIterationsAndErrors)
{
  // The inverse displacement of the identity is exactly zero, so this comparison needs no
  // tolerance.
  auto identity = itk::IdentityTransform<double, 3>::New();
  auto src = source(identity, 6, 5);
  src->Update();
  for (itk::ImageRegionIteratorWithIndex<Field> it(src->GetOutput(), src->GetOutput()->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
    EXPECT_EQ(it.Get(), vec(0, 0, 0));

  // 0 iterations: d0(x) = n(x + n(x)); for a translation by t, n = -t and,
  // where x - t lies inside, d0 = -t.
  auto translation = itk::TranslationTransform<double, 3>::New();
  translation->SetOffset(vec(1.0, 0.0, 0.0));
  auto first = source(translation, 6, 0);
  first->Update();
  Field::IndexType inside;
  // At index 3 the point x - t is 2 on the first axis, still inside the six points, so the start
  // value alone already equals -t.
  inside.Fill(3);
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_NEAR(first->GetOutput()->GetPixel(inside)[k], k == 0 ? -1.0 : 0.0, 1e-12);

  auto missing = source(nullptr, 4, 1);
  try
  {
    missing->Update();
    FAIL() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    // The searched text starts at the closing bracket because the part before it holds the
    // object's address, which changes between runs.
    EXPECT_NE(std::string(e.GetDescription()).find("): \n Transform is missing."), std::string::npos);
  }

  // Defaults, and setters that change nothing leave the time alone.
  auto fresh = Source::New();
  EXPECT_EQ(fresh->GetNumberOfIterations(), 5u);
  EXPECT_EQ(fresh->GetStopValue(), 0.0);
  EXPECT_EQ(fresh->GetSize()[2], 64u);
  // Taken before the setters run. They pass the values already held, so a pipeline downstream sees
  // no reason to compute again.
  const auto time = fresh->GetMTime();
  fresh->SetSpacing(fresh->GetSpacing());
  fresh->SetNumberOfIterations(5);
  EXPECT_EQ(fresh->GetMTime(), time);
  EXPECT_NE(printed(*fresh).find("Stop value:           0 mm"), std::string::npos);
}

// The observer must be attached before Update(). At the first progress event it raises the abort
// flag on the running source, which then ends with ProcessAborted instead of returning a
// half-filled field.
TEST(InverseFieldSource, AbortRaisesProcessAborted)
{
  auto src = source(smallAffine(), 12, 5);
  auto abort = itk::CStyleCommand::New();
  // The lambda captures nothing because the command takes a plain function pointer. The caller
  // arrives as an itk::Object, and the cast holds since the observer is attached to a process
  // object.
  abort->SetCallback([](itk::Object *caller, const itk::EventObject &, void *) {
    static_cast<itk::ProcessObject *>(caller)->AbortGenerateDataOn();
  });
  src->AddObserver(itk::ProgressEvent(), abort);
  EXPECT_THROW(src->Update(), itk::ProcessAborted);
}

// --- the null-aware interpolator -------------------------------------------

TEST(NullAwareInterpolator, FlagOffMatchesLinearInterpolation)
{
  // The three components depend on the indices in different ways, so swapped axes or components
  // would show up as different values.
  auto field = makeField(5, 1.0, 0.0, [](const Field::IndexType &i) {
    return vec(i[0] * 1.5 + i[1], std::sin(i[1] + 2.0 * i[2]), i[0] * i[2] - 0.5);
  });
  auto aware = NullAware::New();
  EXPECT_TRUE(aware->GetUseNullVector());
  EXPECT_EQ(aware->GetNullVector(), vec(Lowest, Lowest, Lowest));
  // With the null check off, the class must behave as plain linear interpolation.
  aware->SetUseNullVector(false);
  aware->SetInputImage(field);
  auto linear = Linear::New();
  linear->SetInputImage(field);
  // The points cover the inside of a cell, a place just short of the upper face, the last corner,
  // where there is no further neighbour, and an exact node.
  for (const auto &c : { std::array<double, 3>{ 0.3, 1.7, 2.2 }, { 3.99, 0.0, 1.5 }, { 4.0, 4.0, 4.0 }, { 2, 2, 2 } })
  {
    Linear::ContinuousIndexType index;
    for (unsigned int k = 0; k < 3; ++k)
      index[k] = c[k];
    const auto a = aware->EvaluateAtContinuousIndex(index);
    const auto b = linear->EvaluateAtContinuousIndex(index);
    for (unsigned int k = 0; k < 3; ++k)
      EXPECT_NEAR(a[k], b[k], 1e-12);
  }
}

TEST(NullAwareInterpolator, NullVectorCases)
{
  const Vector null = vec(Lowest, Lowest, Lowest);
  // One single null node at (2, 2, 2); the other nodes hold (1, 2, 3), so a result that is neither
  // of the two would be a blend.
  auto field = makeField(4, 1.0, 0.0, [&](const Field::IndexType &i) {
    return (i[0] == 2 && i[1] == 2 && i[2] == 2) ? null : vec(1, 2, 3);
  });
  auto aware = NullAware::New();
  aware->SetInputImage(field);
  Linear::ContinuousIndexType index;

  // A neighbour with non-zero weight holding the null vector: null, whatever its weight.
  index[0] = 1.99; index[1] = 1.5; index[2] = 1.01;
  // The null node's weight is 0.99 * 0.5 * 0.01, about 0.005, and still decides the result.
  EXPECT_EQ(aware->EvaluateAtContinuousIndex(index), null);
  // Exactly on a node: that node's value only, the null neighbour never looked at.
  index[0] = 1.0; index[1] = 2.0; index[2] = 2.0;
  EXPECT_EQ(aware->EvaluateAtContinuousIndex(index), vec(1, 2, 3));
  // Moves from the neighbouring node onto (2, 2, 2) itself; the other two coordinates stay at 2.
  index[0] = 2.0;
  EXPECT_EQ(aware->EvaluateAtContinuousIndex(index), null);
  // Zero weight on the null side.
  index[0] = 1.0; index[1] = 1.5; index[2] = 1.5;
  // The first coordinate is exactly 1, so the nodes at 2 have the weight 0 and the null among them
  // must not count. The remaining nodes share one value, which comes back unchanged.
  const auto value = aware->EvaluateAtContinuousIndex(index);
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_NEAR(value[k], k + 1.0, 1e-12);
  // Flag off: the null vector is summed like any other (a huge negative value).
  aware->SetUseNullVector(false);
  // The place of the first case again: about 0.005 times -1.8e308 is near -9e305, well below the
  // bound.
  index[0] = 1.99; index[1] = 1.5; index[2] = 1.01;
  EXPECT_LT(aware->EvaluateAtContinuousIndex(index)[0], -1e300);
}

// --- the generic vector field transform ------------------------------------

TEST(GenericVectorFieldTransform, MapsLikeDisplacementFieldTransformInside)
{
  // The grid runs from -5 to 5 on each axis and the points tested lie in it. Outside, the null
  // point setting decides the result, which is covered by the next test.
  auto field = makeField(6, 2.0, -5.0, [](const Field::IndexType &i) {
    return vec(0.1 * i[0] - 0.2 * i[2], std::cos(0.5 * i[1]), 0.05 * i[0] * i[1]);
  });
  auto ours = FieldTransform::New();
  ours->SetDisplacementField(field);
  auto theirs = itk::DisplacementFieldTransform<double, 3>::New();
  theirs->SetDisplacementField(field);
  for (const Point &p : { point(-5, -5, -5), point(-1.3, 0.7, 2.2), point(4.9, 1.0, -3.3) })
  {
    const Point a = ours->TransformPoint(p);
    const Point b = theirs->TransformPoint(p);
    for (unsigned int k = 0; k < 3; ++k)
      EXPECT_NEAR(a[k], b[k], 1e-12);
  }
  EXPECT_EQ(ours->GetNameOfClass(), std::string("GenericVectorFieldTransform"));
  EXPECT_EQ(ours->GetTransformCategory(), FieldTransform::TransformCategoryEnum::DisplacementField);
  EXPECT_EQ(ours->GetNumberOfLocalParameters(), 3u);
  // The transform offers no inverse of its own; a caller gets null and has to generate an inverse
  // field instead.
  EXPECT_TRUE(ours->GetInverseTransform().IsNull());

  // Parameters are a live view of the field's buffer.
  EXPECT_EQ(ours->GetNumberOfParameters(), 3u * 216u);
  FieldTransform::ParametersType parameters(ours->GetNumberOfParameters());
  parameters.Fill(0.25);
  // Three components at 6 * 6 * 6 = 216 points make 648 values. Setting them writes into the field
  // that was passed in, as the local pointer to it shows.
  ours->SetParameters(parameters);
  Field::IndexType origin;
  origin.Fill(0);
  EXPECT_EQ(field->GetPixel(origin), vec(0.25, 0.25, 0.25));
}

TEST(GenericVectorFieldTransform, NullPointTable)
{
  const Point nullPoint = point(-9, -9, -9);
  // Agrees with the null point in two coordinates. Only a match in all three marks a point as
  // unmapped, so this one is an ordinary displacement.
  const Vector almost = vec(-9, -9, 1);
  auto field = makeField(4, 1.0, 0.0, [&](const Field::IndexType &i) {
    if (i[0] == 1 && i[1] == 1 && i[2] == 1)
      return vec(-9, -9, -9);
    if (i[0] == 2 && i[1] == 2 && i[2] == 2)
      return almost;
    return vec(0, 0, 0);
  });
  auto transform = FieldTransform::New();
  transform->SetDisplacementField(field);
  transform->SetNullPoint(nullPoint);

  struct Case
  {
    Point in;
    bool use;
    Point expected;
  };
  // The flag matters for points outside the grid alone. A stored displacement equal to the null
  // point leads to the null point with the flag on or off. In the last row the sum is 2 - 9 = -7
  // twice and 2 + 1 = 3.
  const Case cases[] = {
    { point(10, 10, 10), false, point(10, 10, 10) },     // outside, flag off: itself
    { point(10, 10, 10), true, nullPoint },              // outside, flag on: the null point
    { point(0, 0, 0), false, point(0, 0, 0) },           // zero displacement
    { point(1, 1, 1), false, nullPoint },                // displacement equals the null point
    { point(1, 1, 1), true, nullPoint },
    { point(2, 2, 2), false, point(-7, -7, 3) },         // equal in two coordinates only: added
  };
  for (const Case &c : cases)
  {
    // Each case sets the flag itself, so the cases do not depend on their order.
    transform->SetUseNullPoint(c.use);
    EXPECT_EQ(transform->TransformPoint(c.in), c.expected) << c.in << " use " << c.use;
  }

  auto empty = FieldTransform::New();
  EXPECT_EQ(empty->GetNumberOfParameters(), 0u);
  // Even without a field there are 18 fixed parameters: 3 for the size, 3 for the origin, 3 for
  // the spacing and 9 for the direction matrix.
  EXPECT_EQ(empty->GetFixedParameters().Size(), 18u);
  try
  {
    empty->TransformPoint(point(0, 0, 0));
    FAIL();
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("): No displacement field is specified."), std::string::npos);
  }
  // Comes after the table of cases because the transform cannot map points from here on. The
  // setter accepts null; the error appears with the first point.
  transform->SetInterpolator(nullptr);
  try
  {
    transform->TransformPoint(point(0, 0, 0));
    FAIL();
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("): No interpolator is specified."), std::string::npos);
  }
}

TEST(GenericVectorFieldTransform, FixedParametersParametersAndTimes)
{
  auto transform = FieldTransform::New();
  FieldTransform::FixedParametersType fixed(18);
  fixed.Fill(0.0);
  // Sizes arrive as doubles and are cut to whole numbers: 2.9, 3.0 and 4.5 become 2, 3 and 4, and
  // reading them back gives the cut values.
  fixed[0] = 2.9; fixed[1] = 3.0; fixed[2] = 4.5;
  fixed[3] = 1.0; fixed[4] = 2.0; fixed[5] = 3.0;
  fixed[6] = fixed[7] = fixed[8] = 0.5;
  // Entries 9 to 17 hold the 3 x 3 direction matrix, so 9, 13 and 17 are its diagonal and the
  // direction is the identity.
  fixed[9] = fixed[13] = fixed[17] = 1.0;
  transform->SetFixedParameters(fixed);
  const auto size = transform->GetDisplacementField()->GetLargestPossibleRegion().GetSize();
  EXPECT_EQ(size[0], 2u);
  EXPECT_EQ(size[1], 3u);
  EXPECT_EQ(size[2], 4u);
  EXPECT_EQ(transform->GetFixedParameters()[0], 2.0);
  EXPECT_EQ(transform->GetFixedParameters()[2], 4.0);
  EXPECT_EQ(transform->GetFixedParameters()[4], 2.0);
  // Remembered to show that a refused call leaves the very same field object in place.
  const Field *kept = transform->GetDisplacementField();

  // One value too few and one too many: the length must be exactly 18.
  for (unsigned int wrong : { 17u, 19u })
  {
    FieldTransform::FixedParametersType bad(wrong);
    bad.Fill(1.0);
    try
    {
      transform->SetFixedParameters(bad);
      FAIL();
    }
    catch (const itk::ExceptionObject &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("The fixed parameters are not the right size."),
                std::string::npos);
    }
    EXPECT_EQ(transform->GetDisplacementField(), kept);
  }

  fixed[0] = fixed[1] = fixed[2] = 10.0;
  transform->SetFixedParameters(fixed);
  // The new grid of 10 * 10 * 10 points replaces the old field, and three components at each point
  // give 3000 parameters.
  EXPECT_EQ(transform->GetNumberOfParameters(), 3000u);
  FieldTransform::ParametersType right(3000);
  right.Fill(1.0);
  transform->SetParameters(right);
  FieldTransform::ParametersType wrongSize(2999);
  try
  {
    transform->SetParameters(wrongSize);
    FAIL();
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("Input parameters size (2999) does not match internal size (3000)."),
              std::string::npos);
  }
  const auto beforeOwn = transform->GetMTime();
  // Handing the transform its own parameters back is recognised as no change, so the time stands
  // still.
  transform->SetParameters(transform->GetParameters());
  EXPECT_EQ(transform->GetMTime(), beforeOwn);

  // The same field twice: one modification.
  auto field = makeField(3, 1.0, 0.0, [](const Field::IndexType &) { return vec(0, 0, 0); });
  // The set time and the transform's time are read after this first call, so the second call with
  // the same pointer has to leave both as they are.
  transform->SetDisplacementField(field);
  const auto setTime = transform->GetDisplacementFieldSetTime();
  const auto time = transform->GetMTime();
  transform->SetDisplacementField(field);
  EXPECT_EQ(transform->GetMTime(), time);
  EXPECT_EQ(transform->GetDisplacementFieldSetTime(), setTime);

  // Unimplemented forms.
  EXPECT_THROW(transform->TransformVector(vec(1, 0, 0)), itk::ExceptionObject);
  EXPECT_THROW(transform->TransformVector(vec(1, 0, 0), point(0, 0, 0)), itk::ExceptionObject);
  FieldTransform::JacobianType jacobian;
  EXPECT_THROW(transform->ComputeJacobianWithRespectToParameters(point(0, 0, 0), jacobian), itk::ExceptionObject);

  // Printing.
  const std::string text = printed(*transform);
  EXPECT_NE(text.find("UseNullPoint: 0"), std::string::npos);
  EXPECT_NE(text.find("Displacement Field: "), std::string::npos);
  EXPECT_NE(printed(*FieldTransform::New()).find("Displacement field not set."), std::string::npos);
}

TEST(GenericVectorFieldTransform, CloneCopiesTheFieldButNotTheNullSettings)
{
  auto field = makeField(3, 1.0, 0.0, [](const Field::IndexType &i) { return vec(i[0], i[1], i[2]); });
  auto transform = FieldTransform::New();
  transform->SetDisplacementField(field);
  transform->SetUseNullPoint(true);
  // Set to values other than the defaults, so that the clone's defaults below can be told apart
  // from copied settings.
  transform->SetNullPoint(point(1, 2, 3));
  FieldTransform::Pointer clone = transform->Clone();
  // The clone owns another field object. A caller who relies on the null point must set it again,
  // as the flag and the point start from their defaults.
  EXPECT_NE(clone->GetDisplacementField(), transform->GetDisplacementField());
  EXPECT_FALSE(clone->GetUseNullPoint());
  EXPECT_EQ(clone->GetNullPoint(), point(Lowest, Lowest, Lowest));
  // The field stores each point's own index, so (1, 1.5, 2) is displaced by itself and maps to (2,
  // 3, 4) through both transforms.
  EXPECT_EQ(clone->TransformPoint(point(1, 1.5, 2)), transform->TransformPoint(point(1, 1.5, 2)));

  // The decomposer and the pre-cached kernel see the field and its null point.
  cvn::core::FieldDecomposer<3, 3>::FieldConstPointer decomposed;
  const bool decomposedOk = cvn::core::FieldDecomposer<3, 3>::decomposeTransform(transform, decomposed);
  EXPECT_TRUE(decomposedOk);
  // The decomposer hands out the transform's own field, not a copy, so a change to that field
  // shows in both.
  EXPECT_EQ(decomposed.GetPointer(), field.GetPointer());
  auto kernel = PreCachedKernel::New();
  kernel->setTransformModel(transform);
  // The kernel takes both null settings from the transform model; neither was set on the kernel
  // itself.
  EXPECT_TRUE(kernel->usesNullPoint());
  EXPECT_EQ(kernel->getNullPoint(), point(1, 2, 3));
  EXPECT_TRUE(kernel->getLargestPossibleRepresentation().IsNotNull());
}

// --- the inversion functors -------------------------------------------------

TEST(InversionFunctors, FieldByFieldInvertsATranslationOnTheSourceGrid)
{
  // The inverse of a constant shift is the opposite shift, so -t is the expected value wherever
  // the grid edge plays no part.
  const Vector t = vec(1.5, -0.5, 0.25);
  auto forward = FieldTransform::New();
  forward->SetDisplacementField(makeField(12, 1.0, 0.0, [&](const Field::IndexType &) { return t; }));
  auto kernel = PreCachedKernel::New();
  kernel->setTransformModel(forward);

  auto other = Descriptor::New(); // a grid unlike the source field's
  Descriptor::SpacingType spacing;
  spacing.Fill(3.0);
  // Spacing 3 differs from the source field's 1. The result below has 12 points at spacing 1,
  // which shows that the source field's grid wins over this descriptor.
  other->setSpacing(spacing);
  auto functor = ByField::New(kernel, other);
  EXPECT_EQ(functor->getNumberOfIterations(), 20u);
  EXPECT_FALSE(functor->getNullPointUsage());
  EXPECT_NE(printed(*functor).find("Number of iterations: 20"), std::string::npos);
  EXPECT_NE(printed(*functor).find("Source field kernel: "), std::string::npos);

  auto generated = functor->generateTransform();
  // A raw pointer into the object held by the smart pointer above, which must therefore live as
  // long as this one is used.
  auto *inverse = dynamic_cast<FieldTransform *>(generated.GetPointer());
  ASSERT_NE(inverse, nullptr);
  // This interpolator is needed so that null vectors in the inverse field are passed on and not
  // blended with their neighbours.
  EXPECT_EQ(inverse->GetInterpolator()->GetNameOfClass(), std::string("NULLVectorAwareLinearInterpolateImageFunction"));
  EXPECT_FALSE(inverse->GetUseNullPoint());
  const Field *field = inverse->GetDisplacementField();
  EXPECT_EQ(field->GetLargestPossibleRegion().GetSize()[0], 12u);
  EXPECT_EQ(field->GetSpacing()[0], 1.0);
  Field::IndexType inside;
  // Index 6 lies well inside: shifted back by t it is (4.5, 6.5, 5.75), with grid points on all
  // sides.
  inside.Fill(6);
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_NEAR(field->GetPixel(inside)[k], -t[k], 0.05);

  functor->setNumberOfIterations(7);
  functor->setStopValue(0.5);
  functor->setNullPointUsage(true);
  functor->setNullPoint(point(1, 1, 1));
  // Kept in a smart pointer first; casting the temporary result directly would leave a dangling
  // raw pointer. Iteration count and stop value carry over to the new functor, the null settings
  // do not.
  const itk::LightObject::Pointer anotherObject = functor->CreateAnother();
  auto another = dynamic_cast<ByField *>(anotherObject.GetPointer());
  ASSERT_NE(another, nullptr);
  EXPECT_EQ(another->getNumberOfIterations(), 7u);
  EXPECT_EQ(another->getStopValue(), 0.5);
  EXPECT_FALSE(another->getNullPointUsage());
  EXPECT_EQ(another->getNullPoint(), point(Lowest, Lowest, Lowest));

  // With usage on, points outside the inverse field go to the null point.
  const auto markedTransform = functor->generateTransform();
  auto marked = dynamic_cast<FieldTransform *>(markedTransform.GetPointer());
  // The source grid ends at 11, so 100 is far outside and the null point is returned instead of
  // the point itself.
  EXPECT_EQ(marked->TransformPoint(point(100, 0, 0)), point(1, 1, 1));
}

TEST(InversionFunctors, FieldByModelGeneratesOnTheDescriptorGrid)
{
  auto affine = smallAffine();
  auto descriptor = Descriptor::New();
  Descriptor::SizeType extent;
  // The extent is a physical length: 8.0 at a spacing of 2.0 gives 4 points on each axis.
  extent.Fill(8.0);
  descriptor->setSize(extent);
  Descriptor::SpacingType spacing;
  spacing.Fill(2.0);
  descriptor->setSpacing(spacing);
  // An affine model has no grid of its own, so here the descriptor decides where the inverse is
  // sampled, unlike in the field-by-field functor.
  auto functor = ByModel::New(affine, descriptor);
  const auto generatedTransform = functor->generateTransform();
  auto generated = dynamic_cast<FieldTransform *>(generatedTransform.GetPointer());
  ASSERT_NE(generated, nullptr);
  EXPECT_EQ(generated->GetDisplacementField()->GetLargestPossibleRegion().GetSize()[0], 4u);
  EXPECT_EQ(generated->GetDisplacementField()->GetSpacing()[0], 2.0);
  EXPECT_EQ(generated->GetInterpolator()->GetNameOfClass(), std::string("NULLVectorAwareLinearInterpolateImageFunction"));

  functor->setNumberOfIterations(3);
  functor->setStopValue(0.25);
  functor->setNullPointUsage(true);
  // The same rule as for the other functor: the settings of the iteration are passed on, while
  // null point usage starts switched off again.
  const itk::LightObject::Pointer anotherObject = functor->CreateAnother();
  auto another = dynamic_cast<ByModel *>(anotherObject.GetPointer());
  EXPECT_EQ(another->getNumberOfIterations(), 3u);
  EXPECT_EQ(another->getStopValue(), 0.25);
  EXPECT_FALSE(another->getNullPointUsage());
}

TEST(InversionFunctors, MissingInputsAreFrameworkErrors)
{
  // No representation: no grid to generate on.
  EXPECT_THROW(ByModel::New(smallAffine(), nullptr)->generateTransform(), cvn::core::ExceptionObject);
  // No kernel, or a kernel whose model is no field transform.
  const char *text = "Error. Cannot generate inverted field. Passed source kernel has no DisplacementFieldTransform "
                     "instance as transform model.";
  // This kernel is valid in itself, but its affine model holds no field that could be inverted. It
  // has to fail with the same message as a null kernel.
  auto affineKernel = PreCachedKernel::New();
  affineKernel->setTransformModel(smallAffine());
  // The array holds raw pointers; the smart pointer above keeps the second kernel alive during the
  // loop.
  const PreCachedKernel *kernels[] = { nullptr, affineKernel.GetPointer() };
  for (const PreCachedKernel *kernel : kernels)
  {
    try
    {
      // The descriptor is null as well, yet the message names the kernel, so that is the input
      // being refused here.
      ByField::New(kernel, nullptr)->generateTransform();
      FAIL();
    }
    catch (const cvn::core::ExceptionObject &e)
    {
      EXPECT_EQ(std::string(e.GetDescription()), std::string("Exception: ") + text);
    }
  }
}
