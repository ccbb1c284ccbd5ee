/*
 * Checks the simulator's parameter set: the default gradient scheme, the baseline rule, the turn
 * between voxel and world axes, the clearing of groups, and what copies share. The scheme sits in
 * m_SignalGen, while the signal models hold gradient lists and b-values of their own, so several
 * checks change the scheme through the outer object and then look into the models. Steps inside a
 * test build on the state left by earlier ones.
 */
#include "vornNerosimParameters.h"

#include "vornAstroStickModel.h"
#include "vornBallModel.h"
#include "vornChiSquareNoiseModel.h"
#include "vornDotModel.h"
#include "vornRawShModel.h"
#include "vornRicianNoiseModel.h"
#include "vornSimulationTestFixtures.h"
#include "vornStickModel.h"
#include "vornTensorModel.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <cmath>

using vorn::testing::ExpectVectors;
using vorn::testing::V3;
using vorn::testing::Vec3;

namespace
{
  // A model of none of the six kinds.
  class OtherModel : public vorn::DiffusionSignalModel<double>
  {
  public:
    PixelType SimulateMeasurement(GradientType &) override { return PixelType(); }
    double SimulateMeasurement(unsigned int, GradientType &) override { return 0; }
  };
} // namespace

TEST(NerosimParameters, DefaultsAndTheGradientScheme)
{
  const vorn::NerosimParameters p;
  const vorn::SignalGenerationParameters &s = p.m_SignalGen;
  EXPECT_EQ(s.GetNumVolumes(), 7u);
  EXPECT_EQ(s.GetNumWeightedVolumes(), 6u);
  EXPECT_EQ(s.GetNumBaselineVolumes(), 1u);
  EXPECT_EQ(s.GetBvalues(), (std::vector<int>{0, 1000}));
  EXPECT_EQ(s.GetBaselineIndices(), (std::vector<int>{0}));
  EXPECT_EQ(s.GetFirstBaselineIndex(), 0);
  // The six directions are the upper half of twelve points whose z runs evenly from 1 to -1: 1 -
  // 2i/11 gives 1 for i = 0 and 1/11 for i = 5.
  const double z[] = {1, 9 / 11.0, 7 / 11.0, 5 / 11.0, 3 / 11.0, 1 / 11.0};
  for (unsigned int i = 0; i < 6; ++i)
  {
    EXPECT_NEAR(s.GetGradientDirection(i + 1).GetNorm(), 1.0, 1e-12);
    EXPECT_NEAR(s.GetGradientDirection(i + 1)[2], z[i], 1e-12);
  }
  EXPECT_EQ(s.m_ImageRegion.GetSize(), (itk::Size<3>{{12, 12, 3}}));
  EXPECT_EQ(s.m_ImageSpacing[0], 2.0f);
  EXPECT_EQ(s.m_Bvalue, 1000);
  // Valid indices are 0 to 6. One past the end throws from the direction getter, while the
  // baseline query answers false.
  EXPECT_THROW(s.GetGradientDirection(7), std::out_of_range);
  EXPECT_FALSE(s.IsBaselineIndex(7));

  ASSERT_EQ(p.m_FiberModelList.size(), 1u);
  ASSERT_EQ(p.m_NonFiberModelList.size(), 1u);
  EXPECT_TRUE(dynamic_cast<vorn::StickModel<double> *>(p.m_FiberModelList[0].get()));
  EXPECT_EQ(p.m_FiberModelList[0]->m_CompartmentId, 1u);
  EXPECT_TRUE(dynamic_cast<vorn::BallModel<double> *>(p.m_NonFiberModelList[0].get()));
  EXPECT_EQ(p.m_NonFiberModelList[0]->m_CompartmentId, 3u);
  // A newly built set has not passed its scheme to the models yet; calls such as
  // SetNumWeightedVolumes do that.
  EXPECT_TRUE(p.m_FiberModelList[0]->GetGradientList().empty());
  EXPECT_FALSE(p.m_NoiseModel);
  EXPECT_TRUE(p.m_Misc.m_ResultNode);
  EXPECT_EQ(p.m_Misc.m_OutputPath, "/tmp/");
  EXPECT_EQ(p.m_Misc.m_OutputPrefix, "nerosim");
  EXPECT_EQ(p.m_Misc.m_MotionVolumesBox, "random");
  EXPECT_TRUE(p.m_Misc.m_AfterSimulationMessage.empty());
}

TEST(NerosimParameters, SchemeEdgeCases)
{
  struct Case
  {
    int weighted;
    unsigned int baselines;
  };
  // One baseline per five weighted volumes, rounded down, but at least one: 9 / 5 gives 1, 10 / 5
  // gives 2, 64 / 5 gives 12, and 0 is raised to 1.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{4, 1}, Case{9, 1}, Case{10, 2}, Case{30, 6}, Case{64, 12}})
  {
    vorn::NerosimParameters p;
    p.SetNumWeightedVolumes(c.weighted);
    const auto &s = p.m_SignalGen;
    EXPECT_EQ(s.GetNumBaselineVolumes(), c.baselines) << c.weighted;
    ASSERT_EQ(s.GetNumVolumes(), c.baselines + c.weighted) << c.weighted;
    for (unsigned int i = c.baselines; i < s.GetNumVolumes(); ++i)
    {
      EXPECT_NEAR(s.GetGradientDirection(i).GetNorm(), 1.0, 1e-12);
      EXPECT_GE(s.GetGradientDirection(i)[2], 0.0);
    }
    // The models carry the scheme.
    EXPECT_EQ(p.m_FiberModelList[0]->GetGradientList().size(), s.GetNumVolumes());
  }
  vorn::NerosimParameters one;
  one.SetNumWeightedVolumes(1);
  ExpectVectors(one.m_SignalGen.GetGradientDirections(), {V3(0, 0, 0), V3(0, 0, 1)}, 1e-12);

  vorn::NerosimParameters p;
  p.SetGradienDirections({V3(0, 0, 0), V3(1, 0, 0), V3(0.5, 0, 0), V3(0, 1, 0)});
  // The b-value scales with the squared length: 0.5 gives 1000 * 0.25 = 250. Values come in order
  // of first appearance, and the 1000 shared by two directions is listed once.
  EXPECT_EQ(p.m_SignalGen.GetBvalues(), (std::vector<int>{0, 1000, 250}));
  EXPECT_EQ(p.m_SignalGen.GetNumWeightedVolumes(), 3u);
  EXPECT_EQ(p.m_SignalGen.GetNumBaselineVolumes(), 1u);

  // The toolkit's one baseline rule on b = 1000 |g|^2: at most 20 (b = 2.5e-6 and 20 here) is a baseline, 21 is not.
  p.SetGradienDirections({V3(1, 0, 0), V3(0, 0.00005, 0), V3(0, 0, std::sqrt(0.021)), V3(0, std::sqrt(0.02), 0)});
  EXPECT_EQ(p.m_SignalGen.GetBaselineIndices(), (std::vector<int>{1, 3}));
  EXPECT_EQ(p.m_SignalGen.GetFirstBaselineIndex(), 1);
  EXPECT_TRUE(p.m_SignalGen.IsBaselineIndex(1));
  EXPECT_FALSE(p.m_SignalGen.IsBaselineIndex(2));
  EXPECT_EQ(p.m_SignalGen.GetNumBaselineVolumes(), 2u);
  EXPECT_EQ(p.m_SignalGen.GetNumWeightedVolumes(), 2u);
  // What counts as a baseline follows the b-value: at b = 500 the third is one too.
  p.SetBvalue(500);
  // The vectors stay as they are: 500 * 0.021 = 10.5 now falls under the limit of 20, while the
  // unit vector at index 0 gives 500.
  EXPECT_EQ(p.m_SignalGen.GetBaselineIndices(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(p.m_SignalGen.GetNumWeightedVolumes(), 1u);
  p.SetBvalue(1000);

  p.SetGradienDirections({V3(1, 0, 0), V3(0, 1, 0)});
  // -1 stands for no baseline, so the result must be tested before it is used as an index.
  EXPECT_EQ(p.m_SignalGen.GetFirstBaselineIndex(), -1);
  EXPECT_TRUE(p.m_SignalGen.GetBaselineIndices().empty());

  // The container form reads the same.
  vorn::NerosimParameters q;
  q.SetGradienDirections(p.m_SignalGen.GetItkGradientContainer());
  ExpectVectors(q.m_SignalGen.GetGradientDirections(), p.m_SignalGen.GetGradientDirections(), 0);

  // The columns hold the world directions of the voxel axes: column 0 is (0, 1, 0), column 1 is
  // (-1, 0, 0). Filling the matrix leaves the gradients alone until ApplyDirectionMatrix is
  // called.
  p.m_SignalGen.m_ImageDirection.Fill(0);
  p.m_SignalGen.m_ImageDirection(0, 1) = -1;
  p.m_SignalGen.m_ImageDirection(1, 0) = 1;
  p.m_SignalGen.m_ImageDirection(2, 2) = 1;
  // The scheme runs along the voxel axes: voxel x lies along world y here, voxel y along world -x.
  p.ApplyDirectionMatrix();
  ExpectVectors(p.m_SignalGen.GetGradientDirections(), {V3(0, 1, 0), V3(-1, 0, 0)}, 0);
  ExpectVectors(p.m_NonFiberModelList[0]->GetGradientList(), {V3(0, 1, 0), V3(-1, 0, 0)}, 0);
  // World directions taken in come back unchanged through the matrix, baselines stay zero.
  auto world = vorn::SignalGenerationParameters::GradientContainerType::New();
  world->InsertElement(0, vnl_vector_fixed<double, 3>(0.0));
  world->InsertElement(1, vnl_vector_fixed<double, 3>(0.6, 0, 0.8));
  p.SetWorldGradientDirections(world);
  // Stored in voxel axes by the inverse turn: voxel x takes world y = 0, voxel y takes minus world
  // x = -0.6, and z stays 0.8. Applying the matrix then gives world x = 0.6 again.
  ExpectVectors(p.m_SignalGen.GetGradientDirections(), {V3(0, 0, 0), V3(0, -0.6, 0.8)}, 1e-12);
  EXPECT_EQ(p.m_SignalGen.GetNumBaselineVolumes(), 1u);
  p.ApplyDirectionMatrix();
  ExpectVectors(p.m_SignalGen.GetGradientDirections(), {V3(0, 0, 0), V3(0.6, 0, 0.8)}, 1e-12);
  p.SetGradienDirections({V3(0, 1, 0), V3(-1, 0, 0)});

  p.SetBvalue(2000);
  for (const auto &model : {p.m_FiberModelList[0], p.m_NonFiberModelList[0]})
  {
    EXPECT_EQ(model->GetBValue(), 2000);
    EXPECT_EQ(model->GetGradientList().size(), 2u);
  }
}

TEST(NerosimParameters, ClearingGroups)
{
  vorn::NerosimParameters p;
  p.m_FiberGen.m_Density = 5;
  p.m_Misc.m_OutputPath = "/x/";
  p.m_SignalGen.SetNumWeightedVolumes(20);
  p.m_MissingTags = "\n- a";
  p.m_NoiseModel = std::make_shared<vorn::RicianNoiseModel<double>>();

  // Resets the fiber and the output settings. The 20 weighted volumes set above survive; the
  // default would be 6.
  p.ClearFiberParameters();
  EXPECT_EQ(p.m_FiberGen.m_Density, 100u);
  EXPECT_EQ(p.m_Misc.m_OutputPath, "/tmp/");
  EXPECT_EQ(p.m_FiberModelList.size(), 1u);
  EXPECT_EQ(p.m_SignalGen.GetNumWeightedVolumes(), 20u);

  // Set again because the first clear brought it back to 100; the 5 at the end shows that the
  // signal clear leaves it alone.
  p.m_FiberGen.m_Density = 5;
  p.ClearSignalParameters();
  // The lists end up empty, without the stick and ball of a new object, though the scheme returns
  // to its seven default volumes.
  EXPECT_TRUE(p.m_FiberModelList.empty());
  EXPECT_TRUE(p.m_NonFiberModelList.empty());
  EXPECT_FALSE(p.m_NoiseModel);
  EXPECT_TRUE(p.m_MissingTags.empty());
  EXPECT_EQ(p.m_SignalGen.GetNumVolumes(), 7u);
  EXPECT_EQ(p.m_FiberGen.m_Density, 5u);
}

TEST(NerosimParameters, CopyClonesAndAssignmentShares)
{
  vorn::NerosimParameters p;
  p.m_NonFiberModelList.push_back(std::make_shared<vorn::AstroStickModel<double>>());
  p.m_NonFiberModelList.push_back(std::make_shared<vorn::DotModel<double>>());
  p.m_NonFiberModelList.push_back(std::make_shared<OtherModel>());
  auto tensor = std::make_shared<vorn::TensorModel<double>>();
  tensor->m_KernelTensor(1, 1) = 0.0007;
  tensor->m_CompartmentId = 2;
  p.m_FiberModelList.push_back(tensor);
  auto prototype = std::make_shared<vorn::RawShModel<double>>();
  vnl_vector<double> c(6, 0.5);
  prototype->AddPrototype(c, 0.9);
  p.m_FiberModelList.push_back(prototype);
  p.m_FiberModelList[0]->m_T2 = 77;
  p.m_FiberModelList[0]->m_VolumeFractionImage = itk::Image<double, 3>::New();
  // The models went straight into the lists, so the scheme is handed to them here; the copies are
  // checked for its seven volumes.
  p.UpdateSignalModels();
  auto noise = std::make_shared<vorn::RicianNoiseModel<double>>();
  noise->SetNoiseVariance(5);
  p.m_NoiseModel = noise;
  p.m_Misc.m_ParentNode = vorn::DataNode::New();

  const vorn::NerosimParameters copy(p);
  ASSERT_EQ(copy.m_FiberModelList.size(), 3u);
  ASSERT_EQ(copy.m_NonFiberModelList.size(), 4u);
  // A kind that the copy constructor cannot clone leaves a null entry instead of being dropped.
  // Indices still match the source, but entries must be tested before use.
  EXPECT_EQ(copy.m_NonFiberModelList[3], nullptr); // the seventh kind
  for (std::size_t i = 0; i < 3; ++i)
  {
    EXPECT_NE(copy.m_FiberModelList[i], p.m_FiberModelList[i]);
    // typeid on the dereferenced pointer reads the real class, so a clone cut down to the base
    // would fail.
    EXPECT_EQ(typeid(*copy.m_FiberModelList[i]), typeid(*p.m_FiberModelList[i]));
    EXPECT_EQ(copy.m_FiberModelList[i]->GetGradientList().size(), 7u);
  }
  // Stops at 3 because the last entry is null in the copy and must not be dereferenced.
  for (std::size_t i = 0; i < 3; ++i)
  {
    EXPECT_NE(copy.m_NonFiberModelList[i], p.m_NonFiberModelList[i]);
    EXPECT_EQ(typeid(*copy.m_NonFiberModelList[i]), typeid(*p.m_NonFiberModelList[i]));
  }
  EXPECT_EQ(copy.m_FiberModelList[0]->m_T2, 77);
  // The clone is shallow here: both models point to one image, so pixels written through one show
  // in the other. The nodes below are shared in the same way.
  EXPECT_EQ(copy.m_FiberModelList[0]->m_VolumeFractionImage, p.m_FiberModelList[0]->m_VolumeFractionImage);
  EXPECT_EQ(dynamic_cast<vorn::TensorModel<double> &>(*copy.m_FiberModelList[1]).m_KernelTensor(1, 1), 0.0007);
  EXPECT_EQ(dynamic_cast<vorn::RawShModel<double> &>(*copy.m_FiberModelList[2]).GetNumberOfPrototypes(), 1u);
  ASSERT_TRUE(dynamic_cast<vorn::RicianNoiseModel<double> *>(copy.m_NoiseModel.get()));
  EXPECT_NE(copy.m_NoiseModel, p.m_NoiseModel);
  EXPECT_EQ(copy.m_NoiseModel->GetNoiseVariance(), 5);
  EXPECT_EQ(copy.m_Misc.m_ParentNode, p.m_Misc.m_ParentNode);
  EXPECT_EQ(copy.m_Misc.m_ResultNode, p.m_Misc.m_ResultNode);

  vorn::NerosimParameters chi;
  chi.m_NoiseModel = std::make_shared<vorn::ChiSquareNoiseModel<double>>();
  chi.m_NoiseModel->SetNoiseVariance(0.5);
  const vorn::NerosimParameters chiCopy(chi);
  ASSERT_TRUE(dynamic_cast<vorn::ChiSquareNoiseModel<double> *>(chiCopy.m_NoiseModel.get()));
  EXPECT_EQ(chiCopy.m_NoiseModel->GetNoiseVariance(), 0.5);

  vorn::NerosimParameters assigned;
  assigned = p;
  // Vectors of shared pointers compare by address, so equality means the same model objects: a
  // change made to a model through p shows in assigned. This includes the OtherModel entry, which
  // the copy constructor turns into null.
  EXPECT_EQ(assigned.m_FiberModelList, p.m_FiberModelList);
  EXPECT_EQ(assigned.m_NonFiberModelList, p.m_NonFiberModelList);
  EXPECT_EQ(assigned.m_NoiseModel, p.m_NoiseModel);
}

TEST(NerosimParameters, PrintSelfSaysItIsNotImplemented)
{
  // Has to exist before PrintSelf runs, to receive its record.
  vorn::testing::CapturingLogBackend log;
  vorn::NerosimParameters p;
  p.PrintSelf();
  const auto records = log.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "Not implemented :(");
  EXPECT_EQ(records[0].functionName, "PrintSelf");
}
