#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "itkEuler3DTransform.h"

#include "vornDwiRegistrationMapping.h"
#include "vornRegistrationTestDwi.h"
#include "vornRegistrationTestSupport.h"
#include "vornTestObliqueGeometry.h"

using namespace vorn::testing;

namespace
{
  using Euler = itk::Euler3DTransform<double>;
  using Helper = vorn::DiffusionPropertyHelper;

  /** A DWI on an oblique, permuted grid whose world gradients are `world`,
   *  held as a file of that kind leaves it: FSL bvecs along the voxel axes
   *  (the rotation flag on), or NRRD world gradients under the identity frame
   *  (the flag off, the original directions the world ones). */
  vorn::Image::Pointer ObliqueDwi(const std::vector<Direction> &world, bool alongVoxelAxes)
  {
    const auto axes = AsItkDirection<itk::Matrix<double, 3, 3>>(ObliquePermutedDirection());
    itk::Point<double, 3> origin;
    origin[0] = 4.0;
    origin[1] = -7.0;
    origin[2] = 11.0;
    auto dwi = MakeDwi({{6, 5, 4}}, origin, world, [](unsigned int k, const auto &) { return 100.0 + k; }, axes);
    if (!alongVoxelAxes)
    {
      auto originals = vorn::GradientDirectionsContainerType::New();
      for (unsigned int k = 0; k < world.size(); ++k)
        originals->InsertElement(k, world[k]);
      Helper::SetApplyMatrixToGradients(dwi, false);
      Helper::SetOriginalGradientContainer(dwi, originals.GetPointer());
      Helper::InitializeImage(dwi);
    }
    return dwi;
  }
} // namespace

// A DWI placed by a registration without resampling: its world gradients turn
// once with the geometry, whether the file gave them along the voxel axes or
// as world directions (before, a NRRD DWI kept its gradients while its grid
// turned, as the apps save through InitializeImage, which rebuilt them from
// the original directions).
TEST(DwiRegistrationMapping, RefinedDwiGradientsTurnOnceWithTheGeometryWhateverTheFileFrame)
{
  auto t = Euler::New();
  t->SetRotation(0.12, -0.08, 0.15);
  Euler::OutputVectorType shift;
  shift[0] = 3.0;
  shift[1] = -2.0;
  shift[2] = 1.5;
  t->SetTranslation(shift);
  const auto wrapper = WrapTransform(t.GetPointer());
  // The direct map (moving to fixed points) is T^-1.
  const vnl_matrix_fixed<double, 3, 3> direct = t->GetMatrix().GetVnlMatrix().transpose();
  const std::vector<Direction> world = ReferenceAtTwoDirections();

  for (const bool alongVoxelAxes : {true, false})
  {
    SCOPED_TRACE(alongVoxelAxes ? "bvecs along the voxel axes" : "world gradients");
    vorn::Image::Pointer dwi = ObliqueDwi(world, alongVoxelAxes);
    const auto before = dwi->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix().GetVnlMatrix();

    vorn::Image::Pointer refined = vorn::RefineDwiGeometry(dwi, wrapper, "Registration");
    Helper::InitializeImage(refined);

    const auto after = refined->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix().GetVnlMatrix();
    const vnl_matrix_fixed<double, 3, 3> expectedGrid = direct * before;
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        EXPECT_NEAR(after(r, c), expectedGrid(r, c), 1e-9);
    const auto turned = CurrentDirections(refined);
    ASSERT_EQ(turned.size(), world.size());
    for (unsigned int k = 0; k < world.size(); ++k)
    {
      const Direction expected = direct * world[k];
      for (unsigned int d = 0; d < 3; ++d)
        EXPECT_NEAR(turned[k][d], expected[d], 1e-9) << "direction " << k;
    }
    // The input keeps its grid and gradients.
    EXPECT_EQ(CurrentDirections(dwi), world);
  }

  // Without an affine nothing is built.
  const auto inverseOnly = WrapTransform(t.GetPointer(), false, true);
  try
  {
    vorn::RefineDwiGeometry(ObliqueDwi(world, true), inverseOnly, "Registration");
    FAIL() << "refined without a direct affine";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()), "Registration: The registration has no affine matrix.");
  }
}
