// The Nerosim view's parameters: read from its form, saved to and loaded
// from parameter files. Its runs are in QvornNerosimView.cpp.
#include "QvornNerosimView.h"

#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "QvornDialogs.h"
#include "QvornModelParametersWidgets.h"
#include "QvornNerosimViewControls.h"
#include "QvornNerosimViewHelpers.h"
#include "QvornSlotGuard.h"

#include "vornAstroStickModel.h"
#include "vornBallModel.h"
#include "vornBoolProperty.h"
#include "vornColorProperty.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDotModel.h"
#include "vornDoubleProperty.h"
#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFloatProperty.h"
#include "vornGrabItkImageMemory.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornIntProperty.h"
#include "vornLog.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDataType.h"
#include "vornNodePredicateIsDWI.h"
#include "vornNodePredicateNot.h"
#include "vornNodePredicateOr.h"
#include "vornNodePredicateProperty.h"
#include "vornPointSet.h"
#include "vornRawShModel.h"
#include "vornRawShModel.hxx"
#include "vornRenderingManager.h"
#include "vornRicianNoiseModel.h"
#include "vornStickModel.h"
#include "vornStringProperty.h"
#include "vornTNodePredicateDataType.h"
#include "vornTensorModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <itkImageDuplicator.h>
#include <itkImageRegionIterator.h>
#include <itksys/SystemTools.hxx>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

using namespace nerosimview;

// --- form to parameters ----------------------------------------------------

void QvornNerosimView::UpdateParametersFromGui()
{
  // The order of the steps below matters. Geometry and gradients come first, because the motion
  // flags need the number of volumes and the compartment models take over the gradient list and
  // b-value. Compartments come last, because a prototype model there can still switch relaxation
  // off.
  auto *c = m_Controls.get();
  auto &signal = m_Parameters.m_SignalGen;
  auto &misc = m_Parameters.m_Misc;
  // The clearing has to stay ahead of all reading. The code below only appends to the artifact and
  // signal model strings and to the two model lists, so entries left from an earlier call would be
  // kept next to the new ones.
  m_Parameters.ClearSignalParameters();

  misc.m_ShowAdvancedSignalOptions = c->m_AdvancedOptionsBox_2->isChecked();
  misc.m_OutputVolumeFractions = c->m_VolumeFractionsBox->isChecked();

  const std::string outputPath = c->m_SavePathEdit->text().toStdString();
  // A "-" in the path field stands for no output path and is stored as an empty string. Other text
  // gets a trailing slash, so "/data/out" is stored as "/data/out/" and a file name can be
  // appended directly.
  misc.m_OutputPath = outputPath == "-" ? std::string() : outputPath + "/";

  this->ReadGeometryAndGradients();

  vorn::DataNode *result = misc.m_ResultNode;
  signal.m_DoSimulateRelaxation = c->m_RelaxationBox->isChecked();
  if (signal.m_DoSimulateRelaxation)
  {
    // This entry is provisional. Once the compartments are read, the same key is written again
    // with SetProperty, because the flag may have changed by then.
    AddToResult(result, "Nerosim.Relaxation", vorn::BoolProperty::New(true));
    misc.m_ArtifactModelString += "_RELAX";
  }
  // This assignment must stay before ReadArtifacts and the noise block. It gives the flag its
  // starting value, and those steps only ever raise it to true, so assigning it later would
  // discard their request for a k-space simulation.
  signal.m_SimulateKspace = signal.m_DoSimulateRelaxation;

  this->ReadArtifacts();

  // acquisition
  signal.m_AcquisitionType =
    static_cast<vorn::SignalGenerationParameters::AcquisitionType>(c->m_AcquisitionTypeBox->currentIndex());
  // Like the acquisition type above, the profile is the box index cast straight to the enum. The
  // entries of both boxes therefore have to stay in the order of the enumerators, and
  // LoadParameters relies on the same match in the other direction.
  signal.m_CoilSensitivityProfile =
    static_cast<vorn::SignalGenerationParameters::CoilSensitivityProfile>(c->m_CoilSensBox->currentIndex());
  signal.m_NumberOfCoils = static_cast<unsigned int>(c->m_NumCoilsBox->value());
  signal.m_PartialFourier = static_cast<float>(c->m_PartialFourier->value());
  signal.m_ReversePhase = c->m_ReversePhaseBox->isChecked();
  signal.m_tLine = static_cast<float>(c->m_LineReadoutTimeBox->value());
  signal.m_tInhom = static_cast<float>(c->m_T2starBox->value());
  signal.m_EchoTrainLength = static_cast<unsigned int>(c->m_EtlBox->value());
  signal.m_tEcho = static_cast<float>(c->m_TEbox->value());
  signal.m_tRep = static_cast<float>(c->m_TRbox->value());
  signal.m_tInv = static_cast<float>(c->m_TIbox->value());
  signal.m_DoDisablePartialVolume = c->m_EnforcePureFiberVoxelsBox->isChecked();
  signal.m_AxonRadius = c->m_FiberRadius->value();
  signal.m_SignalScale = static_cast<float>(c->m_SignalScaleBox->value());

  // noise
  misc.m_DoAddNoise = c->m_AddNoise->isChecked();
  // The variance is stored even when noise is switched off, so the flag and the number have to be
  // read together. Only a ticked box with a variance above zero adds noise to the model string and
  // the result properties.
  signal.m_NoiseVariance = static_cast<float>(c->m_NoiseLevel->value());
  if (misc.m_DoAddNoise && signal.m_NoiseVariance > 0)
  {
    const int distribution = c->m_NoiseDistributionBox->currentIndex();
    if (distribution == 0 || distribution == 1)
    {
      // The two distributions are carried in different ways. Complex Gaussian noise creates no
      // noise model here: it is expressed by the variance in the signal parameters plus the
      // k-space flag. Rician noise gets a model object that holds its own copy of the variance and
      // leaves the k-space flag alone.
      if (distribution == 0)
      {
        signal.m_SimulateKspace = true;
        misc.m_ArtifactModelString += "_COMPLEX-GAUSSIAN-";
        AddToResult(result, "Nerosim.Noise-Distribution", vorn::StringProperty::New("Complex Gaussian"));
      }
      else
      {
        m_Parameters.m_NoiseModel = std::make_shared<vorn::RicianNoiseModel<double>>();
        misc.m_ArtifactModelString += "_RICIAN-";
        AddToResult(result, "Nerosim.Noise-Distribution", vorn::StringProperty::New("Rician"));
        m_Parameters.m_NoiseModel->SetNoiseVariance(signal.m_NoiseVariance);
      }
      // The 'g' format with six digits keeps the name short and hides the float rounding: 50 is
      // appended as "50", and 0.1f, which is 0.10000000149 as a double, as "0.1".
      misc.m_ArtifactModelString += QString::number(signal.m_NoiseVariance, 'g', 6).toStdString();
      AddToResult(result, "Nerosim.Noise-Variance", vorn::DoubleProperty::New(signal.m_NoiseVariance));
    }
  }

  // Run properties that depend on the models are written only after this call, since it may clear
  // m_DoSimulateRelaxation.
  this->ReadCompartments();

  // run properties
  AddToResult(result, "Nerosim.SignalScale", vorn::IntProperty::New(static_cast<int>(signal.m_SignalScale)));
  AddToResult(result, "Nerosim.FiberRadius", vorn::IntProperty::New(static_cast<int>(signal.m_AxonRadius)));
  AddToResult(result, "Nerosim.Tinhom", vorn::DoubleProperty::New(signal.m_tInhom));
  AddToResult(result, "Nerosim.echoTrainLength", vorn::IntProperty::New(static_cast<int>(signal.m_EchoTrainLength)));
  AddToResult(result, "Nerosim.Tline", vorn::DoubleProperty::New(signal.m_tLine));
  AddToResult(result, "Nerosim.TE", vorn::DoubleProperty::New(signal.m_tEcho));
  AddToResult(result, "Nerosim.b-value", vorn::DoubleProperty::New(signal.GetBvalue()));
  AddToResult(result, "Nerosim.NoPartialVolume", vorn::BoolProperty::New(signal.m_DoDisablePartialVolume));
  // The result records what is simulated: a prototype model switches relaxation off after step 5.
  result->SetProperty("Nerosim.Relaxation", vorn::BoolProperty::New(signal.m_DoSimulateRelaxation));
  // LoadParameters sets the same key to true on the tissue mask it adds, which is what marks a
  // node for the mask selector. The result is explicitly marked as not binary.
  AddToResult(result, "binary", vorn::BoolProperty::New(false));
}

// Picks the image geometry from the first source available: a diffusion-weighted template, any
// other template image, the mask, and at last the size and spacing boxes. Only the
// diffusion-weighted template also brings its own gradients and b-value; the other three cases
// take them from files or from the form through readGradients.
void QvornNerosimView::ReadGeometryAndGradients()
{
  auto *c = m_Controls.get();
  auto &signal = m_Parameters.m_SignalGen;

  const vorn::DataNode::Pointer maskNode = c->m_MaskComboBox->GetSelectedNode();
  if (maskNode.IsNotNull())
  {
    ItkUcharImgType::Pointer mask;
    vorn::CastToItkImage(dynamic_cast<vorn::Image *>(maskNode->GetData()), mask);
    // The parameters get voxels of their own, so later changes to the node's image do not reach
    // them. The mask is read before the geometry is chosen because the third branch below tests
    // m_MaskImage. It is kept even when a template provides the geometry.
    signal.m_MaskImage = DeepCopy(mask.GetPointer());
  }

  // Shared by the three branches whose geometry source has no gradients. It is a lambda rather
  // than a step at the end, because the diffusion-weighted branch must not have its gradients
  // overwritten.
  auto readGradients = [this, c]() {
    if (c->m_UseBvalsBvecsBox->isChecked())
    {
      // ReadBvalsBvecs fills this variable while it builds the gradient container, so the b-value
      // can be set only after that call.
      double referenceBValue = 0;
      const auto container = vorn::gradients::ReadBvalsBvecs(c->m_LoadBvalsEdit->text().toStdString(),
                                                             c->m_LoadBvecsEdit->text().toStdString(), referenceBValue);
      m_Parameters.SetGradienDirections(itk::SmartPointer<const vorn::NerosimParameters::GradientContainerType>(
        container.GetPointer()));
      m_Parameters.SetBvalue(referenceBValue);
    }
    else
    {
      // The number of directions is set before the half shell is generated, so that the generated
      // set matches the number in the form.
      m_Parameters.SetNumWeightedVolumes(c->m_NumGradientsBox->value());
      m_Parameters.SetBvalue(c->m_BvalueBox->value());
      m_Parameters.GenerateGradientHalfShell();
    }
  };

  const vorn::DataNode::Pointer templateNode = c->m_TemplateComboBox->GetSelectedNode();
  if (templateNode.IsNotNull() && Helper::IsDiffusionWeightedImage(templateNode.GetPointer()))
  {
    auto *dwi = dynamic_cast<vorn::Image *>(templateNode->GetData());
    const ItkDwiType::Pointer itkDwi = Helper::GetItkVectorImage(dwi);
    // Region, spacing, origin and direction all come from the template, so the size and spacing
    // boxes have no effect in this case.
    TakeGeometry(signal, itkDwi.GetPointer());
    m_Parameters.SetBvalue(static_cast<double>(Helper::GetReferenceBValue(dwi)));
    // World gradients, taken along the template's voxel axes: the run applies its direction matrix to them.
    m_Parameters.SetWorldGradientDirections(itk::SmartPointer<const vorn::NerosimParameters::GradientContainerType>(
      Helper::GetGradientContainer(dwi)));
  }
  else if (templateNode.IsNotNull())
  {
    // A template without diffusion weighting is used for its geometry alone; its voxel values are
    // not kept.
    ItkFloatImgType::Pointer image;
    vorn::CastToItkImage(dynamic_cast<vorn::Image *>(templateNode->GetData()), image);
    TakeGeometry(signal, image.GetPointer());
    readGradients();
  }
  else if (signal.m_MaskImage.IsNotNull())
  {
    TakeGeometry(signal, signal.m_MaskImage.GetPointer());
    readGradients();
  }
  else
  {
    signal.m_ImageRegion.GetModifiableSize()[0] = static_cast<itk::SizeValueType>(c->m_SizeX->value());
    signal.m_ImageRegion.GetModifiableSize()[1] = static_cast<itk::SizeValueType>(c->m_SizeY->value());
    signal.m_ImageRegion.GetModifiableSize()[2] = static_cast<itk::SizeValueType>(c->m_SizeZ->value());
    signal.m_ImageSpacing[0] = static_cast<float>(c->m_SpacingX->value());
    signal.m_ImageSpacing[1] = static_cast<float>(c->m_SpacingY->value());
    signal.m_ImageSpacing[2] = static_cast<float>(c->m_SpacingZ->value());
    // ITK places the origin at the centre of the first voxel. Half a spacing therefore puts the
    // outer corner of the image at zero: with a spacing of 2 the first voxel is centred at 1 and
    // covers 0 to 2.
    for (unsigned int i = 0; i < 3; ++i)
      signal.m_ImageOrigin[i] = signal.m_ImageSpacing[i] * 0.5f;
    signal.m_ImageDirection.SetIdentity();
    readGradients();
  }
}

// Handles each artifact in the same way: the flag and its settings are stored first, then, if the
// artifact is on, its suffix and result properties are added. Settings are stored for switched-off
// artifacts too, and LoadParameters puts them back into the form whatever the flag says. Suffixes
// are appended in the order of the blocks, so moving a block changes the resulting string.
void QvornNerosimView::ReadArtifacts()
{
  auto *c = m_Controls.get();
  auto &signal = m_Parameters.m_SignalGen;
  auto &misc = m_Parameters.m_Misc;
  vorn::DataNode *result = misc.m_ResultNode;

  misc.m_DoAddGhosts = c->m_AddGhosts->isChecked();
  signal.m_KspaceLineOffset = static_cast<float>(c->m_kOffsetBox->value());
  if (misc.m_DoAddGhosts)
  {
    signal.m_SimulateKspace = true;
    misc.m_ArtifactModelString += "_GHOST";
    AddToResult(result, "Nerosim.Ghost", vorn::DoubleProperty::New(signal.m_KspaceLineOffset));
  }

  misc.m_DoAddAliasing = c->m_AddAliasing->isChecked();
  // The form holds the percentage that wraps around, the parameters the fraction that remains: 40
  // in the box becomes (100 - 40) / 100 = 0.6. LoadParameters inverts this. The result property
  // below records the percentage from the box, not the fraction.
  signal.m_AliasingFactor = static_cast<float>((100.0 - c->m_WrapBox->value()) / 100.0);
  if (misc.m_DoAddAliasing)
  {
    signal.m_SimulateKspace = true;
    misc.m_ArtifactModelString += "_ALIASING";
    AddToResult(result, "Nerosim.Aliasing", vorn::DoubleProperty::New(c->m_WrapBox->value()));
  }

  misc.m_DoAddSpikes = c->m_AddSpikes->isChecked();
  signal.m_SpikesNum = static_cast<unsigned int>(c->m_SpikeNumBox->value());
  signal.m_SpikesScale = static_cast<float>(c->m_SpikeScaleBox->value());
  if (misc.m_DoAddSpikes)
  {
    signal.m_SimulateKspace = true;
    misc.m_ArtifactModelString += "_SPIKES";
    AddToResult(result, "Nerosim.Spikes.Number", vorn::IntProperty::New(static_cast<int>(signal.m_SpikesNum)));
    AddToResult(result, "Nerosim.Spikes.Amplitude", vorn::DoubleProperty::New(signal.m_SpikesScale));
  }

  signal.m_DoAddDrift = c->m_AddDrift->isChecked();
  // The box holds a percentage and the parameter a fraction, so 6 becomes 0.06. LoadParameters
  // multiplies by 100 again.
  signal.m_Drift = static_cast<float>(c->m_DriftFactor->value()) / 100.0f;
  if (signal.m_DoAddDrift)
  {
    // Unlike the other artifacts in this method, drift does not ask for a k-space simulation.
    misc.m_ArtifactModelString += "_DRIFT";
    AddToResult(result, "Nerosim.Drift", vorn::FloatProperty::New(signal.m_Drift));
  }

  signal.m_AddRinging = c->m_AddGibbsRinging->isChecked();
  signal.m_ZeroRinging = c->m_ZeroRinging->value();
  if (signal.m_AddRinging)
  {
    signal.m_SimulateKspace = true;
    misc.m_ArtifactModelString += "_RINGING";
    AddToResult(result, "Nerosim.Ringing", vorn::BoolProperty::New(true));
  }

  misc.m_DoAddDistortions = c->m_AddDistortions->isChecked();
  const vorn::DataNode::Pointer mapNode = c->m_FrequencyMapBox->GetSelectedNode();
  // Distortions need a frequency map. If the box is ticked but no map is selected, the flag stays
  // set, while the k-space flag, the model string and the result properties are left untouched.
  if (misc.m_DoAddDistortions && mapNode.IsNotNull())
  {
    ItkFloatImgType::Pointer map;
    vorn::CastToItkImage(dynamic_cast<vorn::Image *>(mapNode->GetData()), map);
    // Without a template the geometry of the map replaces what ReadGeometryAndGradients took from
    // the mask or the form. A selected template keeps priority. This works only because the
    // geometry was read before the artifacts.
    if (c->m_TemplateComboBox->GetSelectedNode().IsNull())
      TakeGeometry(signal, map.GetPointer());
    signal.m_SimulateKspace = true;
    // As with the mask, the parameters keep a copy that is independent of the node in the data
    // storage.
    signal.m_FrequencyMap = DeepCopy(map.GetPointer());
    misc.m_ArtifactModelString += "_DISTORTED";
    AddToResult(result, "Nerosim.Distortions", vorn::BoolProperty::New(true));
  }

  misc.m_DoAddEddyCurrents = c->m_AddEddy->isChecked();
  signal.m_EddyStrength = static_cast<float>(c->m_EddyGradientStrength->value());
  if (misc.m_DoAddEddyCurrents)
  {
    signal.m_SimulateKspace = true;
    misc.m_ArtifactModelString += "_EDDY";
    AddToResult(result, "Nerosim.Eddy-strength", vorn::DoubleProperty::New(signal.m_EddyStrength));
  }

  this->ReadMotionVolumes();
}

// Translates the motion settings into one flag per volume, true for a volume that moves. The text
// field accepts the word "random", nothing at all, a list of volumes to move, or a list of negated
// volumes to keep still.
void QvornNerosimView::ReadMotionVolumes()
{
  auto *c = m_Controls.get();
  auto &signal = m_Parameters.m_SignalGen;
  auto &misc = m_Parameters.m_Misc;
  vorn::DataNode *result = misc.m_ResultNode;

  // The flag, the limits and the text are set before the early return, so the form's values are
  // kept when motion is off. The flag list is emptied as well, so no flags from an earlier call
  // remain.
  signal.m_DoAddMotion = false;
  signal.m_RandomMotion = c->m_RandomMotion->isChecked();
  signal.m_Translation[0] = static_cast<float>(c->m_MaxTranslationBoxX->value());
  signal.m_Translation[1] = static_cast<float>(c->m_MaxTranslationBoxY->value());
  signal.m_Translation[2] = static_cast<float>(c->m_MaxTranslationBoxZ->value());
  signal.m_Rotation[0] = static_cast<float>(c->m_MaxRotationBoxX->value());
  signal.m_Rotation[1] = static_cast<float>(c->m_MaxRotationBoxY->value());
  signal.m_Rotation[2] = static_cast<float>(c->m_MaxRotationBoxZ->value());
  misc.m_MotionVolumesBox = c->m_MotionVolumesBox->text().toStdString();
  signal.m_MotionVolumes.clear();
  if (!c->m_AddMotion->isChecked())
    return;

  signal.m_DoAddMotion = true;
  misc.m_ArtifactModelString += "_MOTION";
  AddToResult(result, "Nerosim.Motion.Random", vorn::BoolProperty::New(signal.m_RandomMotion));
  AddToResult(result, "Nerosim.Motion.Translation-x", vorn::DoubleProperty::New(signal.m_Translation[0]));
  AddToResult(result, "Nerosim.Motion.Translation-y", vorn::DoubleProperty::New(signal.m_Translation[1]));
  AddToResult(result, "Nerosim.Motion.Translation-z", vorn::DoubleProperty::New(signal.m_Translation[2]));
  AddToResult(result, "Nerosim.Motion.Rotation-x", vorn::DoubleProperty::New(signal.m_Rotation[0]));
  AddToResult(result, "Nerosim.Motion.Rotation-y", vorn::DoubleProperty::New(signal.m_Rotation[1]));
  AddToResult(result, "Nerosim.Motion.Rotation-z", vorn::DoubleProperty::New(signal.m_Rotation[2]));

  // The count depends on the gradients, which is why ReadGeometryAndGradients must have run before
  // this point.
  const int volumes = static_cast<int>(signal.GetNumVolumes());
  if (misc.m_MotionVolumesBox == "random")
  {
    // Each volume is chosen with even odds. std::rand repeats its sequence on every program start
    // unless std::srand has been called, so the choice is only as random as the seed.
    for (int i = 0; i < volumes; ++i)
      signal.m_MotionVolumes.push_back(std::rand() % 2 != 0);
    return;
  }
  // An empty field moves everything except the first volume: four volumes give false, true, true,
  // true.
  if (misc.m_MotionVolumesBox.empty())
  {
    c->m_MotionVolumesBox->setText(QString());
    signal.m_MotionVolumes.push_back(false);
    for (int i = 1; i < volumes; ++i)
      signal.m_MotionVolumes.push_back(true);
    return;
  }

  std::vector<int> values;
  std::istringstream stream(misc.m_MotionVolumesBox);
  long long value = 0;
  // Numbers are separated by white space, and reading stops at the first text that is not an
  // integer. "1 2 x 3" yields 1 and 2, and "1,2" yields only 1. A number too large for long long
  // ends the loop as well.
  while (stream >> value)
  {
    if (value == INT_MAX)
      continue;
    // Clamping keeps a huge entry out of range. A plain cast would typically wrap 4294967297 to 1
    // and silently select volume 1, whereas the clamped value lies beyond the last volume and is
    // skipped below.
    values.push_back(static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value))));
  }
  if (values.empty())
  {
    // Nothing to read: no volume is selected, as for an inconsistent list.
    ::vorn::PseudoLogStream(::vorn::Error, __FILE__, __LINE__, "UpdateParametersFromGui", VORN_LOG_MODULE_NAME)
      << "QvornNerosimView: Inconsistent list of numbers in m_MotionVolumesBox.";
    return;
  }
  // The extremes decide how the whole list is read. If it mixes negative and positive numbers, as
  // in "-1 2", neither branch below applies, and the flag list stays empty after the error is
  // logged.
  const int minimum = *std::min_element(values.begin(), values.end());
  const int maximum = *std::max_element(values.begin(), values.end());
  // A list with a negative number and no positive one names the volumes that stay still. With five
  // volumes, "-1 -3" gives true, false, true, false, true. A 0 in such a list keeps volume 0
  // still, but a lone 0 has no negative number beside it and goes to the next branch, where it
  // selects volume 0.
  if (minimum < 0 && maximum <= 0)
  {
    signal.m_MotionVolumes.assign(static_cast<size_t>(volumes), true);
    // The sign is changed in long long, because the negation of INT_MIN does not fit into an int.
    // Entries past the last volume are ignored, and repeated ones change nothing.
    for (int v : values)
      if (-static_cast<long long>(v) < volumes)
        signal.m_MotionVolumes[static_cast<size_t>(-static_cast<long long>(v))] = false;
  }
  else if (minimum >= 0)
  {
    // Here the numbers name the volumes that move, counted from 0: "0 2" with four volumes gives
    // true, false, true, false. Numbers past the last volume are ignored.
    signal.m_MotionVolumes.assign(static_cast<size_t>(volumes), false);
    for (int v : values)
      if (v < volumes)
        signal.m_MotionVolumes[static_cast<size_t>(v)] = true;
  }
  else
  {
    ::vorn::PseudoLogStream(::vorn::Error, __FILE__, __LINE__, "UpdateParametersFromGui", VORN_LOG_MODULE_NAME)
      << "QvornNerosimView: Inconsistent list of numbers in m_MotionVolumesBox.";
  }
}

// Builds one signal model for each compartment from the panel its selector points to. Models of
// compartments 1 and 2 go to the fibre list, those of 3 and 4 to the non-fibre list. Each model is
// given the gradients, its compartment number and, if one is selected, a volume fraction map, and
// its settings are recorded on the result node.
void QvornNerosimView::ReadCompartments()
{
  auto *c = m_Controls.get();
  auto &signal = m_Parameters.m_SignalGen;
  auto &misc = m_Parameters.m_Misc;
  vorn::DataNode *result = misc.m_ResultNode;
  const char *descriptions[] = {"Intra-axonal compartment", "Inter-axonal compartment", "Extra-axonal compartment 1",
                                "Extra-axonal compartment 2"};

  // The panels every compartment offers, by selector index; null for "--".
  enum Kind
  {
    None,
    Stick,
    Zeppelin,
    Tensor,
    Prototype,
    Ball,
    Astrosticks,
    Dot
  };
  struct Choice
  {
    Kind kind;
    QWidget *panel;
  };
  // The position in each row is the selector index, so a row has to follow the entries of its box.
  // Compartments 2 and 4 begin with "--", which shifts their models by one: Tensor is 2 in the
  // first row but 3 in the second. LoadParameters has these indexes written out, so a change here
  // must be repeated there.
  const std::vector<std::vector<Choice>> choices{
    {{Stick, c->m_StickWidget1}, {Zeppelin, c->m_ZeppelinWidget1}, {Tensor, c->m_TensorWidget1},
     {Prototype, c->m_PrototypeWidget1}},
    {{None, nullptr}, {Stick, c->m_StickWidget2}, {Zeppelin, c->m_ZeppelinWidget2}, {Tensor, c->m_TensorWidget2}},
    {{Ball, c->m_BallWidget1}, {Astrosticks, c->m_AstrosticksWidget1}, {Dot, c->m_DotWidget1},
     {Prototype, c->m_PrototypeWidget3}},
    {{None, nullptr}, {Ball, c->m_BallWidget2}, {Astrosticks, c->m_AstrosticksWidget2}, {Dot, c->m_DotWidget2},
     {Prototype, c->m_PrototypeWidget4}}};
  QComboBox *selectors[] = {c->m_Compartment1Box, c->m_Compartment2Box, c->m_Compartment3Box, c->m_Compartment4Box};
  QvornDataStorageComboBoxWithSelectNone *fractions[] = {c->m_Comp1VolumeFraction, c->m_Comp2VolumeFraction,
                                                         c->m_Comp3VolumeFraction, c->m_Comp4VolumeFraction};

  for (int k = 1; k <= 4; ++k)
  {
    auto &list = k <= 2 ? m_Parameters.m_FiberModelList : m_Parameters.m_NonFiberModelList;
    const int index = selectors[k - 1]->currentIndex();
    const std::string prefix = "Nerosim.Compartment" + std::to_string(k) + ".";
    // Tells the volume fraction step at the end of the loop whether this pass added a model. The
    // list alone cannot show it, since it may hold the model of the previous compartment.
    bool created = false;
    // currentIndex is -1 when a box has no selection. The bounds are checked before the table is
    // accessed, and "--" adds no model.
    if (index >= 0 && index < static_cast<int>(choices[k - 1].size()) && choices[k - 1][index].kind != None)
    {
      const Choice choice = choices[k - 1][index];
      std::shared_ptr<Model> model;
      std::string name;
      // Works for panels whose generated form derives from the common relaxation rows. Relaxation
      // turns a negative box value into 0, so the -1 of the dot panel is stored as a T1 of 0.
      auto relaxation = [](Model &m, const Ui::QvornRelaxationRows &rows) {
        m.m_T2 = Relaxation(rows.m_T2box);
        m.m_T1 = Relaxation(rows.m_T1box);
      };
      // Zeppelin and tensor: a diagonal kernel with the panel's diffusivities.
      auto diagonalTensor = [](double d1, double d2, double d3) {
        auto tensor = std::make_shared<vorn::TensorModel<double>>();
        // Only the diagonal is assigned below, so the remaining elements have to be zeroed first.
        tensor->m_KernelTensor.fill(0);
        tensor->m_KernelTensor(0, 0) = d1;
        tensor->m_KernelTensor(1, 1) = d2;
        tensor->m_KernelTensor(2, 2) = d3;
        return tensor;
      };
      switch (choice.kind)
      {
        case Stick:
        {
          // The panel is cast without a check at run time. This is valid only because the table
          // pairs each kind with a widget of the matching class; a wrong pair there would compile
          // and be undefined behaviour here. The same holds for the other cases.
          auto *panel = static_cast<QvornStickModelParametersWidget *>(choice.panel)->m_Controls;
          auto stick = std::make_shared<vorn::StickModel<double>>();
          stick->m_Diffusivity = panel->m_D1box->value();
          relaxation(*stick, *panel);
          model = stick;
          name = "Stick";
          break;
        }
        case Ball:
        {
          auto *panel = static_cast<QvornBallModelParametersWidget *>(choice.panel)->m_Controls;
          auto ball = std::make_shared<vorn::BallModel<double>>();
          ball->m_Diffusivity = panel->m_D1box->value();
          relaxation(*ball, *panel);
          model = ball;
          name = "Ball";
          break;
        }
        case Astrosticks:
        {
          auto *panel = static_cast<QvornAstrosticksModelParametersWidget *>(choice.panel)->m_Controls;
          auto sticks = std::make_shared<vorn::AstroStickModel<double>>();
          sticks->m_Diffusivity = panel->m_D1box->value();
          sticks->m_T2 = Relaxation(panel->m_T2box);
          sticks->m_T1 = Relaxation(panel->m_T1box);
          sticks->m_RandomizeSticks = panel->m_RandomCheck->isChecked();
          model = sticks;
          name = "Astrosticks";
          break;
        }
        case Zeppelin:
        {
          auto *panel = static_cast<QvornZeppelinModelParametersWidget *>(choice.panel)->m_Controls;
          // D2 is passed twice, which makes the kernel symmetric around its first axis: D1 = 3 and
          // D2 = 1 give the diagonal 3, 1, 1.
          auto tensor = diagonalTensor(panel->m_D1box->value(), panel->m_D2box->value(), panel->m_D2box->value());
          relaxation(*tensor, *panel);
          model = tensor;
          name = "Zeppelin";
          break;
        }
        case Tensor:
        {
          auto *panel = static_cast<QvornTensorModelParametersWidget *>(choice.panel)->m_Controls;
          auto tensor = diagonalTensor(panel->m_D1box->value(), panel->m_D2box->value(), panel->m_D3box->value());
          relaxation(*tensor, *panel);
          model = tensor;
          name = "Tensor";
          break;
        }
        case Dot:
        {
          auto *panel = static_cast<QvornDotModelParametersWidget *>(choice.panel)->m_Controls;
          auto dot = std::make_shared<vorn::DotModel<double>>();
          relaxation(*dot, *panel);
          model = dot;
          name = "Dot";
          break;
        }
        case Prototype:
        {
          auto *panel = static_cast<QvornPrototypeSignalParametersWidget *>(choice.panel)->m_Controls;
          auto prototype = std::make_shared<RawSh>();
          // Only the limits for sampling are set here. The model holds no signals yet, so
          // UnsampledPrototypeModels will report it until SampleKernels has filled it.
          prototype->m_MaxNumKernels = static_cast<unsigned int>(panel->m_NumSamplesBox->value());
          prototype->m_FaRange = {panel->m_MinFaBox->value(), panel->m_MaxFaBox->value()};
          prototype->m_AdcRange = {panel->m_MinAdcBox->value(), panel->m_MaxAdcBox->value()};
          model = prototype;
          name = "Prototype";
          // This turns relaxation off for the whole parameter set, not just for this compartment,
          // and overrides the box in the form.
          signal.m_DoSimulateRelaxation = false;
          break;
        }
        // The condition around this block already excludes None. Every other case assigns a model,
        // which the dereference right after the switch depends on, so a new kind must do so too.
        case None:
          break;
      }
      // Dot and prototype models keep the b-value they were constructed with; the other kinds get
      // the one of the acquisition. The value is remembered before the assignment and put back
      // afterwards.
      const double bvalue = model->m_BValue;
      model->m_GradientList = signal.GetGradientDirections();
      model->m_BValue = signal.GetBvalue();
      if (choice.kind == Dot || choice.kind == Prototype)
        model->m_BValue = bvalue;
      // LoadParameters uses this number, not the position in the list, to find the selector and
      // panel a model belongs to.
      model->m_CompartmentId = static_cast<unsigned int>(k);
      list.push_back(model);
      created = true;

      // The names are joined without a separator: a stick in compartment 1 and a ball in
      // compartment 3 append "StickBall".
      misc.m_SignalModelString += name;
      AddToResult(result, prefix + "Description", vorn::StringProperty::New(descriptions[k - 1]));
      AddToResult(result, prefix + "Model", vorn::StringProperty::New(name));
      // Records the settings under the prefix of the compartment. The values are read back from
      // the model rather than from the panel, so the result shows what the model holds. A
      // prototype falls to the default case and leaves only its description and model name.
      switch (choice.kind)
      {
        case Stick:
        case Ball:
        case Astrosticks:
        {
          const double d = choice.kind == Stick ? static_cast<vorn::StickModel<double> *>(model.get())->m_Diffusivity
                           : choice.kind == Ball ? static_cast<vorn::BallModel<double> *>(model.get())->m_Diffusivity
                                                 : static_cast<vorn::AstroStickModel<double> *>(model.get())->m_Diffusivity;
          AddToResult(result, prefix + "D", vorn::DoubleProperty::New(d));
          AddToResult(result, prefix + "T2", vorn::DoubleProperty::New(model->m_T2));
          if (choice.kind == Astrosticks)
            AddToResult(result, prefix + "RandomSticks",
                        vorn::BoolProperty::New(
                          static_cast<vorn::AstroStickModel<double> *>(model.get())->m_RandomizeSticks));
          break;
        }
        case Zeppelin:
        case Tensor:
        {
          const auto &tensor = static_cast<vorn::TensorModel<double> *>(model.get())->m_KernelTensor;
          AddToResult(result, prefix + "D1", vorn::DoubleProperty::New(tensor(0, 0)));
          AddToResult(result, prefix + "D2", vorn::DoubleProperty::New(tensor(1, 1)));
          // A zeppelin has no entry for D3, because its third diffusivity equals D2.
          if (choice.kind == Tensor)
            AddToResult(result, prefix + "D3", vorn::DoubleProperty::New(tensor(2, 2)));
          AddToResult(result, prefix + "T2", vorn::DoubleProperty::New(model->m_T2));
          break;
        }
        case Dot:
          AddToResult(result, prefix + "T2", vorn::DoubleProperty::New(model->m_T2));
          break;
        default:
          break;
      }
    }

    const vorn::DataNode::Pointer fractionNode = fractions[k - 1]->GetSelectedNode();
    const bool secondOfPair = k == 2 || k == 4;
    // The map is attached to the last model in the list, so that model must be the one made in
    // this pass. If compartment 2 is set to "--" but still has a map selected, the last entry
    // belongs to compartment 1 and would get the wrong map. For compartments 2 and 4 the first of
    // the pair must exist as well.
    if (fractionNode.IsNotNull() && created && (!secondOfPair || list.size() == 2))
    {
      ItkDoubleImgType::Pointer map;
      vorn::CastToItkImage(dynamic_cast<vorn::Image *>(fractionNode->GetData()), map);
      list.back()->m_VolumeFractionImage = map;
    }
  }
}

// --- parameter files -------------------------------------------------------

void QvornNerosimView::SaveParameters()
{
  const QString name = QvornDialogs::GetSaveFileName(nullptr, tr("Save Parameters"), m_ParameterFile,
                                                     tr("Nerosim Parameters (*.nsx)"));
  QvornSlotGuard::Run("SaveParameters", "Parameter file not saved", [this, name]() { this->SaveParametersToFile(name); });
}

// Rebuilds the parameters from the form and then writes them, so a saved file reflects the form
// and not an earlier load. The rebuild creates new prototype models without signals, which is why
// sampling is offered here on each save that includes one.
void QvornNerosimView::SaveParametersToFile(const QString &fileName)
{
  this->UpdateParametersFromGui();
  std::cout << "b-values: ";
  for (int b : m_Parameters.m_SignalGen.GetBvalues())
    std::cout << b << " ";
  std::cout << std::endl;

  // These three variables live outside the loop so that the user is asked once and the answer and
  // the image serve all prototype models. With the answer No, the loop has no effect and the file
  // is written without sampled signals.
  bool ask = true;
  bool sample = false;
  vorn::Image::Pointer dwi;
  for (RawSh *prototype : UnsampledPrototypeModels(m_Parameters))
  {
    if (ask)
    {
      ask = false;
      sample = QvornDialogs::Question(
                 "Prototype signal sampling",
                 "Do you want to sample prototype signals from the selected diffusion-weighted imag and save them?",
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
      if (sample)
      {
        const vorn::DataNode::Pointer node = m_Controls->m_TemplateComboBox->GetSelectedNode();
        // The template selector may be empty or hold an image without diffusion weighting. In that
        // case nothing is written and m_ParameterFile keeps its old value.
        if (!Helper::IsDiffusionWeightedImage(node.GetPointer()))
        {
          QvornDialogs::Information("Parameter file not saved",
                                    "No diffusion-weighted image selected to sample signal from.");
          return;
        }
        dwi = dynamic_cast<vorn::Image *>(node->GetData());
      }
    }
    if (sample && dwi.IsNotNull())
    {
      // Declared inside the loop, so each prototype starts with empty image pointers. The images
      // SampleKernels may place in them are not used further here; the method needs only its
      // return value and the signals stored in the model.
      RawSh::TensorImageType::Pointer tensors;
      RawSh::ShCoefficientImageType::Pointer coefficients;
      RawSh::ItkDoubleImgType::Pointer adc;
      if (!prototype->SampleKernels(dwi, m_Parameters.m_SignalGen.m_MaskImage, tensors, coefficients, adc))
      {
        QvornDialogs::Information("Parameter file not saved", "No valid prototype signals could be sampled.");
        return;
      }
    }
  }
  m_Parameters.SaveParameters(fileName.toStdString());
  // Set last, so a save that ends early or throws does not change the name offered by the next
  // dialog.
  m_ParameterFile = fileName;
}

// Reads a file into m_Parameters and then copies the values into the form. Images from the file
// become new nodes in the data storage and are selected in their boxes, so that a later
// UpdateParametersFromGui, which reads only the form, finds them again.
void QvornNerosimView::LoadParameters()
{
  const QString name = QvornDialogs::GetOpenFileName(
    nullptr, tr("Load Parameters"),
    QString::fromStdString(itksys::SystemTools::GetFilenamePath(m_ParameterFile.toStdString())),
    tr("Nerosim Parameters (*.nsx)"));
  if (name.isEmpty())
    return;
  // Remembered before the file is read, so even after a failed load the next dialog opens in the
  // same folder.
  m_ParameterFile = name;
  // A file that cannot be read leaves the form and the storage as they were.
  if (!QvornSlotGuard::Run("LoadParameters", "Parameter file not loaded",
                           [this, name]() { m_Parameters.LoadParameters(name.toStdString(), false); }))
    return;
  auto *c = m_Controls.get();
  const auto &signal = m_Parameters.m_SignalGen;
  const auto &misc = m_Parameters.m_Misc;
  // Missing entries do not stop the load: the user is told their names, and the form is filled
  // with the defaults.
  if (!m_Parameters.m_MissingTags.empty())
    QvornDialogs::Information("Warning!",
                              "Parameter file might be corrupted. The following parameters could not be read: " +
                                QString::fromStdString(m_Parameters.m_MissingTags) +
                                "\nDefault values have been assigned to the missing parameters.");

  // Casting to int drops fractions, so an echo time of 98.5 appears as 98. Qt also limits a value
  // to the range of its spin box. The form can therefore differ slightly from the file, and the
  // next read of the form takes over what the boxes show.
  c->m_SizeX->setValue(static_cast<int>(signal.m_ImageRegion.GetSize(0)));
  c->m_SizeY->setValue(static_cast<int>(signal.m_ImageRegion.GetSize(1)));
  c->m_SizeZ->setValue(static_cast<int>(signal.m_ImageRegion.GetSize(2)));
  c->m_SpacingX->setValue(signal.m_ImageSpacing[0]);
  c->m_SpacingY->setValue(signal.m_ImageSpacing[1]);
  c->m_SpacingZ->setValue(signal.m_ImageSpacing[2]);
  c->m_NumGradientsBox->setValue(static_cast<int>(signal.GetNumWeightedVolumes()));
  c->m_BvalueBox->setValue(static_cast<int>(signal.GetBvalue()));
  c->m_SignalScaleBox->setValue(static_cast<int>(signal.m_SignalScale));
  c->m_TEbox->setValue(static_cast<int>(signal.m_tEcho));
  c->m_LineReadoutTimeBox->setValue(signal.m_tLine);
  c->m_T2starBox->setValue(static_cast<int>(signal.m_tInhom));
  c->m_EtlBox->setValue(static_cast<int>(signal.m_EchoTrainLength));
  c->m_FiberRadius->setValue(signal.m_AxonRadius);
  c->m_RelaxationBox->setChecked(signal.m_DoSimulateRelaxation);
  c->m_EnforcePureFiberVoxelsBox->setChecked(signal.m_DoDisablePartialVolume);
  c->m_ReversePhaseBox->setChecked(signal.m_ReversePhase);
  c->m_PartialFourier->setValue(signal.m_PartialFourier);
  c->m_TRbox->setValue(static_cast<int>(signal.m_tRep));
  c->m_TIbox->setValue(static_cast<int>(signal.m_tInv));
  c->m_NumCoilsBox->setValue(static_cast<int>(signal.m_NumberOfCoils));
  c->m_CoilSensBox->setCurrentIndex(static_cast<int>(signal.m_CoilSensitivityProfile));
  c->m_AcquisitionTypeBox->setCurrentIndex(static_cast<int>(signal.m_AcquisitionType));

  // Either file name is enough to tick the box. A name that is missing is shown as "-", the same
  // placeholder the output path uses.
  if (!misc.m_BvalsFile.empty())
  {
    c->m_UseBvalsBvecsBox->setChecked(true);
    c->m_LoadBvalsEdit->setText(QString::fromStdString(misc.m_BvalsFile));
  }
  else
    c->m_LoadBvalsEdit->setText("-");
  if (!misc.m_BvecsFile.empty())
  {
    c->m_UseBvalsBvecsBox->setChecked(true);
    c->m_LoadBvecsEdit->setText(QString::fromStdString(misc.m_BvecsFile));
  }
  else
    c->m_LoadBvecsEdit->setText("-");

  c->m_AddNoise->setChecked(misc.m_DoAddNoise);
  // Index 1 is the Rician entry, as in UpdateParametersFromGui. Without a noise model the level
  // comes from the signal parameters, which is where complex Gaussian noise keeps its variance.
  if (m_Parameters.m_NoiseModel)
  {
    if (dynamic_cast<vorn::RicianNoiseModel<double> *>(m_Parameters.m_NoiseModel.get()))
      c->m_NoiseDistributionBox->setCurrentIndex(1);
    else
      VORN_WARN << "The form offers no distribution of the loaded noise model; the distribution box is kept.";
    c->m_NoiseLevel->setValue(m_Parameters.m_NoiseModel->GetNoiseVariance());
  }
  else
    c->m_NoiseLevel->setValue(signal.m_NoiseVariance);

  c->m_VolumeFractionsBox->setChecked(misc.m_OutputVolumeFractions);
  c->m_AdvancedOptionsBox_2->setChecked(misc.m_ShowAdvancedSignalOptions);
  c->m_AddGhosts->setChecked(misc.m_DoAddGhosts);
  c->m_AddAliasing->setChecked(misc.m_DoAddAliasing);
  c->m_AddDistortions->setChecked(misc.m_DoAddDistortions);
  c->m_AddSpikes->setChecked(misc.m_DoAddSpikes);
  c->m_AddEddy->setChecked(misc.m_DoAddEddyCurrents);
  c->m_AddDrift->setChecked(signal.m_DoAddDrift);
  c->m_kOffsetBox->setValue(signal.m_KspaceLineOffset);
  // The inverse of the conversion in ReadArtifacts: a factor of 0.6 is shown as 40 percent. The
  // drift below is turned back into a percentage in the same manner.
  c->m_WrapBox->setValue((1.0f - signal.m_AliasingFactor) * 100.0f);
  c->m_DriftFactor->setValue(100.0f * signal.m_Drift);
  c->m_SpikeNumBox->setValue(static_cast<int>(signal.m_SpikesNum));
  c->m_SpikeScaleBox->setValue(signal.m_SpikesScale);
  c->m_EddyGradientStrength->setValue(signal.m_EddyStrength);
  c->m_AddGibbsRinging->setChecked(signal.m_AddRinging);
  c->m_ZeroRinging->setValue(signal.m_ZeroRinging);
  c->m_AddMotion->setChecked(signal.m_DoAddMotion);
  c->m_RandomMotion->setChecked(signal.m_RandomMotion);
  c->m_MotionVolumesBox->setText(QString::fromStdString(misc.m_MotionVolumesBox));
  c->m_MaxTranslationBoxX->setValue(signal.m_Translation[0]);
  c->m_MaxTranslationBoxY->setValue(signal.m_Translation[1]);
  c->m_MaxTranslationBoxZ->setValue(signal.m_Translation[2]);
  c->m_MaxRotationBoxX->setValue(signal.m_Rotation[0]);
  c->m_MaxRotationBoxY->setValue(signal.m_Rotation[1]);
  c->m_MaxRotationBoxZ->setValue(signal.m_Rotation[2]);

  // The file may not contain every compartment, so all selectors return to their first entry
  // before the models are applied. For compartments 2 and 4 that entry is "--", so a selection
  // made before the load does not survive there.
  c->m_Compartment1Box->setCurrentIndex(0);
  c->m_Compartment2Box->setCurrentIndex(0);
  c->m_Compartment3Box->setCurrentIndex(0);
  c->m_Compartment4Box->setCurrentIndex(0);

  const vorn::DataStorage::Pointer storage = this->GetDataStorage();
  QvornDataStorageComboBoxWithSelectNone *fractions[] = {c->m_Comp1VolumeFraction, c->m_Comp2VolumeFraction,
                                                         c->m_Comp3VolumeFraction, c->m_Comp4VolumeFraction};
  // Both lists are joined under the common base type so that one loop can handle them. Their order
  // does not matter, since each model carries its compartment number.
  std::vector<std::shared_ptr<Model>> models(m_Parameters.m_FiberModelList.begin(),
                                             m_Parameters.m_FiberModelList.end());
  models.insert(models.end(), m_Parameters.m_NonFiberModelList.begin(), m_Parameters.m_NonFiberModelList.end());
  auto setRelaxation = [](Ui::QvornRelaxationRows &rows, const Model &model) {
    rows.m_T2box->setValue(static_cast<int>(model.m_T2));
    rows.m_T1box->setValue(static_cast<int>(model.m_T1));
  };
  auto setPrototype = [](QvornPrototypeSignalParametersWidget *widget, const RawSh &model) {
    widget->m_Controls->m_NumSamplesBox->setValue(static_cast<int>(model.m_MaxNumKernels));
    widget->m_Controls->m_MinFaBox->setValue(model.m_FaRange.first);
    widget->m_Controls->m_MaxFaBox->setValue(model.m_FaRange.second);
    widget->m_Controls->m_MinAdcBox->setValue(model.m_AdcRange.first);
    widget->m_Controls->m_MaxAdcBox->setValue(model.m_AdcRange.second);
  };
  for (const auto &model : models)
  {
    const int id = static_cast<int>(model->m_CompartmentId);
    if (model->m_VolumeFractionImage.IsNotNull())
    {
      // The node gets a copy of the map, so editing it in the application does not alter the
      // voxels held by the parameters.
      auto node = NewNode(CopyToVornImage(model->m_VolumeFractionImage.GetPointer()),
                          "Compartment volume " + std::to_string(id));
      storage->Add(node);
      // The number comes from the file, and the array has four entries. A map with any other
      // number still becomes a node but is not selected anywhere.
      if (id >= 1 && id <= 4)
        fractions[id - 1]->SetSelectedNode(node);
    }
    // The class of the model decides which kind of panel is filled, and the compartment number
    // decides which copy of it. A model whose class a compartment does not offer matches no branch
    // and leaves the selector at its first entry.
    auto *stick = dynamic_cast<vorn::StickModel<double> *>(model.get());
    auto *tensor = dynamic_cast<vorn::TensorModel<double> *>(model.get());
    auto *prototype = dynamic_cast<RawSh *>(model.get());
    auto *ball = dynamic_cast<vorn::BallModel<double> *>(model.get());
    auto *sticks = dynamic_cast<vorn::AstroStickModel<double> *>(model.get());
    auto *dot = dynamic_cast<vorn::DotModel<double> *>(model.get());
    if (id == 1 || id == 2)
    {
      if (stick)
      {
        auto *panel = (id == 1 ? c->m_StickWidget1 : c->m_StickWidget2)->m_Controls;
        setRelaxation(*panel, *model);
        panel->m_D1box->setValue(stick->m_Diffusivity);
        (id == 1 ? c->m_Compartment1Box : c->m_Compartment2Box)->setCurrentIndex(id == 1 ? 0 : 1);
      }
      else if (tensor)
      {
        // A zeppelin is stored as a tensor model too, so it is shown in the tensor panel after
        // loading, with D2 and D3 equal. The kernel is the same, only the chosen entry differs.
        // The selector index is 2 or 3 because compartment 2 has "--" in front.
        auto *panel = (id == 1 ? c->m_TensorWidget1 : c->m_TensorWidget2)->m_Controls;
        setRelaxation(*panel, *model);
        panel->m_D1box->setValue(tensor->m_KernelTensor(0, 0));
        panel->m_D2box->setValue(tensor->m_KernelTensor(1, 1));
        panel->m_D3box->setValue(tensor->m_KernelTensor(2, 2));
        (id == 1 ? c->m_Compartment1Box : c->m_Compartment2Box)->setCurrentIndex(id == 1 ? 2 : 3);
      }
      else if (prototype && id == 1)
      {
        // Only compartment 1 offers a prototype among the fibre compartments, so the branch has no
        // counterpart for compartment 2.
        setPrototype(c->m_PrototypeWidget1, *prototype);
        c->m_Compartment1Box->setCurrentIndex(3);
      }
    }
    else if (id == 3 || id == 4)
    {
      // Makes up for the "--" at the top of the box of compartment 4: a dot has index 2 in
      // compartment 3 and 2 + 1 = 3 in compartment 4.
      const int shift = id == 3 ? 0 : 1;
      QComboBox *selector = id == 3 ? c->m_Compartment3Box : c->m_Compartment4Box;
      if (ball)
      {
        auto *panel = (id == 3 ? c->m_BallWidget1 : c->m_BallWidget2)->m_Controls;
        setRelaxation(*panel, *model);
        panel->m_D1box->setValue(ball->m_Diffusivity);
        selector->setCurrentIndex(0 + shift);
      }
      else if (sticks)
      {
        auto *panel = (id == 3 ? c->m_AstrosticksWidget1 : c->m_AstrosticksWidget2)->m_Controls;
        panel->m_T2box->setValue(static_cast<int>(model->m_T2));
        panel->m_T1box->setValue(static_cast<int>(model->m_T1));
        panel->m_D1box->setValue(sticks->m_Diffusivity);
        panel->m_RandomCheck->setChecked(sticks->m_RandomizeSticks);
        selector->setCurrentIndex(1 + shift);
      }
      else if (dot)
      {
        setRelaxation(*(id == 3 ? c->m_DotWidget1 : c->m_DotWidget2)->m_Controls, *model);
        selector->setCurrentIndex(2 + shift);
      }
      else if (prototype)
      {
        setPrototype(id == 3 ? c->m_PrototypeWidget3 : c->m_PrototypeWidget4, *prototype);
        selector->setCurrentIndex(3 + shift);
      }
    }
  }

  if (signal.m_MaskImage.IsNotNull())
  {
    // The mask is copied into a node like the volume maps. Selecting it in the box matters,
    // because the next read of the form takes the mask from the selected node and not from the
    // loaded parameters.
    auto node = NewNode(CopyToVornImage(signal.m_MaskImage.GetPointer()), "Tissue mask");
    node->SetProperty("binary", vorn::BoolProperty::New(true)); // so that the mask selector offers it
    storage->Add(node);
    c->m_MaskComboBox->SetSelectedNode(node);
  }
  if (signal.m_FrequencyMap.IsNotNull())
  {
    auto node = NewNode(CopyToVornImage(signal.m_FrequencyMap.GetPointer()), "Frequency map");
    storage->Add(node);
    // Without this selection ReadArtifacts would find no map and leave the distortions out, even
    // with their box ticked.
    c->m_FrequencyMapBox->SetSelectedNode(node);
  }
}
