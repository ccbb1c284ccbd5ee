// The fiber stage of the tracts-to-DWI filter: fiber deposit, volume
// fractions, non-fiber signal and head motion, on tiny grids with closed forms.
#include "vornTractsToDwiTestFixtures.h"

#include "vornAstroStickModel.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornIOUtil.h"
#include "vornRawShModel.h"
#include "vornRicianNoiseModel.h"
#include "vornTensorModel.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkDiffusionTensor3D.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkNrrdImageIO.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace vorn::testing;

namespace
{
  using DoubleImage = itk::Image<double, 3>;

  /** A parameter set of 5^3 voxels of spacing (sx, 1, 1) with one stick and one ball. */
  vorn::NerosimParameters Grid5(double sx = 1, unsigned int volumes = 3)
  {
    // Only the x spacing varies, so the cross-section of a voxel along the row stays 1 mm² and its
    // volume is sx mm³.
    auto p = TinyParameters(5, volumes);
    p.m_SignalGen.m_ImageSpacing[0] = static_cast<float>(sx);
    StickAndBall(p);
    return p;
  }

  /** One fiber along x through the voxel row y = 2, z = 2 of Grid5(sx). */
  vorn::FiberBundle::Pointer RowFiber(double sx = 1)
  {
    // The ends lie half a voxel beyond the grid, so the outer voxels hold as much fiber as the
    // inner ones. For sx = 2 the voxels span -1 to 9 mm and the fiber -2 to 10 mm.
    return MakeBundle({LineAlongX(2, 2, -sx, 5 * sx)});
  }

  /** A map covering [-10, 20) mm on every axis at unit spacing, value(x, y, z) at each voxel centre. */
  DoubleImage::Pointer Map(const std::function<double(double, double, double)> &value)
  {
    auto map = DoubleImage::New();
    map->SetRegions(itk::ImageRegion<3>({{0, 0, 0}}, {{30, 30, 30}}));
    itk::Point<double, 3> origin;
    // The origin is the centre of the first voxel, so index 10 lies at 0 mm. The margin around the
    // small test grids keeps sample points inside the map even when a volume is moved.
    origin.Fill(-10);
    map->SetOrigin(origin);
    map->Allocate();
    for (itk::ImageRegionIteratorWithIndex<DoubleImage> it(map, map->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      itk::Point<double, 3> p;
      map->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      it.Set(value(p[0], p[1], p[2]));
    }
    return map;
  }

  DoubleImage::Pointer ConstantMap(double value)
  {
    return Map([value](double, double, double) { return value; });
  }

  // Fiber compartments come first in the list, then the non-fiber ones: with one stick and two
  // balls, index 0 is the stick and 1 and 2 are the balls.
  double Fraction(const TractsFilter *filter, std::size_t compartment, long x, long y, long z)
  {
    return filter->GetVolumeFractions().at(compartment)->GetPixel({{x, y, z}});
  }

  /** The radius (um) of a tube along x that fills `share` of a voxel of unit cross-section. */
  double RadiusForShare(double share) { return 1000 * std::sqrt(share / M_PI); }

} // namespace

TEST(TractsToDWIFiberStage, StraightFiberDepositsTubeVolumeOnlyIntoMaskedVoxels)
{
  // The second spacing separates volumes from fractions: the tube volume doubles from 0.283 to
  // 0.565 mm³, while its share of the voxel stays 0.283.
  for (double sx : {1.0, 2.0})
  {
    SCOPED_TRACE(sx);
    auto p = Grid5(sx);
    p.m_SignalGen.m_AxonRadius = 300; // 0.3 mm
    auto mask = itk::Image<unsigned char, 3>::New();
    mask->SetRegions(itk::ImageRegion<3>({{0, 0, 0}}, {{5, 5, 5}}));
    itk::Vector<double, 3> spacing(1.0);
    // The mask needs the same x spacing as the grid so that its zero voxel covers grid voxel (2,
    // 2, 2) and no other.
    spacing[0] = sx;
    mask->SetSpacing(spacing);
    mask->Allocate();
    mask->FillBuffer(1);
    mask->SetPixel({{2, 2, 2}}, 0);
    p.m_SignalGen.m_MaskImage = mask;
    auto filter = RunOnFibers(p, RowFiber(sx));

    const double voxel = sx;
    const double tube = M_PI * 0.3 * 0.3 * sx; // pi r^2 times the length inside a voxel
    auto fiber = filter->GetCompartmentImages()[0];
    auto ball = filter->GetCompartmentImages()[1];
    auto gradients = p.m_SignalGen.GetGradientDirections();
    for (long x = 0; x < 5; ++x)
    {
      if (x == 2)
        continue;
      EXPECT_NEAR(Fraction(filter, 0, x, 2, 2), tube / voxel, 1e-6) << x;
      EXPECT_NEAR(Fraction(filter, 1, x, 2, 2), 1 - tube / voxel, 1e-6) << x;
      for (unsigned int g = 0; g < 3; ++g)
      {
        // The fiber runs along x, so only the x part of the gradient attenuates the stick. The
        // compartment image holds signal times volume, not times fraction: for along = 1 and sx =
        // 1 it is exp(-1.7) * 0.2827, about 0.0516.
        const double along = gradients[g][0];
        EXPECT_NEAR(Value(fiber.GetPointer(), x, 2, 2, g), std::exp(-1000 * 0.0017 * along * along) * tube, 1e-6);
      }
    }
    // the masked-out voxel of the row gets nothing from any compartment, its neighbours only ball
    for (unsigned int g = 0; g < 3; ++g)
    {
      EXPECT_EQ(Value(fiber.GetPointer(), 2, 2, 2, g), 0);
      EXPECT_EQ(Value(ball.GetPointer(), 2, 2, 2, g), 0);
      EXPECT_EQ(Value(filter->GetOutput(), 2, 2, 2, g), 0);
      EXPECT_EQ(Value(fiber.GetPointer(), 2, 1, 2, g), 0);
    }
    EXPECT_EQ(Fraction(filter, 0, 2, 2, 2), 0);
    EXPECT_EQ(Fraction(filter, 1, 2, 2, 2), 0);
    EXPECT_EQ(Fraction(filter, 1, 2, 1, 2), 1);
    EXPECT_DOUBLE_EQ(filter->GetFiberRadiusMm(), 0.3);
    const std::string status = filter->GetStatusText();
    // The tube volume to two places: 0.2827 for sx = 1 and 0.5655 for sx = 2.
    EXPECT_NE(status.find("\nMax. fiber volume: " + std::string(sx == 1 ? "0.28" : "0.57") + "mm².\n"),
              std::string::npos)
      << status;
    // A full voxel needs pi r² sx = sx, so the length cancels and both spacings report r = sqrt(1
    // / pi) = 0.56419 mm.
    EXPECT_NE(status.find("\nA full fiber voxel corresponds to a fiber radius of ~564.19µm, given the current fiber "
                          "configuration.\n"),
              std::string::npos);
  }
}

TEST(TractsToDWIFiberStage, AutomaticRadiusFillsTheDensestVoxel)
{
  // Neither Grid5 nor this test sets an axon radius, so the filter derives one from the densest
  // voxel.
  auto p = Grid5(2);
  auto filter = RunOnFibers(p, RowFiber(2));
  const double r = filter->GetFiberRadiusMm();
  // pi r^2 D_max = V with D_max = 2 mm (one fiber of weight 1 through a 2 mm voxel) and V = 2 mm^3
  EXPECT_NEAR(M_PI * r * r * 2, 2, 1e-9);
  EXPECT_NE(filter->GetStatusText().find("\nSetting fiber radius to 564.19µm to obtain full voxel.\n"),
            std::string::npos);
  for (long x = 0; x < 5; ++x)
  {
    // All voxels of the row hold the same length of fiber, so the radius that fills one fills them
    // all and leaves nothing for the ball.
    EXPECT_NEAR(Fraction(filter, 0, x, 2, 2), 1, 1e-6);
    EXPECT_NEAR(Fraction(filter, 1, x, 2, 2), 0, 1e-6);
  }
  const std::string status = filter->GetStatusText();
  EXPECT_NE(status.find("Generating 2-compartment diffusion-weighted signal.\nb-values: 0 1000 \nVolumes: 3\n"),
            std::string::npos)
    << status;
  // one bar of 50 stars over all volumes
  const auto bar = status.find("|----|----|----|----|----|----|----|----|----|----|\n*");
  // Must stop the test here, because the offset below means nothing without a match. The scale is
  // 51 characters and a newline, so the stars begin at bar + 52; 51 stars and the newline fill the
  // 52 characters compared.
  ASSERT_NE(bar, std::string::npos);
  EXPECT_EQ(status.substr(bar + 52, 52), std::string(51, '*') + "\n");
}

TEST(TractsToDWIFiberStage, StickAndBallVoxelHasTheClosedForm)
{
  // b0 + 30 directions at b = 1000, voxels of 2 x 1 x 1 mm, a tube of 0.4 mm
  auto p = TinyParameters(5, 1);
  p.m_SignalGen.m_ImageSpacing[0] = 2;
  // The zero gradient gives the unweighted volume, so there are 31 volumes in all.
  std::vector<itk::Vector<double, 3>> gradients{V3(0, 0, 0)};
  for (const auto &d : HemisphereDirections(30))
    gradients.push_back(d);
  p.SetGradienDirections(gradients);
  StickAndBall(p);
  p.m_SignalGen.m_AxonRadius = 400;
  auto filter = RunOnFibers(p, RowFiber(2));

  const double volume = 2;
  // The fraction is taken from the filter and checked on its own first, so the signal comparison
  // below can ask for the exact rounded value.
  const double f = Fraction(filter, 0, 3, 2, 2);
  EXPECT_NEAR(f, M_PI * 0.16 * 2 / volume, 1e-6);
  for (unsigned int g = 0; g < gradients.size(); ++g)
  {
    const double bd = gradients[g].GetNorm() > 0.0001 ? 1000.0 : 0.0;
    const double along = gradients[g][0];
    // Signal scale times voxel volume times the mix of both compartments. Without weighting both
    // exponentials are 1 and the result is 200; a voxel of ball alone gives 200 * exp(-3) = 9.96,
    // stored as 10.
    const double expected = 100 * volume * (f * std::exp(-bd * 0.0017 * along * along) + (1 - f) * std::exp(-bd * 0.003));
    EXPECT_EQ(Value(filter->GetOutput(), 3, 2, 2, g), std::round(expected)) << g;
    EXPECT_EQ(Value(filter->GetOutput(), 0, 0, 0, g), std::round(100 * volume * std::exp(-bd * 0.003))) << g;
  }
}

TEST(TractsToDWIFiberStage, VolumeFractionCases)
{
  // Shared by all blocks, so a block that counts records has to clear it first.
  vorn::testing::CapturingLogBackend log;
  auto ball = [](double d) {
    auto b = std::make_shared<vorn::BallModel<double>>();
    b->m_Diffusivity = d;
    return b;
  };

  {
    SCOPED_TRACE("one fiber and one non-fiber compartment, a = 0.3 V");
    auto p = Grid5();
    // About 309 µm, since pi * 0.309² is 0.3 mm² of the 1 mm² cross-section.
    p.m_SignalGen.m_AxonRadius = RadiusForShare(0.3);
    auto filter = RunOnFibers(p, RowFiber());
    EXPECT_NEAR(Fraction(filter, 0, 1, 2, 2), 0.3, 1e-6);
    EXPECT_NEAR(Fraction(filter, 1, 1, 2, 2), 0.7, 1e-6);
    // The squared length of a gradient scales the reference b-value of 1000, so a squared length
    // of 0.5 would mean b = 500.
    const double weighted = p.m_SignalGen.GetGradientDirection(1).GetSquaredNorm();
    EXPECT_NEAR(Value(filter->GetCompartmentImages()[1].GetPointer(), 1, 2, 2, 1), 0.7 * std::exp(-1000 * weighted * 0.003),
                1e-6);
  }
  {
    SCOPED_TRACE("two fiber compartments and one non-fiber compartment, a = 0.5 V");
    auto p = Grid5();
    // Without maps only the first fiber compartment takes the tube's share. The other 0.5 is split
    // evenly between the second stick and the ball, and a voxel without fiber goes to the ball
    // entirely.
    p.m_FiberModelList.push_back(std::make_shared<vorn::StickModel<double>>());
    p.UpdateSignalModels();
    p.m_SignalGen.m_AxonRadius = RadiusForShare(0.5);
    auto filter = RunOnFibers(p, RowFiber());
    EXPECT_NEAR(Fraction(filter, 0, 1, 2, 2), 0.5, 1e-6);
    EXPECT_NEAR(Fraction(filter, 1, 1, 2, 2), 0.25, 1e-6);
    EXPECT_NEAR(Fraction(filter, 2, 1, 2, 2), 0.25, 1e-6);
    EXPECT_NEAR(Fraction(filter, 2, 0, 0, 0), 1, 1e-9);
  }
  {
    SCOPED_TRACE("two non-fiber compartments, one map: the other is its inversion, both relative");
    auto p = Grid5();
    p.m_NonFiberModelList.push_back(ball(0.002));
    // Only the first ball has a map, so the second gets 1 - 0.4 = 0.6. Both share what the fiber
    // leaves: 0.7 * 0.4 = 0.28 and 0.7 * 0.6 = 0.42.
    p.m_NonFiberModelList[0]->SetVolumeFractionImage(ConstantMap(0.4));
    p.UpdateSignalModels();
    p.m_SignalGen.m_AxonRadius = RadiusForShare(0.3);
    auto filter = RunOnFibers(p, RowFiber());
    EXPECT_TRUE(filter->GetNonFiberFractionsRelative());
    EXPECT_NEAR(Fraction(filter, 1, 0, 0, 0), 0.4, 1e-9);
    EXPECT_NEAR(Fraction(filter, 2, 0, 0, 0), 0.6, 1e-9);
    EXPECT_NEAR(Fraction(filter, 0, 1, 2, 2), 0.3, 1e-6);
    EXPECT_NEAR(Fraction(filter, 1, 1, 2, 2), 0.28, 1e-6);
    EXPECT_NEAR(Fraction(filter, 2, 1, 2, 2), 0.42, 1e-6);
    // The messages must follow each other without anything in between, and the one on relative
    // values appears twice.
    EXPECT_NE(filter->GetStatusText().find(
                "Using volume fraction map for non-fiber compartment 1\n"
                "Calculating missing non-fiber volume fraction image by inverting the other.\n"
                "Assuming non-fiber volume fraction images to contain values relative to the remaining non-fiber "
                "volume, not absolute values.\n"
                "Not all fiber compartments are using an associated volume fraction image.\n"
                "Assuming non-fiber volume fraction images to contain values relative to the remaining non-fiber "
                "volume, not absolute values.\n"),
              std::string::npos)
      << filter->GetStatusText();
  }
  {
    SCOPED_TRACE("a fiber map of 1.2 in fiber voxels: the voxel is reported");
    log.Clear();
    auto p = Grid5();
    p.m_SignalGen.m_AxonRadius = 300;
    // The map replaces the share computed from the tube, and 1.2 is kept as it is. The ball gets 0
    // instead of the negative rest of -0.2.
    p.m_FiberModelList[0]->SetVolumeFractionImage(ConstantMap(1.2));
    auto filter = RunOnFibers(p, RowFiber());
    EXPECT_NEAR(Fraction(filter, 0, 0, 2, 2), 1.2, 1e-9);
    EXPECT_EQ(Fraction(filter, 1, 0, 2, 2), 0);
    EXPECT_EQ(Value(filter->GetCompartmentImages()[1].GetPointer(), 0, 2, 2, 1), 0);
    EXPECT_EQ(Fraction(filter, 1, 0, 0, 0), 1); // no fiber: f = 0
    std::vector<std::string> records;
    for (const auto &r : log.Records())
      if (r.level == vorn::Error)
      {
        EXPECT_EQ(r.functionName, "SimulateExtraAxonalSignal");
        records.push_back(r.message);
      }
    // Five voxels in the row, three volumes and four records make 60. The last two records of a
    // group are the fractions of the two compartments, 1.2 and 0.
    ASSERT_EQ(records.size(), 4u * 5 * 3); // four records per row voxel and volume
    EXPECT_EQ(records[0], "Corrupted intra-axonal signal voxel detected. Fiber volume larger voxel volume! 1<1.2");
    EXPECT_EQ(records[1], "Compartments do not sum to 1 in voxel [0, 2, 2] (1.2)");
    EXPECT_EQ(records[2], "1.2");
    EXPECT_EQ(records[3], "0");
  }
  {
    SCOPED_TRACE("partial volume disabled, non-fiber maps 0.2 and 0.7");
    auto p = Grid5();
    p.m_NonFiberModelList.push_back(ball(0.002));
    p.m_NonFiberModelList[0]->SetVolumeFractionImage(ConstantMap(0.2));
    p.m_NonFiberModelList[1]->SetVolumeFractionImage(ConstantMap(0.7));
    p.UpdateSignalModels();
    // Each voxel now belongs to a single compartment. Without fiber the ball with the larger map
    // value wins, 0.7 against 0.2; a voxel crossed by the fiber goes to the stick although the
    // tube fills only 0.28 of it.
    p.m_SignalGen.m_DoDisablePartialVolume = true;
    p.m_SignalGen.m_AxonRadius = 300;
    auto filter = RunOnFibers(p, RowFiber());
    EXPECT_EQ(Fraction(filter, 1, 0, 0, 0), 0);
    EXPECT_EQ(Fraction(filter, 2, 0, 0, 0), 1);
    EXPECT_EQ(Fraction(filter, 0, 1, 2, 2), 1);
    EXPECT_EQ(Fraction(filter, 2, 1, 2, 2), 0);
    // the fiber voxel holds the stick signal of a whole voxel, the fiberless one the second ball's
    EXPECT_NEAR(Value(filter->GetCompartmentImages()[0].GetPointer(), 1, 2, 2, 0), 1, 1e-9);
    EXPECT_NEAR(Value(filter->GetCompartmentImages()[2].GetPointer(), 0, 0, 0, 0), 1, 1e-9);
  }
}

TEST(TractsToDWIFiberStage, NegativeMapValuesStopTheRun)
{
  // One way to spoil a valid parameter set and the message that must come of it.
  struct Case
  {
    std::string name;
    std::function<void(vorn::NerosimParameters &)> change;
    std::string text;
  };
  // The index in the message counts from 1 through the fiber compartments and on into the
  // non-fiber ones, so the ball behind one stick is number 2. With partial volume disabled the
  // count starts at 0 with the first non-fiber map.
  const std::vector<Case> cases{
    {"first fiber map", [](auto &p) { p.m_FiberModelList[0]->SetVolumeFractionImage(ConstantMap(-0.1)); },
     "Volume fraction image (index 1) contains negative values (intra-axonal compartment)!"},
    {"second fiber map",
     [](auto &p) {
       p.m_FiberModelList.push_back(std::make_shared<vorn::StickModel<double>>());
       p.m_FiberModelList[1]->SetVolumeFractionImage(ConstantMap(-0.1));
     },
     "Volume fraction image (index 2) contains negative values!"},
    {"non-fiber map", [](auto &p) { p.m_NonFiberModelList[0]->SetVolumeFractionImage(ConstantMap(-0.1)); },
     "Volume fraction image (index 2) contains negative values (non-fiber compartment)!"},
    {"partial volume disabled",
     [](auto &p) {
       p.m_SignalGen.m_DoDisablePartialVolume = true;
       p.m_NonFiberModelList.push_back(std::make_shared<vorn::BallModel<double>>());
       p.m_NonFiberModelList[0]->SetVolumeFractionImage(ConstantMap(-0.1));
       // A valid map, so only the first one can cause the exception.
       p.m_NonFiberModelList[1]->SetVolumeFractionImage(ConstantMap(0.5));
     },
     "Volume fraction image (index 0) contains values less than zero!"},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto p = Grid5();
    p.m_SignalGen.m_AxonRadius = 300;
    c.change(p);
    // Comes after the change because some cases add models to the lists.
    p.UpdateSignalModels();
    // Built by hand because the filter is still needed after Update has thrown, to look at its
    // output.
    auto filter = TractsFilter::New();
    filter->SetFiberBundle(RowFiber());
    filter->SetParameters(p);
    try
    {
      filter->Update();
      ADD_FAILURE() << "no exception";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(c.text), std::string::npos) << e.GetDescription();
    }
    EXPECT_EQ(filter->GetOutput()->GetBufferPointer(), nullptr);
  }
}

TEST(TractsToDWIFiberStage, NoFiberInTheGridLeavesFiberCompartmentsEmpty)
{
  vorn::testing::CapturingLogBackend log;
  auto p = Grid5();
  // The fiber lies at y = z = 50 mm, far from a grid that ends at 4.5 mm.
  auto filter = RunOnFibers(p, MakeBundle({LineAlongX(50, 50, 40, 50)}));
  EXPECT_EQ(CountRecords(log, vorn::Warn, "No fiber lies inside the simulated region"), 1u);
  const double weighted = p.m_SignalGen.GetGradientDirection(1).GetSquaredNorm();
  for (long x = 0; x < 5; ++x)
  {
    EXPECT_EQ(Value(filter->GetCompartmentImages()[0].GetPointer(), x, 2, 2, 1), 0);
    // Ball alone in a voxel of 1 mm³ at signal scale 100, so the unweighted value is exactly 100.
    EXPECT_EQ(Value(filter->GetOutput(), x, 2, 2, 0), 100);
    EXPECT_EQ(Value(filter->GetOutput(), x, 2, 2, 1), std::round(100 * std::exp(-1000 * weighted * 0.003)));
  }

  // weights are normalised to mean 1 in the caller's tractogram; all-zero weights warn and deposit nothing
  auto weighted3 = MakeBundle({LineAlongX(1, 1, 0, 4), LineAlongX(2, 2, 0, 4), LineAlongX(3, 3, 0, 4)}, {2, 4, 6});
  RunOnFibers(Grid5(), weighted3);
  // The weights 2, 4 and 6 have the mean 4, which turns them into 0.5, 1 and 1.5. The run writes
  // them into the bundle it was given.
  EXPECT_FLOAT_EQ(weighted3->GetFiberWeight(0), 0.5f);
  EXPECT_FLOAT_EQ(weighted3->GetFiberWeight(1), 1.0f);
  EXPECT_FLOAT_EQ(weighted3->GetFiberWeight(2), 1.5f);
  auto zero = MakeBundle({LineAlongX(2, 2, 0, 4)}, {0});
  auto zeroRun = RunOnFibers(Grid5(), zero);
  EXPECT_NE(zeroRun->GetStatusText().find("\nWarning: streamlines have VERY low weights. Average weight: 0. Possible "
                                          "source of calculation errors.\n"),
            std::string::npos);
  // The fiber passes through this voxel but carries no weight, so the value is that of the ball
  // alone.
  EXPECT_EQ(Value(zeroRun->GetOutput(), 2, 2, 2, 0), 100);
}

TEST(TractsToDWIFiberStage, TensorFitOfTheSimulatedBundle)
{
  // A bundle along (1, 2, 2)/3 through the middle of an 8^3 grid, the tensor
  // model as fiber compartment, partial volume off, free water elsewhere.
  auto p = TinyParameters(8, 1);
  // Five unweighted volumes come before the 60 directions, and the gradient table written for the
  // reconstruction keeps this order.
  std::vector<itk::Vector<double, 3>> gradients(5, V3(0, 0, 0));
  for (const auto &d : HemisphereDirections(60))
    gradients.push_back(d);
  p.SetGradienDirections(gradients);
  p.m_FiberModelList = {std::make_shared<vorn::TensorModel<double>>()};
  auto b = std::make_shared<vorn::BallModel<double>>();
  b->m_Diffusivity = 0.003;
  p.m_NonFiberModelList = {b};
  p.UpdateSignalModels();
  // Makes every voxel pure fiber or pure water, so a fitted tensor can be compared with a single
  // model.
  p.m_SignalGen.m_DoDisablePartialVolume = true;
  // Output values are whole numbers, so the scale limits the rounding error: water at b = 1000
  // gives 49.8, stored as 50, which fits to a diffusivity of 0.002996 instead of 0.003.
  p.m_SignalGen.m_SignalScale = 1000;

  const Vec3 d = V3(1, 2, 2) / 3.0;
  // Perpendicular to d, since 1 * 2 + 2 * (-1) + 2 * 0 = 0. With v as the cross product of d and
  // u, the three form an orthonormal frame for the bundle.
  const Vec3 u = Unit3(2, -1, 0);
  const Vec3 v = V3(d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]);
  std::vector<Fiber> fibers;
  for (double i = -2; i <= 2; i += 0.5)
    for (double j = -2; j <= 2; j += 0.5)
    {
      // Cuts the square pattern down to a round bundle of 2 mm radius.
      if (i * i + j * j > 4)
        continue;
      Fiber fiber;
      for (double t = -8; t <= 8; t += 1)
      {
        // 3.5 is the middle of the voxel indices 0 to 7. The centre line leaves the grid at t = 6
        // on either side, where y and z reach the border, so 8 goes beyond it.
        const Vec3 q = V3(3.5, 3.5, 3.5) + u * i + v * j + d * t;
        fiber.push_back({q[0], q[1], q[2]});
      }
      fibers.push_back(fiber);
    }
  auto filter = RunOnFibers(p, MakeBundle(fibers));

  TemporaryDirectory folder;
  vorn::Image::Pointer dwi = vorn::GrabItkImageMemory(filter->GetOutput(), nullptr, nullptr, false);
  auto container = vorn::DiffusionPropertyHelper::GradientDirectionsContainerType::New();
  for (unsigned int k = 0; k < gradients.size(); ++k)
  {
    vorn::DiffusionPropertyHelper::GradientDirectionType g;
    for (unsigned int i = 0; i < 3; ++i)
      g[i] = gradients[k][i];
    container->InsertElement(k, g);
  }
  // The reconstruction runs as a separate program and sees only the file, so gradients and b-value
  // must be attached to the image before it is saved.
  vorn::DiffusionPropertyHelper::SetGradientContainer(dwi, container.GetPointer());
  vorn::DiffusionPropertyHelper::SetReferenceBValue(dwi, 1000);
  vorn::DiffusionPropertyHelper::InitializeImage(dwi);
  const std::string input = folder.File("bundle.dwi");
  vorn::IOUtil::Save(dwi, input, false);
  const auto result = RunProgram(BuiltProgram("VornTensorReconstruction"), {"-i", input, "-o", folder.File("bundle")});
  // Ends the test when the program fails, since there would be no tensor file worth reading.
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

  using TensorImage = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  auto reader = itk::ImageFileReader<TensorImage>::New();
  // Names the NRRD format outright, so the choice of reader does not depend on the .dti extension.
  reader->SetImageIO(itk::NrrdImageIO::New());
  reader->SetFileName(folder.File("bundle.dti"));
  reader->Update();
  TensorImage::Pointer tensors = reader->GetOutput();

  unsigned int fiberVoxels = 0, ballVoxels = 0;
  for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(tensors, tensors->GetLargestPossibleRegion());
       !it.IsAtEnd(); ++it)
  {
    const auto &k = it.GetIndex();
    const auto tensor = it.Get();
    // An exact comparison works because fractions are 0 or 1 when partial volume is disabled.
    if (Fraction(filter, 0, k[0], k[1], k[2]) == 1)
    {
      ++fiberVoxels;
      EXPECT_NEAR(tensor.GetFractionalAnisotropy(), 0.7071, 0.01) << k;
      itk::DiffusionTensor3D<float>::EigenValuesArrayType values;
      itk::DiffusionTensor3D<float>::EigenVectorsMatrixType vectors;
      tensor.ComputeEigenAnalysis(values, vectors);
      // Eigenvalues come in ascending order with the eigenvectors as rows, so row 2 is the main
      // axis. Its sign is arbitrary, hence the absolute value.
      const double cosine = std::abs(vectors[2][0] * d[0] + vectors[2][1] * d[1] + vectors[2][2] * d[2]);
      // Rounding can push the cosine slightly above 1, where acos would return NaN.
      EXPECT_LT(std::acos(std::min(1.0, cosine)) * 180 / M_PI, 1.0) << k;
    }
    else
    {
      ASSERT_EQ(Fraction(filter, 1, k[0], k[1], k[2]), 1) << k;
      ++ballVoxels;
      EXPECT_LT(tensor.GetFractionalAnisotropy(), 0.02) << k;
      EXPECT_NEAR(tensor.GetTrace() / 3, 0.003, 0.003 * 0.02) << k;
    }
  }
  // Both groups must be well filled, or the checks in the loop would prove little.
  EXPECT_GT(fiberVoxels, 40u);
  EXPECT_GT(ballVoxels, 100u);
}

TEST(TractsToDWIFiberStage, HeadMotionCases)
{
  using Matrix = TractsFilter::MatrixType;
  auto identity = [] {
    Matrix m;
    m.SetIdentity();
    return m;
  };
  auto expectMatrix = [](const Matrix &a, const Matrix &b, const std::string &what) {
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        EXPECT_NEAR(a[i][j], b[i][j], 1e-6) << what << " " << i << j;
  };
  // The transpose of a rotation matrix is its inverse.
  auto transpose = [](const Matrix &m) { return Matrix(m.GetTranspose()); };
  // Runs one fiber with the given motion. flags needs one entry per volume; rotation in degrees
  // and translation in mm are the limits of random motion or the end point of linear motion.
  auto run = [](unsigned int volumes, bool random, std::vector<bool> flags, itk::Vector<float, 3> rotation,
                itk::Vector<float, 3> translation) {
    auto p = Grid5(1, volumes);
    p.m_SignalGen.m_AxonRadius = 300;
    p.m_SignalGen.m_DoAddMotion = true;
    p.m_SignalGen.m_RandomMotion = random;
    p.m_SignalGen.m_MotionVolumes = flags;
    p.m_SignalGen.m_Rotation = rotation;
    p.m_SignalGen.m_Translation = translation;
    return RunOnFibers(p, RowFiber());
  };
  auto vec = [](float x, float y, float z) {
    itk::Vector<float, 3> v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
  };

  {
    SCOPED_TRACE("motion off");
    auto p = Grid5(1, 4);
    auto filter = RunOnFibers(p, RowFiber());
    // Without motion there is still one entry per volume, so the lists can be indexed by volume in
    // either case.
    ASSERT_EQ(filter->GetRotations().size(), 4u);
    for (unsigned int g = 0; g < 4; ++g)
    {
      expectMatrix(filter->GetRotations()[g], identity(), "rotation");
      expectMatrix(filter->GetKspaceRotations()[g], identity(), "k-space rotation");
      EXPECT_EQ(filter->GetTranslations()[g].GetNorm(), 0);
    }
    EXPECT_EQ(filter->GetMotionLog(), "");
  }
  {
    SCOPED_TRACE("random motion, flags false, true, true, false");
    auto filter = run(4, true, {false, true, true, false}, vec(5, 5, 5), vec(1, 1, 1));
    const auto rotations = filter->GetRotations();
    const auto translations = filter->GetTranslations();
    // In random mode an unflagged volume is at rest even after moved ones: volume 3 returns to the
    // identity. Linear motion differs, as there an unflagged volume keeps the last pose.
    for (unsigned int g : {0u, 3u})
    {
      expectMatrix(rotations[g], identity(), "unmoved");
      EXPECT_EQ(translations[g].GetNorm(), 0);
    }
    for (unsigned int g : {1u, 2u})
    {
      EXPECT_GT((rotations[g] - identity()).GetVnlMatrix().frobenius_norm(), 1e-4);
      expectMatrix(filter->GetKspaceRotations()[g], transpose(rotations[g]), "inverse");
      for (unsigned int a = 0; a < 3; ++a)
        EXPECT_LE(std::abs(translations[g][a]), 1.0f);
    }
    EXPECT_NE(translations[1], translations[2]);
    const std::string motionLog = filter->GetMotionLog();
    // Unmoved volumes are logged too, so four volumes give four lines.
    EXPECT_EQ(std::count(motionLog.begin(), motionLog.end(), '\n'), 4);
  }
  {
    SCOPED_TRACE("linear motion in four steps");
    // The total is divided by the four flagged volumes, which gives steps of 2 degrees and 1 mm.
    // Volume g is at 2g degrees and g mm, and the last one reaches the full 8 and 4.
    auto filter = run(5, false, {false, true, true, true, true}, vec(0, 0, 8), vec(4, 0, 0));
    for (unsigned int g = 0; g < 5; ++g)
    {
      expectMatrix(filter->GetRotations()[g], TractsFilter::MakeRotationMatrix(0, 0, 2.0f * g), "step");
      EXPECT_FLOAT_EQ(filter->GetTranslations()[g][0], 1.0f * g);
    }
    EXPECT_EQ(filter->GetMotionLog().substr(0, 37), "0 rotation: 0,0,0; translation: 0,0,0");
    EXPECT_NE(filter->GetMotionLog().find("\n4 rotation: 0,0,8; translation: 4,0,0\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("linear motion, flags false, true, false, true");
    // Two flagged volumes mean steps of 5 degrees and 1 mm. Volume 2 is not flagged and stays at 5
    // degrees; volume 3 completes the motion.
    auto filter = run(4, false, {false, true, false, true}, vec(10, 0, 0), vec(0, 2, 0));
    expectMatrix(filter->GetRotations()[2], filter->GetRotations()[1], "kept");
    expectMatrix(filter->GetRotations()[1], TractsFilter::MakeRotationMatrix(5, 0, 0), "half");
    expectMatrix(filter->GetRotations()[3], TractsFilter::MakeRotationMatrix(10, 0, 0), "whole");
    EXPECT_FLOAT_EQ(filter->GetTranslations()[2][1], 1);
    EXPECT_FLOAT_EQ(filter->GetTranslations()[3][1], 2);
    EXPECT_NE(filter->GetMotionLog().find("2 rotation: 5,0,0; translation: 0,1,0\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("rotation (90, 90, 0): the inverse is the transpose");
    auto filter = run(2, false, {false, true}, vec(90, 90, 0), vec(0, 0, 0));
    // With two axes the order of the factors matters: the inverse of Ry Rx is the transposed Rx
    // times the transposed Ry. Merely negating both angles would keep the order and give another
    // matrix, which this case would reveal.
    Matrix ry, rx;
    ry.Fill(0);
    rx.Fill(0);
    ry[0][2] = 1;
    ry[1][1] = 1;
    ry[2][0] = -1;
    rx[0][0] = 1;
    rx[1][2] = -1;
    rx[2][1] = 1;
    expectMatrix(filter->GetRotations()[1], ry * rx, "Ry(90) Rx(90)");
    expectMatrix(filter->GetKspaceRotations()[1], transpose(ry * rx), "transpose");
  }
  {
    SCOPED_TRACE("log line");
    // A single flagged volume takes the whole motion in one step. The values are exact in binary,
    // so they print without extra digits.
    auto filter = run(4, false, {false, false, false, true}, vec(1.5f, -2.25f, 0), vec(0.5f, 0, -1));
    EXPECT_NE(filter->GetMotionLog().find("\n3 rotation: 1.5,-2.25,0; translation: 0.5,0,-1\n"), std::string::npos)
      << filter->GetMotionLog();
    EXPECT_NE(filter->GetStatusText().find("\nHead motion log:\n0 rotation: 0,0,0; translation: 0,0,0\n"),
              std::string::npos);
  }
}

TEST(TractsToDWIFiberStage, MovedVolumeSamplesFractionsWhereTheVoxelLayBefore)
{
  // Volume 0 moves (about x and z, and shifted); a linear ramp gives the
  // non-fiber fraction, relative to the voxel volume left by the fibers.
  auto ramp = [](double x, double y, double z) { return 0.3 + 0.01 * x + 0.02 * y - 0.015 * z; };
  auto p = TinyParameters(8, 2);
  StickAndBall(p);
  // Linear interpolation reproduces a linear ramp, so the comparison can be tight. Within the grid
  // it runs from 0.195 to 0.51, which keeps it a valid fraction.
  p.m_NonFiberModelList[0]->SetVolumeFractionImage(Map(ramp));
  p.m_SignalGen.m_AxonRadius = 300;
  p.m_SignalGen.m_DoAddMotion = true;
  p.m_SignalGen.m_RandomMotion = false;
  // Only volume 0 is flagged, so it receives the full rotation and translation at once.
  p.m_SignalGen.m_MotionVolumes = {true, false};
  p.m_SignalGen.m_Rotation[0] = 12;
  p.m_SignalGen.m_Rotation[2] = -20;
  p.m_SignalGen.m_Translation[0] = 1.5f;
  p.m_SignalGen.m_Translation[2] = -0.75f;
  auto bundle = MakeBundle({LineAlongX(2, 5, 0, 7), LineAlongX(3, 3, 1, 6)});
  auto filter = RunOnFibers(p, bundle);

  // Head motion turns about the centre of the bundle, not about the origin or the grid centre.
  const auto center = bundle->GetGeometry(0)->GetCenter();
  const auto r = TractsFilter::MakeRotationMatrix(12, 0, -20);
  unsigned int checked = 0;
  for (long x = 0; x < 8; ++x)
    for (long y = 0; y < 8; ++y)
      for (long z = 0; z < 8; ++z)
      {
        // In fiber voxels the map value is scaled by the volume the fibers leave, so the plain
        // ramp holds only where there is no fiber.
        if (Fraction(filter, 0, x, y, z) != 0)
          continue;
        const double moved[3] = {x - center[0] - 1.5, y - center[1], z - center[2] + 0.75};
        double before[3];
        for (unsigned int i = 0; i < 3; ++i)
          before[i] = r[0][i] * moved[0] + r[1][i] * moved[1] + r[2][i] * moved[2] + center[i];
        EXPECT_NEAR(Fraction(filter, 1, x, y, z), ramp(before[0], before[1], before[2]), 1e-4) << x << y << z;
        ++checked;
      }
  // Most of the 512 voxels must have been compared, so that skipping fiber voxels cannot empty the
  // test.
  EXPECT_GT(checked, 400u);
}

namespace
{
  /** A filter run with randomised sticks, a prototype, random motion and
   *  Rician noise, at a fixed seed and the given OpenMP thread count. */
  std::vector<short> StatefulRun(int threads)
  {
    auto p = TinyParameters(10, 1);
    std::vector<itk::Vector<double, 3>> gradients{V3(0, 0, 0)};
    for (const auto &d : HemisphereDirections(8))
      gradients.push_back(d);
    p.SetGradienDirections(gradients);
    auto prototype = std::make_shared<vorn::RawShModel<double>>();
    vnl_vector<double> coefficients(6, 0.0);
    coefficients[0] = 2.0;
    coefficients[3] = -0.4;
    prototype->AddPrototype(coefficients, 1.0, V3(1, 0, 0));
    coefficients[5] = 0.3;
    prototype->AddPrototype(coefficients, 0.9, V3(0, 1, 0));
    auto astro = std::make_shared<vorn::AstroStickModel<double>>();
    astro->SetRandomizeSticks(true);
    auto ball = std::make_shared<vorn::BallModel<double>>();
    p.m_FiberModelList = {prototype, astro};
    p.m_NonFiberModelList = {ball};
    p.UpdateSignalModels();
    p.m_SignalGen.m_DoAddMotion = true;
    p.m_SignalGen.m_RandomMotion = true;
    p.m_SignalGen.m_Rotation.Fill(4);
    p.m_SignalGen.m_Translation.Fill(1);
    auto noise = std::make_shared<vorn::RicianNoiseModel<double>>();
    noise->SetNoiseVariance(20);
    p.m_NoiseModel = noise;

    std::vector<Fiber> fibers;
    // The 160 fibers of 40 points wind through the grid on different paths, which gives the
    // threads plenty of work to share.
    for (int i = 0; i < 160; ++i)
    {
      Fiber fiber;
      for (int t = 0; t < 40; ++t)
        fiber.push_back({0.25 * t, 1 + 0.05 * i + std::sin(0.2 * t + i), 2 + 0.04 * i + std::cos(0.15 * t)});
      fibers.push_back(fiber);
    }
    // The setting outlasts this function, so the caller has to restore it.
    omp_set_num_threads(threads);
    auto filter = RunOnFibers(p, MakeBundle(fibers));
    const auto *out = filter->GetOutput();
    // The volumes of a voxel lie next to each other in the buffer, so its length is voxels times
    // volumes: 1000 * 9 = 9000.
    const std::size_t n = out->GetLargestPossibleRegion().GetNumberOfPixels() * out->GetNumberOfComponentsPerPixel();
    return std::vector<short>(out->GetBufferPointer(), out->GetBufferPointer() + n);
  }
} // namespace

TEST(TractsToDWIFiberStage, ConstantSeedRunsRepeatForAnyThreadCount)
{
  const int threads = omp_get_max_threads();
  // The first repeat uses the same thread count and shows that a run is repeatable at all. The
  // single thread then shows that results do not depend on how fibers are shared out.
  const auto first = StatefulRun(8);
  EXPECT_EQ(StatefulRun(8), first);
  EXPECT_EQ(StatefulRun(1), first);
  omp_set_num_threads(threads);
  // Two empty images would be equal as well, so the output must hold real signal.
  long nonZero = std::count_if(first.begin(), first.end(), [](short v) { return v != 0; });
  EXPECT_GT(nonZero, 100);
}

TEST(TractsToDWIFiberStage, ShortFibersLimitThreadsForTheRunOnly)
{
  /** A stick that records how many threads evaluate it. */
  class CountingStick : public vorn::StickModel<double>
  {
  public:
    // Keeps a reference, so the counter has to outlive the model; the test declares it before the
    // parameters.
    explicit CountingStick(std::atomic<int> &threads) : m_Threads(threads) {}
    double SimulateMeasurement(unsigned int index, GradientType &direction) override
    {
      int seen = m_Threads.load();
      const int now = omp_get_num_threads();
      // An atomic maximum. When the exchange fails, seen receives the current value: with 2 stored
      // and now = 4, another thread may store 6 first, and the loop then ends because 4 is not
      // larger.
      while (now > seen && !m_Threads.compare_exchange_weak(seen, now))
      {
      }
      return StickModel<double>::SimulateMeasurement(index, direction);
    }

  private:
    std::atomic<int> &m_Threads;
  };

  const int before = omp_get_max_threads();
  // A higher count than the expected limit of two, so that a run without the limit would show.
  omp_set_num_threads(6);
  std::atomic<int> threads{0};
  auto p = Grid5();
  p.m_FiberModelList = {std::make_shared<CountingStick>(threads)};
  p.UpdateSignalModels();
  std::vector<Fiber> shortFibers;
  // Spreads the fibers over the 25 rows of the grid, eight to a row.
  for (int i = 0; i < 200; ++i)
    shortFibers.push_back(LineAlongX(i % 5, (i / 5) % 5, 0, 4)); // 4 mm each
  RunOnFibers(p, MakeBundle(shortFibers));
  EXPECT_LE(threads.load(), 2);
  // The limit belongs to the run alone, so the caller's setting of six must be back afterwards.
  EXPECT_EQ(omp_get_max_threads(), 6);
  omp_set_num_threads(before);
}

TEST(TractsToDWIFiberStage, AbortFromAnotherThreadDuringTheFiberStage)
{
  /** A stick whose evaluations wait until the filter's abort flag is raised. */
  class WaitingStick : public vorn::StickModel<double>
  {
  public:
    // A plain pointer that does not own the filter, which is created first and stays alive while
    // the model is evaluated.
    explicit WaitingStick(itk::ProcessObject *filter) : m_Filter(filter) {}
    double SimulateMeasurement(unsigned int index, GradientType &direction) override
    {
      // Holds the simulation in the fiber stage until the abort has arrived, so the outcome does
      // not depend on how fast either thread is.
      WaitForAbortFlag(m_Filter);
      return StickModel<double>::SimulateMeasurement(index, direction);
    }

  private:
    itk::ProcessObject *m_Filter;
  };

  // Created before the parameters because the model needs its address.
  auto filter = TractsFilter::New();
  auto p = Grid5();
  p.m_FiberModelList = {std::make_shared<WaitingStick>(filter.GetPointer())};
  p.UpdateSignalModels();
  filter->SetFiberBundle(RowFiber());
  filter->SetParameters(p);
  // The second thread waits for the status line with the volume count, which appears before the
  // signal is simulated, and then asks for the abort.
  std::thread gui = AbortWhenStatusShows(filter, "Volumes: ");
  filter->Update();
  gui.join();
  const std::string status = filter->GetStatusText();
  // The message with its newline has 19 characters and must be the last thing in the status.
  EXPECT_EQ(status.substr(status.size() - 19), "Simulation aborted\n");
  // The next stage must not have started, and the output must stay without a buffer rather than
  // hold partial results.
  EXPECT_EQ(status.find("Summing compartments"), std::string::npos);
  EXPECT_EQ(filter->GetOutput()->GetBufferPointer(), nullptr);
}
