// The Nerosim form read into the view's parameter set: output path,
// geometry and gradients, artifacts with their names and properties, motion
// volumes, noise, compartments and run properties.
#include "vornNerosimViewTest.h"

#include "vornBoolProperty.h"
#include "vornDoubleProperty.h"
#include "vornRawShModel.h"
#include "vornRicianNoiseModel.h"
#include "vornTensorModel.h"
#include "vornViewFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <fstream>

namespace
{
  using NerosimFormToParameters = vorn::NerosimViewTest;

  // A missing property and one of another type both leave the cast null. The expectation then
  // fails with the key in its message, and -12345, which no test here expects, makes the caller's
  // comparison fail as well instead of reading through null.
  double DoubleProperty(const vorn::DataNode *node, const std::string &key)
  {
    auto *property = dynamic_cast<vorn::DoubleProperty *>(node->GetProperty(key, nullptr, false));
    EXPECT_NE(nullptr, property) << key;
    return property ? property->GetValue() : -12345;
  }

  // Tells presence whatever the property's type is, and records no failure when it is absent, so
  // tests can assert that a property was not written.
  bool Has(const vorn::DataNode *node, const std::string &key) { return node->GetProperty(key, nullptr, false) != nullptr; }
} // namespace

// Each step changes the form, calls Update() and fetches Parameters() again. The selections add
// up: the mask stays selected when the frequency map joins it, which is what shows the map taking
// precedence.
TEST_F(NerosimFormToParameters, OutputPathAndGeometryOfTheForm)
{
  // A lone "-" gives an empty path. Other text gets a slash appended without a look at its end, so
  // "/data/out/" comes back with two.
  for (const auto &c : std::vector<std::pair<QString, std::string>>{
         {"-", ""}, {"/data/out", "/data/out/"}, {"/data/out/", "/data/out//"}})
  {
    Control<QLineEdit>("m_SavePathEdit")->setText(c.first);
    ASSERT_TRUE(Update());
    EXPECT_EQ(c.second, Parameters().m_Misc.m_OutputPath) << c.first.toStdString();
  }

  Control<QSpinBox>("m_SizeX")->setValue(50);
  Control<QSpinBox>("m_SizeY")->setValue(60);
  Control<QSpinBox>("m_SizeZ")->setValue(70);
  Control<QDoubleSpinBox>("m_SpacingZ")->setValue(2.5);
  ASSERT_TRUE(Update());
  const auto &signal = Parameters().m_SignalGen;
  EXPECT_EQ(50u, signal.m_ImageRegion.GetSize(0));
  EXPECT_EQ(60u, signal.m_ImageRegion.GetSize(1));
  EXPECT_EQ(70u, signal.m_ImageRegion.GetSize(2));
  // The origin lies half a voxel in from zero: the z spacing of 2.5 gives 2.5 / 2 = 1.25, while x
  // and y keep the spacing the form started with.
  EXPECT_FLOAT_EQ(1.0f, signal.m_ImageOrigin[0]);
  EXPECT_FLOAT_EQ(1.0f, signal.m_ImageOrigin[1]);
  EXPECT_FLOAT_EQ(1.25f, signal.m_ImageOrigin[2]);
  EXPECT_TRUE(signal.m_ImageDirection.GetVnlMatrix().is_identity());
  // Nothing in this test has touched the gradient count or the b-value, so 30 and 1000 are the
  // values the form starts with.
  EXPECT_EQ(30u, signal.GetNumWeightedVolumes());
  EXPECT_EQ(1000.0, signal.GetBvalue());

  // A mask gives its geometry; with distortions and a frequency map (still no template) the map wins.
  auto mask = harness.AddNode(vorn::ViewFixtures::BinaryMask({4, 5, 6}, {0, 0, 0}, {1, 1, 1}), "mask");
  mask->SetProperty("binary", vorn::BoolProperty::New(true));
  Selector("m_MaskComboBox")->SetSelectedNode(mask);
  ASSERT_TRUE(Update());
  // The mask is 6 slices deep, so this value can't come from the z spin box, which still says 70.
  EXPECT_EQ(6u, Parameters().m_SignalGen.m_ImageRegion.GetSize(2));
  EXPECT_TRUE(Parameters().m_SignalGen.m_MaskImage.IsNotNull());
  auto map = harness.AddNode(vorn::ViewFixtures::Scalars({7, 8, 9}), "fmap");
  Selector("m_FrequencyMapBox")->SetSelectedNode(map);
  Control<QCheckBox>("m_AddDistortions")->setChecked(true);
  // Without this the artifact string would start with "_RELAX", as it does in the tests that leave
  // relaxation on.
  Control<QCheckBox>("m_RelaxationBox")->setChecked(false);
  ASSERT_TRUE(Update());
  // 9 is the depth of the map; the mask that is still selected would give 6 and the spin box 70.
  EXPECT_EQ(9u, Parameters().m_SignalGen.m_ImageRegion.GetSize(2));
  // Relaxation is off at this point, so distortions are enough to ask for k-space simulation.
  EXPECT_TRUE(Parameters().m_SignalGen.m_SimulateKspace);
  EXPECT_TRUE(Parameters().m_SignalGen.m_FrequencyMap.IsNotNull());
  EXPECT_EQ("_DISTORTED", Parameters().m_Misc.m_ArtifactModelString);
}

TEST_F(NerosimFormToParameters, DwiTemplateGivesGradientsWhatever_TheFileSwitchSays)
{
  // The switch and both unreadable paths stay in place to the end of the test. The failure with
  // the scalar template proves that the files are really consulted, so the later success with a
  // DWI proves that they are skipped.
  Control<QCheckBox>("m_UseBvalsBvecsBox")->setChecked(true);
  Control<QLineEdit>("m_LoadBvalsEdit")->setText("/nonexistent/x.bvals");
  Control<QLineEdit>("m_LoadBvecsEdit")->setText("/nonexistent/x.bvecs");
  // A non-DWI template reads the files: they do not exist, so reading the form fails ...
  auto scalar = harness.AddNode(vorn::ViewFixtures::Scalars({3, 4, 5}), "t1");
  Selector("m_TemplateComboBox")->SetSelectedNode(scalar);
  EXPECT_FALSE(Update());
  // ... and "Start Simulation" reports it instead of ending the workbench; nothing runs or is added.
  const int before = harness.GetDataStorage()->GetAll()->Size();
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(2, 5), "fibers");
  // With a bundle selected the click asks for a simulation, so the form is read on the way to a
  // run and the same failure is met there.
  Selector("m_FiberBundleComboBox")->SetSelectedNode(bundle);
  Control<QCommandLinkButton>("m_GenerateImageButton")->click();
  EXPECT_FALSE(Running());
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  // The text stops at ".bv" because that matches both x.bvals and x.bvecs; the test doesn't depend
  // on which of the two is reported.
  EXPECT_TRUE(harness.Dialogs().CallsOf("Information")[0].text.contains("/nonexistent/x.bv"))
    << harness.Dialogs().CallsOf("Information")[0].text.toStdString();
  // The count was taken before the bundle was added, so the one extra node is the bundle itself
  // and no result joined it.
  EXPECT_EQ(before + 1, int(harness.GetDataStorage()->GetAll()->Size()));
  Selector("m_FiberBundleComboBox")->SetSelectedNode(nullptr);

  // A DWI template ignores the switch, the b-value and the direction boxes.
  auto dwi = harness.AddNode(vorn::ViewFixtures::DwiFromTensor({3, 3, 2}), "dwi");
  Selector("m_TemplateComboBox")->SetSelectedNode(dwi);
  // 3000 differs from the template's own b-value on purpose: the 1000 expected below can then only
  // come from the template.
  Control<QSpinBox>("m_BvalueBox")->setValue(3000);
  ASSERT_TRUE(Update());
  // Seven volumes are one baseline and six weighted ones, where the form's boxes would give 30
  // directions.
  EXPECT_EQ(7u, Parameters().m_SignalGen.GetNumVolumes());
  EXPECT_EQ(6u, Parameters().m_SignalGen.GetNumWeightedVolumes());
  EXPECT_EQ(1000.0, Parameters().m_SignalGen.GetBvalue());
  EXPECT_EQ(2u, Parameters().m_SignalGen.m_ImageRegion.GetSize(2));
}

TEST_F(NerosimFormToParameters, ArtifactsNoiseAndRunProperties)
{
  Control<QCheckBox>("m_AddAliasing")->setChecked(true);
  Control<QDoubleSpinBox>("m_WrapBox")->setValue(20);
  Control<QDoubleSpinBox>("m_DriftFactor")->setValue(10);
  Control<QSpinBox>("m_SignalScaleBox")->setValue(100);
  Control<QDoubleSpinBox>("m_FiberRadius")->setValue(2.7);
  ASSERT_TRUE(Update());
  // This raw pointer is used only up to the next Update(); the noise cases below fetch the result
  // node anew from Parameters().
  const vorn::DataNode *result = Parameters().m_Misc.m_ResultNode;
  // The box holds a percentage and the parameter the share that remains: 1 - 20 / 100 = 0.8. The
  // property on the result keeps the 20 as entered.
  EXPECT_FLOAT_EQ(0.8f, Parameters().m_SignalGen.m_AliasingFactor);
  EXPECT_EQ(20.0, DoubleProperty(result, "Nerosim.Aliasing"));
  // 10 percent becomes the fraction 10 / 100 = 0.1.
  EXPECT_FLOAT_EQ(0.1f, Parameters().m_SignalGen.m_Drift); // copied although drift is off
  EXPECT_FALSE(Has(result, "Nerosim.Drift"));
  int value = 0;
  EXPECT_TRUE(result->GetIntProperty("Nerosim.SignalScale", value));
  EXPECT_EQ(100, value);
  // The radius is stored as an integer property and is cut, not rounded: 2.7 gives 2, where
  // rounding would give 3.
  EXPECT_TRUE(result->GetIntProperty("Nerosim.FiberRadius", value));
  EXPECT_EQ(2, value);
  // Starts as the opposite of the expected value, so a lookup that leaves it alone can't pass.
  bool flag = true;
  EXPECT_TRUE(result->GetBoolProperty("binary", flag));
  EXPECT_FALSE(flag);
  EXPECT_EQ("_RELAX_ALIASING", Parameters().m_Misc.m_ArtifactModelString);
  // Switched off again so that "_ALIASING" doesn't turn up in the strings of the noise cases.
  Control<QCheckBox>("m_AddAliasing")->setChecked(false);

  // The first four fields are what the form is set to, the last three what must come out: the
  // artifact string, whether k-space is simulated and whether a noise model exists.
  struct NoiseCase
  {
    int distribution;
    double variance;
    bool spikes;
    bool relaxation;
    std::string artifacts;
    bool kspace;
    bool model;
  };
  // Index 0 is complex Gaussian noise, which needs k-space and leaves m_NoiseModel null; index 1
  // is Rician noise, which gets a model. A variance of 0 yields neither suffix nor model. The
  // third row fixes the suffix order: relaxation, spikes, noise. Variances print without padding,
  // as "25" and "0.5".
  for (const NoiseCase &c : {NoiseCase{0, 25, false, false, "_COMPLEX-GAUSSIAN-25", true, false},
                             NoiseCase{1, 0, false, false, "", false, false},
                             NoiseCase{1, 25, true, true, "_RELAX_SPIKES_RICIAN-25", true, true},
                             NoiseCase{1, 0.5, false, false, "_RICIAN-0.5", false, true}})
  {
    // Each row sets all five controls, so no row depends on what the one before it left behind.
    Control<QCheckBox>("m_AddNoise")->setChecked(true);
    Control<QComboBox>("m_NoiseDistributionBox")->setCurrentIndex(c.distribution);
    Control<QDoubleSpinBox>("m_NoiseLevel")->setValue(c.variance);
    Control<QCheckBox>("m_AddSpikes")->setChecked(c.spikes);
    Control<QCheckBox>("m_RelaxationBox")->setChecked(c.relaxation);
    ASSERT_TRUE(Update());
    const auto &p = Parameters();
    EXPECT_EQ(c.artifacts, p.m_Misc.m_ArtifactModelString);
    EXPECT_EQ(c.kspace, p.m_SignalGen.m_SimulateKspace) << c.artifacts;
    EXPECT_EQ(c.model, p.m_NoiseModel != nullptr) << c.artifacts;
    if (c.model)
    {
      EXPECT_NE(nullptr, dynamic_cast<vorn::RicianNoiseModel<double> *>(p.m_NoiseModel.get()));
      EXPECT_DOUBLE_EQ(c.variance, p.m_NoiseModel->GetNoiseVariance());
    }
    // The property follows the variance and not the model: the complex Gaussian row has no model
    // but still records its variance.
    EXPECT_EQ(c.variance > 0, Has(p.m_Misc.m_ResultNode, "Nerosim.Noise-Variance")) << c.artifacts;
    // The flag mirrors the check box alone, so it is true even in the row whose variance is 0.
    EXPECT_TRUE(p.m_Misc.m_DoAddNoise);
  }
}

TEST_F(NerosimFormToParameters, MotionVolumesOfTheText)
{
  Control<QSpinBox>("m_NumGradientsBox")->setValue(9); // one baseline and nine directions: ten volumes
  Control<QCheckBox>("m_AddMotion")->setChecked(true);
  struct Case
  {
    const char *text;
    std::vector<int> moved;
  };
  // An empty text moves everything except volume 0.
  const std::vector<int> allButZero{1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Plain numbers name the volumes that move, and 20 is dropped because only 0 to 9 exist.
  // Negative numbers name those that stay: "-1 -2" moves the other eight, 0 included, while "0 -3"
  // keeps both 0 and 3 still. Mixing 3 with -1 gives nothing. Reading stops at the first character
  // that is not part of a number, so "1,2" yields only 1.
  for (const Case &c : {Case{"0 3 7", {0, 3, 7}}, Case{"-1 -2", {0, 3, 4, 5, 6, 7, 8, 9}},
                        Case{"0 -3", {1, 2, 4, 5, 6, 7, 8, 9}}, Case{"3 -1", {}}, Case{"", allButZero},
                        Case{"5 20", {5}}, Case{"1,2", {1}}, Case{"none", {}}})
  {
    Control<QLineEdit>("m_MotionVolumesBox")->setText(c.text);
    ASSERT_TRUE(Update());
    const auto &flags = Parameters().m_SignalGen.m_MotionVolumes;
    std::vector<int> moved;
    // The flags are turned into a list of indices, so a failure prints volume numbers instead of a
    // row of booleans.
    for (size_t i = 0; i < flags.size(); ++i)
      if (flags[i])
        moved.push_back(int(i));
    EXPECT_EQ(c.moved, moved) << "'" << c.text << "'";
    // "3 -1" and "none" leave the flag list empty instead of filling it with ten false entries.
    // The list of moved volumes is empty either way, so only the size tells them apart.
    const bool consistent = std::string(c.text) != "3 -1" && std::string(c.text) != "none";
    EXPECT_EQ(consistent ? 10u : 0u, flags.size()) << "'" << c.text << "'";
  }
  Control<QLineEdit>("m_MotionVolumesBox")->setText("random");
  ASSERT_TRUE(Update());
  // Which volumes move is left to chance, so only the length of the list is checked.
  EXPECT_EQ(10u, Parameters().m_SignalGen.m_MotionVolumes.size());
  EXPECT_TRUE(Parameters().m_SignalGen.m_DoAddMotion);
  EXPECT_EQ("_RELAX_MOTION", Parameters().m_Misc.m_ArtifactModelString);
}

// The three stages build on each other: the form as it starts, then new models for compartments 1
// and 3, then compartments 2 and 4 switched on. The volume fraction map chosen in the second stage
// takes effect only in the third.
TEST_F(NerosimFormToParameters, CompartmentModelsAndTheirProperties)
{
  ASSERT_TRUE(Update());
  {
    const auto &p = Parameters();
    EXPECT_EQ("StickBall", p.m_Misc.m_SignalModelString);
    ASSERT_EQ(1u, p.m_FiberModelList.size());
    ASSERT_EQ(1u, p.m_NonFiberModelList.size());
    // The id is the number of the compartment on the form, not the place in the list: 1 and 2 are
    // fiber compartments, 3 and 4 non-fiber ones. With 2 and 4 off, each list has a single entry.
    EXPECT_EQ(1u, p.m_FiberModelList[0]->m_CompartmentId);
    EXPECT_EQ(3u, p.m_NonFiberModelList[0]->m_CompartmentId);
    EXPECT_EQ(70.0, p.m_FiberModelList[0]->m_T2);
    EXPECT_EQ(36u, p.m_FiberModelList[0]->m_GradientList.size()); // six baselines, 30 directions
    EXPECT_FALSE(Has(p.m_Misc.m_ResultNode, "Nerosim.Compartment2.Model"));
    EXPECT_EQ(0.001, DoubleProperty(p.m_Misc.m_ResultNode, "Nerosim.Compartment3.D"));
  }

  // Zeppelin (a, b) is a tensor (a, b, b) with D1 and D2 only; the dot keeps its own b-value and reads T1 -1 as 0;
  // a map for compartment 2 while it shows "--" is not given to compartment 1.
  Control<QComboBox>("m_Compartment1Box")->setCurrentIndex(1);
  Panel<QDoubleSpinBox>("m_ZeppelinWidget1", "m_D1box")->setValue(0.0015);
  // D1 goes to the first diagonal element of the tensor, D2 to the second and third.
  Panel<QDoubleSpinBox>("m_ZeppelinWidget1", "m_D2box")->setValue(0.0004);
  Control<QComboBox>("m_Compartment3Box")->setCurrentIndex(2);
  Panel<QSpinBox>("m_DotWidget1", "m_T1box")->setValue(-1);
  Control<QSpinBox>("m_BvalueBox")->setValue(2000);
  auto map = harness.AddNode(vorn::ViewFixtures::Scalars({3, 3, 3}, itk::IOComponentEnum::DOUBLE), "fractions");
  Selector("m_Comp2VolumeFraction")->SetSelectedNode(map);
  ASSERT_TRUE(Update());
  {
    const auto &p = Parameters();
    EXPECT_EQ("ZeppelinDot", p.m_Misc.m_SignalModelString);
    // at() throws on an empty list instead of reading past its end, and the assertion after it
    // stops the test before a tensor of another type is used.
    auto *tensor = dynamic_cast<vorn::TensorModel<double> *>(p.m_FiberModelList.at(0).get());
    ASSERT_NE(nullptr, tensor);
    EXPECT_DOUBLE_EQ(0.0015, tensor->m_KernelTensor(0, 0));
    EXPECT_DOUBLE_EQ(0.0004, tensor->m_KernelTensor(1, 1));
    EXPECT_DOUBLE_EQ(0.0004, tensor->m_KernelTensor(2, 2));
    EXPECT_EQ(2000.0, tensor->m_BValue);
    EXPECT_TRUE(tensor->m_VolumeFractionImage.IsNull());
    const vorn::DataNode *result = p.m_Misc.m_ResultNode;
    EXPECT_TRUE(Has(result, "Nerosim.Compartment1.D2"));
    // The D3 entry would have no meaning for a model with two diffusivities, so its absence is
    // checked next to the presence of D2.
    EXPECT_FALSE(Has(result, "Nerosim.Compartment1.D3"));
    std::string model;
    EXPECT_TRUE(result->GetStringProperty("Nerosim.Compartment1.Model", model));
    EXPECT_EQ("Zeppelin", model);
    const auto &dot = *p.m_NonFiberModelList.at(0);
    EXPECT_EQ(1000.0, dot.m_BValue);
    EXPECT_EQ(0.0, dot.m_T1);
    EXPECT_EQ(96.0, dot.m_T2);
  }

  // A prototype compartment switches relaxation off, and the result records it; "_RELAX" stays in the name.
  Control<QComboBox>("m_Compartment2Box")->setCurrentIndex(1);
  // Entry 4 of this box is the prototype model; compartments 1 and 3 keep the Zeppelin and the dot
  // of the previous stage.
  Control<QComboBox>("m_Compartment4Box")->setCurrentIndex(4);
  ASSERT_TRUE(Update());
  {
    const auto &p = Parameters();
    EXPECT_FALSE(p.m_SignalGen.m_DoSimulateRelaxation);
    EXPECT_EQ("_RELAX", p.m_Misc.m_ArtifactModelString);
    // Preset to true so that the false below must have been read from the node.
    bool relaxation = true;
    EXPECT_TRUE(p.m_Misc.m_ResultNode->GetBoolProperty("Nerosim.Relaxation", relaxation));
    EXPECT_FALSE(relaxation);
    ASSERT_EQ(2u, p.m_FiberModelList.size());
    EXPECT_TRUE(p.m_FiberModelList[1]->m_VolumeFractionImage.IsNotNull()); // now compartment 2 has a model
    // The dot of compartment 3 comes first in the non-fiber list, so the prototype of compartment
    // 4 is at index 1.
    auto *prototype = dynamic_cast<vorn::RawShModel<double> *>(p.m_NonFiberModelList.at(1).get());
    ASSERT_NE(nullptr, prototype);
    EXPECT_EQ(4u, prototype->m_CompartmentId);
    EXPECT_DOUBLE_EQ(0.003, prototype->m_AdcRange.first);
    // The form still asks for 2000 here; like the dot, the prototype doesn't take that value.
    EXPECT_EQ(1000.0, prototype->m_BValue);
    // The names are joined in compartment order, 1 to 4.
    EXPECT_EQ("ZeppelinStickDotPrototype", p.m_Misc.m_SignalModelString);
  }
}
