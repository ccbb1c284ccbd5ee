#include <gtest/gtest.h>

#include <random>

#include "itkEuler3DTransform.h"

#include "cvnCachedJacobianEuler3DTransform.h"
#include "cvnFixedTransformPolicy.h"

namespace
{
  using Plain = itk::Euler3DTransform<double>;
  using Cached = cvn::algorithm::itk::CachedJacobianEuler3DTransform<double>;

  /** Both transforms' Jacobians at many points, element for element (bits, not a tolerance). */
  void ExpectSameJacobians(const Plain &plain, const Cached &cached, std::mt19937 &random)
  {
    std::uniform_real_distribution<double> coordinate(-120.0, 120.0);
    Plain::JacobianType a, b;
    for (int n = 0; n < 50; ++n)
    {
      Plain::InputPointType p;
      for (unsigned int d = 0; d < 3; ++d)
        p[d] = coordinate(random);
      plain.ComputeJacobianWithRespectToParameters(p, a);
      cached.ComputeJacobianWithRespectToParameters(p, b);
      ASSERT_EQ(a.rows(), b.rows());
      ASSERT_EQ(a.cols(), b.cols());
      for (unsigned int r = 0; r < a.rows(); ++r)
        for (unsigned int c = 0; c < a.cols(); ++c)
          ASSERT_EQ(a[r][c], b[r][c]) << r << "," << c << " at " << p;
    }
  }
} // namespace

// Every way the angles or the rotation order change leaves the table right:
// the Jacobian is the plain transform's, bit for bit, in both orders.
TEST(CachedJacobianEuler3DTransform, JacobianIsThePlainTransformsAfterEveryChange)
{
  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(-3.2, 3.2), shift(-40.0, 40.0);
  auto plain = Plain::New();
  auto cached = Cached::New();
  EXPECT_STREQ(cached->GetNameOfClass(), "Euler3DTransform");
  ExpectSameJacobians(*plain, *cached, random); // as constructed
  for (bool zyx : {false, true})
  {
    SCOPED_TRACE(zyx ? "ZYX" : "ZXY");
    plain->SetComputeZYX(zyx);
    cached->SetComputeZYX(zyx);
    for (int n = 0; n < 20; ++n)
    {
      Plain::ParametersType parameters(6);
      for (unsigned int i = 0; i < 6; ++i)
        parameters[i] = i < 3 ? angle(random) : shift(random);
      Plain::FixedParametersType centre(3);
      for (unsigned int d = 0; d < 3; ++d)
        centre[d] = shift(random);
      plain->SetFixedParameters(centre);
      cached->SetFixedParameters(centre);
      plain->SetParameters(parameters);
      cached->SetParameters(parameters);
      ExpectSameJacobians(*plain, *cached, random);
    }
    plain->SetRotation(0.3, -0.2, 0.1);
    cached->SetRotation(0.3, -0.2, 0.1);
    ExpectSameJacobians(*plain, *cached, random);
    const auto matrix = plain->GetMatrix();
    plain->SetIdentity();
    cached->SetIdentity();
    ExpectSameJacobians(*plain, *cached, random);
    plain->SetMatrix(matrix);
    cached->SetMatrix(matrix);
    ExpectSameJacobians(*plain, *cached, random);
    // A clone (the metrics' per-thread copies) is the cached kind, with the same table.
    Plain::Pointer clone = dynamic_cast<Plain *>(cached->Clone().GetPointer());
    ASSERT_NE(dynamic_cast<Cached *>(clone.GetPointer()), nullptr);
    ExpectSameJacobians(*plain, *dynamic_cast<Cached *>(clone.GetPointer()), random);
  }
}

namespace
{
  struct Host : cvn::algorithm::itk::FixedTransformPolicy<Plain>
  {
  };
} // namespace

// The rigid algorithms' transform policy holds the cached kind under the plain type.
TEST(CachedJacobianEuler3DTransform, TheTransformPolicyMakesIt)
{
  Host host;
  EXPECT_NE(dynamic_cast<Cached *>(host.getTransformModel()), nullptr);
}
