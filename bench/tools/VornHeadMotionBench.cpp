// Head-motion correction benchmark: builds an analytic 96x96x60, 2 mm DWI
// (one b0 and N-1 directions at b = 1000; scalp, brain, CSF and a tract with
// their own signals) in which every volume but the b0 is seen under its own
// rigid motion (up to 3 degrees and 2 mm, fixed seed), corrects it with
// DWIHeadMotionCorrectionFilter and prints:
//   residual before / after: RMS difference from the motion-free volumes over
//     the head, relative to their RMS;
//   gradient angle error: mean and max angle between each corrected direction
//     and R_k g_k (degrees);
//   seconds per corrected volume.
//
//   VornHeadMotionBench N
#include "vornDWIHeadMotionCorrectionFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornHeadPhantom.h"
#include "vornImageCast.h"

#include <itkVectorImage.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace vorn::bench;

namespace
{
  using Dwi = itk::VectorImage<short, 3>;
  using Direction = vnl_vector_fixed<double, 3>;

  /** Signal of the head at p for the gradient g (head frame) at b = 1000. */
  double Signal(const itk::Point<double, 3> &p, const Direction &g)
  {
    const Tissue t = TissueAt(p);
    const double b = 1000.0, gg = dot_product(g, g), along = g[0] * g[0];
    const double tract = std::exp(-b * (0.3e-3 * gg + 1.4e-3 * along));
    return 300.0 * t.scalp * std::exp(-b * 0.5e-3 * gg) + 600.0 * t.brain * std::exp(-b * 0.8e-3 * gg) +
           500.0 * t.tract * tract + 1000.0 * t.csf * std::exp(-b * 3.0e-3 * gg);
  }

  /** N - 1 directions spread over the sphere (a spiral). */
  std::vector<Direction> Directions(unsigned int count)
  {
    std::vector<Direction> result;
    for (unsigned int k = 0; k < count; ++k)
    {
      const double z = 1.0 - (k + 0.5) * 2.0 / count, r = std::sqrt(1.0 - z * z), phi = k * 2.39996322972865332;
      result.push_back(Direction(r * std::cos(phi), r * std::sin(phi), z));
    }
    return result;
  }
} // namespace

int main(int argc, char *argv[])
{
  const int volumes = argc == 2 ? std::atoi(argv[1]) : 0;
  if (volumes < 2)
  {
    std::cerr << "usage: VornHeadMotionBench N (N >= 2 volumes)\n";
    return 2;
  }
  std::vector<Direction> gradients{Direction(0.0)};
  for (const Direction &g : Directions(static_cast<unsigned int>(volumes - 1)))
    gradients.push_back(g);

  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(-3.0, 3.0), shift(-2.0, 2.0);
  std::vector<itk::Euler3DTransform<double>::Pointer> motions;
  for (int k = 0; k < volumes; ++k)
  {
    double a[3] = {0, 0, 0}, t[3] = {0, 0, 0};
    if (k > 0)
      for (unsigned int d = 0; d < 3; ++d)
      {
        a[d] = angle(random);
        t[d] = shift(random);
      }
    motions.push_back(RigidMap(a, t));
  }
  auto rotated = [&](int k) { return Direction(motions[k]->GetMatrix().GetVnlMatrix() * gradients[k]); };

  // Moved and motion-free DWIs: volume k of the moved one shows at x the head at T_k(x).
  auto build = [&](bool moved) {
    auto grid = HeadGrid<itk::Image<short, 3>>([](const itk::Point<double, 3> &) { return short(0); });
    auto dwi = Dwi::New();
    dwi->CopyInformation(grid);
    dwi->SetRegions(grid->GetLargestPossibleRegion());
    dwi->SetVectorLength(static_cast<unsigned int>(volumes));
    dwi->Allocate();
    std::vector<Direction> headGradients;
    for (int k = 0; k < volumes; ++k)
      headGradients.push_back(rotated(k));
    for (itk::ImageRegionIteratorWithIndex<Dwi> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      itk::Point<double, 3> x;
      dwi->TransformIndexToPhysicalPoint(it.GetIndex(), x);
      Dwi::PixelType pixel(static_cast<unsigned int>(volumes));
      for (int k = 0; k < volumes; ++k)
        pixel[k] = static_cast<short>(std::lround(Signal(moved ? motions[k]->TransformPoint(x) : x, headGradients[k])));
      it.Set(pixel);
    }
    return dwi;
  };
  Dwi::Pointer moved = build(true), still = build(false);

  vorn::Image::Pointer input = vorn::GrabItkImageMemory(moved.GetPointer());
  auto container = vorn::GradientDirectionsContainerType::New();
  for (int k = 0; k < volumes; ++k)
    container->InsertElement(k, gradients[k]);
  vorn::DiffusionPropertyHelper::SetReferenceBValue(input, 1000.0f);
  vorn::DiffusionPropertyHelper::SetGradientContainer(input, container.GetPointer());
  vorn::DiffusionPropertyHelper::InitializeImage(input);

  const auto start = std::chrono::steady_clock::now();
  auto filter = vorn::DWIHeadMotionCorrectionFilter::New();
  filter->SetInput(input);
  filter->Update();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Dwi::Pointer corrected;
  vorn::CastToItkImage(filter->GetCorrectedImage().GetPointer(), corrected);

  // Residuals over the head (voxels of the motion-free b0 above a tenth of its maximum).
  const std::size_t n = still->GetLargestPossibleRegion().GetNumberOfPixels();
  const unsigned int length = static_cast<unsigned int>(volumes);
  short maximum = 0;
  for (std::size_t v = 0; v < n; ++v)
    maximum = std::max(maximum, still->GetBufferPointer()[v * length]);
  double before = 0, after = 0, reference = 0;
  for (std::size_t v = 0; v < n; ++v)
  {
    if (still->GetBufferPointer()[v * length] < maximum / 10)
      continue;
    for (unsigned int k = 1; k < length; ++k)
    {
      const double truth = still->GetBufferPointer()[v * length + k];
      const double a = moved->GetBufferPointer()[v * length + k] - truth;
      const double b = corrected->GetBufferPointer()[v * length + k] - truth;
      before += a * a;
      after += b * b;
      reference += truth * truth;
    }
  }

  const auto *turned = vorn::DiffusionPropertyHelper::GetGradientContainer(filter->GetCorrectedImage());
  double sumAngle = 0, maxAngle = 0;
  for (int k = 1; k < volumes; ++k)
  {
    const Direction expected = rotated(k), g = turned->ElementAt(k);
    const double c = dot_product(g, expected) / (g.magnitude() * expected.magnitude());
    const double a = std::acos(std::max(-1.0, std::min(1.0, c))) / Degree;
    sumAngle += a;
    maxAngle = std::max(maxAngle, a);
  }
  std::cout << "volumes " << volumes << "\n"
            << "residual_before " << std::sqrt(before / reference) << "\n"
            << "residual_after " << std::sqrt(after / reference) << "\n"
            << "angle_mean " << sumAngle / (volumes - 1) << "\n"
            << "angle_max " << maxAngle << "\n"
            << "seconds_per_volume " << seconds / (volumes - 1) << "\n";
  return 0;
}
