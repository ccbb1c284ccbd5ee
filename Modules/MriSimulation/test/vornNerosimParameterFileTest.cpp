/*
 * Saves parameter sets to an XML file with side files for gradients and images, loads them back
 * and compares the two. FullSet builds a set filled with distinctive values, ExpectSameParameters
 * and ExpectSameModels compare two sets, and ExpectedLeaves spells out the element order of the
 * saved file. Many tests save a set, edit the text with a regular expression and load the result,
 * so their patterns depend on the exact text the writer produces. Log messages are captured as
 * well, because a missing key or an unusable motion text is reported there and does not stop the
 * load.
 */
#include "vornNerosimParameters.h"

#include "vornAstroStickModel.h"
#include "vornBallModel.h"
#include "vornChiSquareNoiseModel.h"
#include "vornDotModel.h"
#include "vornException.h"
#include "vornRawShModel.h"
#include "vornRicianNoiseModel.h"
#include "vornSimulationTestFixtures.h"
#include "vornStickModel.h"
#include "vornTensorModel.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestDecimalCommaLocale.h"
#include "vornTestTemporaryDirectory.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>
#include <itkImageFileWriter.h>
#include <tinyxml2.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <regex>
#include <sstream>

#include <sys/stat.h>

using vorn::testing::ExpectVectors;
using vorn::testing::V3;
using vorn::testing::Vec3;
namespace fs = std::filesystem;

namespace
{
  // Gives null when the model is of another kind, so the comparisons below use it both as a test
  // and as access. The pointer is borrowed: the list's shared pointer keeps the model alive.
  template <class T>
  T *As(const vorn::NerosimParameters::ModelPointer &m)
  {
    return dynamic_cast<T *>(m.get());
  }

  // A file that cannot be opened gives an empty string, not an error. The compressed mask is read
  // through here too; on POSIX, which the mkfifo call below needs anyway, text mode leaves the
  // bytes as they are.
  std::string ReadText(const std::string &path)
  {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Replaces the whole file. The stream closes on return, so a load that follows sees the complete
  // text.
  void WriteText(const std::string &path, const std::string &text)
  {
    std::ofstream out(path);
    out << text;
  }

  // The geometry is the one FullSet writes into its signal parameters: 4 x 5 x 6 voxels, spacing
  // 1.5, 2.5, 3 and origin 1, -2, 3. Change both together. The direction is left at the identity.
  template <class TImage>
  typename TImage::Pointer SmallImage(typename TImage::PixelType value)
  {
    auto image = TImage::New();
    itk::Size<3> size = {{4, 5, 6}};
    image->SetRegions(itk::ImageRegion<3>(size));
    const double spacing[] = {1.5, 2.5, 3.0};
    const double origin[] = {1, -2, 3};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->Allocate();
    image->FillBuffer(value);
    return image;
  }

  // A set in which every key of the file differs from its default.
  vorn::NerosimParameters FullSet()
  {
    vorn::NerosimParameters p;
    auto &f = p.m_FiberGen;
    f.m_Distribution = vorn::FiberGenerationParameters::DistributionGaussian;
    f.m_Density = 7;
    f.m_Variance = 3.25;
    // 0.1 has no exact binary form, so this value comes back equal only if the file holds enough
    // digits. The round trip test looks for its 17-digit text.
    f.m_Sampling = 0.1;
    f.m_Tension = 0.2;
    f.m_Continuity = -0.3;
    f.m_Bias = 0.4;
    f.m_Rotation = V3(1, 2, 3);
    f.m_Translation = V3(4, 5, 6);
    f.m_Scale = V3(0.5, 1.5, 2);

    auto &s = p.m_SignalGen;
    s.m_ImageRegion.SetSize({{4, 5, 6}}); // the mask's geometry
    s.m_ImageSpacing[0] = 1.5f;
    s.m_ImageSpacing[1] = 2.5f;
    s.m_ImageSpacing[2] = 3.0f;
    s.m_ImageOrigin[0] = 1;
    s.m_ImageOrigin[1] = -2;
    s.m_ImageOrigin[2] = 3;
    s.m_AcquisitionType = vorn::SignalGenerationParameters::SpinEchoFast;
    s.m_CoilSensitivityProfile = vorn::SignalGenerationParameters::CoilLinear;
    s.m_NumberOfCoils = 4;
    s.m_ReversePhase = true;
    s.m_PartialFourier = 0.75f;
    // Not the same key as the variance of the noise model set at the end: this one is saved as
    // image.noisevariance, the other as image.artifacts.noisevariance. Different values would show
    // a mix-up of the two.
    s.m_NoiseVariance = 0.01f;
    s.m_tRep = 3000;
    s.m_tInv = 100;
    s.m_SignalScale = 50;
    s.m_tEcho = 80.5f;
    s.m_tLine = 0.1f;
    s.m_tInhom = 40;
    s.m_EchoTrainLength = 6;
    s.m_SimulateKspace = true;
    s.m_AxonRadius = 1.5;
    s.m_DoSimulateRelaxation = false;
    s.m_DoDisablePartialVolume = true;
    s.m_SpikesNum = 3;
    s.m_SpikesScale = 0.3f;
    s.m_KspaceLineOffset = 0.1f;
    s.m_EddyStrength = 0.01f;
    s.m_EddyTau = 50;
    s.m_AliasingFactor = 0.8f;
    s.m_Drift = 0.1f;
    s.m_DoAddMotion = true;
    s.m_RandomMotion = false;
    s.m_Translation[0] = 1;
    s.m_Translation[1] = 2;
    s.m_Translation[2] = 3;
    s.m_Rotation[0] = 4;
    s.m_Rotation[1] = 5;
    s.m_Rotation[2] = 6;
    s.m_AddRinging = true;
    s.m_ZeroRinging = 10;
    s.m_DoAddDrift = true;
    s.m_FrequencyMap = SmallImage<itk::Image<float, 3>>(12.5f);
    s.m_MaskImage = SmallImage<itk::Image<unsigned char, 3>>(1);

    auto &m = p.m_Misc;
    m.m_DoAddNoise = m.m_DoAddGhosts = m.m_DoAddAliasing = m.m_DoAddSpikes = m.m_DoAddEddyCurrents =
        m.m_DoAddDistortions = true;
    m.m_OutputVolumeFractions = true;
    m.m_ShowAdvancedSignalOptions = true;
    m.m_SignalModelString = "Stick-Ball";
    // The ampersand and angle brackets have to be escaped in XML, so this text checks that
    // escaping is undone on load.
    m.m_ArtifactModelString = "noise & <ghosts>";
    m.m_OutputPath = "/data/out/";
    // Only the text is set here. The flags per volume are worked out from it on load.
    m.m_MotionVolumesBox = "0 2";
    m.m_RealTimeFibers = false;
    m.m_ShowAdvancedFiberOptions = true;
    m.m_ConstantRadius = true;
    m.m_IncludeFiducials = false;

    p.m_SignalGen.m_Bvalue = 2000;
    p.m_FiberModelList.clear();
    p.m_NonFiberModelList.clear();
    auto stick = std::make_shared<vorn::StickModel<double>>();
    stick->m_Diffusivity = 0.0012;
    stick->m_T2 = 90;
    stick->m_T1 = 800;
    // The IDs differ across both lists because an ID becomes part of the name of a volume fraction
    // file, such as _VOLUME3 for the ball below.
    stick->m_CompartmentId = 1;
    auto tensor = std::make_shared<vorn::TensorModel<double>>();
    tensor->SetDiffusivity1(0.0021);
    tensor->SetDiffusivity2(0.0004);
    tensor->SetDiffusivity3(0.0003);
    tensor->m_T2 = 85;
    tensor->m_T1 = 700;
    tensor->m_CompartmentId = 2;
    auto prototype = std::make_shared<vorn::RawShModel<double>>();
    prototype->m_FaRange = {0.6, 0.95};
    prototype->m_AdcRange = {0.0001, 0.002};
    prototype->m_MaxNumKernels = 50;
    prototype->m_CompartmentId = 5;
    vnl_vector<double> c1(6), c2(6);
    for (unsigned int k = 0; k < 6; ++k)
    {
      // Dividing by 3 gives coefficients such as 0.0333... that no short decimal can hold, so a
      // loss of digits in the kernel values would show. Six is also the count of coefficients
      // ExpectedLeaves lists for each kernel.
      c1[k] = 0.1 * (k + 1) / 3.0;
      c2[k] = -0.05 * k + 0.7;
    }
    prototype->AddPrototype(c1, 0.9, vorn::testing::Unit3(1, 2, 3));
    prototype->AddPrototype(c2, 0.8, vorn::testing::Unit3(-1, 0, 1));
    p.m_FiberModelList = {stick, tensor, prototype};
    auto ball = std::make_shared<vorn::BallModel<double>>();
    ball->m_Diffusivity = 0.0025;
    ball->m_T2 = 1500;
    ball->m_T1 = 4000;
    ball->m_CompartmentId = 3;
    // The only compartment with a fraction image, so a round trip covers both a compartment whose
    // image is found and others that have none.
    ball->m_VolumeFractionImage = SmallImage<itk::Image<double, 3>>(0.25);
    auto astro = std::make_shared<vorn::AstroStickModel<double>>();
    astro->m_Diffusivity = 0.0011;
    astro->m_T2 = 95;
    astro->m_T1 = 600;
    astro->m_RandomizeSticks = true;
    astro->m_CompartmentId = 4;
    auto dot = std::make_shared<vorn::DotModel<double>>();
    dot->m_T2 = 60;
    dot->m_T1 = 300;
    dot->m_CompartmentId = 6;
    p.m_NonFiberModelList = {ball, astro, dot};
    // Comes after the model lists are filled: nothing else in this function gives the models
    // gradients, and ExpectSameModels compares their gradient counts and b-values with the loaded
    // ones. The squared length of a direction scales the b-value of 2000, so the fourth volume, of
    // length sqrt(0.5), has 1000.
    p.SetGradienDirections({V3(0, 0, 0), V3(1, 0, 0), V3(0, 0.6, 0.8), V3(0, 0, std::sqrt(0.5)), V3(0, 0, 0)});
    auto noise = std::make_shared<vorn::RicianNoiseModel<double>>();
    noise->SetNoiseVariance(5.5);
    p.m_NoiseModel = noise;
    return p;
  }

  // Joins fiber and non-fiber models into one sequence, so the traced index runs on from the first
  // list into the second. A failed ASSERT leaves only this function; the caller goes on.
  void ExpectSameModels(const vorn::NerosimParameters &a, const vorn::NerosimParameters &b)
  {
    ASSERT_EQ(a.m_FiberModelList.size(), b.m_FiberModelList.size());
    ASSERT_EQ(a.m_NonFiberModelList.size(), b.m_NonFiberModelList.size());
    std::vector<vorn::NerosimParameters::ModelPointer> left = a.m_FiberModelList, right = b.m_FiberModelList;
    left.insert(left.end(), a.m_NonFiberModelList.begin(), a.m_NonFiberModelList.end());
    right.insert(right.end(), b.m_NonFiberModelList.begin(), b.m_NonFiberModelList.end());
    for (std::size_t i = 0; i < left.size(); ++i)
    {
      SCOPED_TRACE(i);
      const auto &x = left[i];
      const auto &y = right[i];
      // Once the exact types agree, the casts of y below cannot give null. It has to stay an
      // ASSERT, because they are dereferenced without a check.
      ASSERT_EQ(typeid(*x), typeid(*y));
      EXPECT_EQ(x->m_CompartmentId, y->m_CompartmentId);
      EXPECT_EQ(x->m_BValue, y->m_BValue);
      ASSERT_EQ(x->m_GradientList.size(), y->m_GradientList.size());
      EXPECT_EQ(x->m_VolumeFractionImage.IsNotNull(), y->m_VolumeFractionImage.IsNotNull());
      // The record of a prototype model has no t2 or t1 element, as ExpectedLeaves shows, so there
      // is nothing from the file to compare for this kind.
      if (!As<vorn::RawShModel<double>>(x))
      {
        EXPECT_EQ(x->m_T2, y->m_T2);
        EXPECT_EQ(x->m_T1, y->m_T1);
      }
      if (auto *s = As<vorn::StickModel<double>>(x))
      {
        EXPECT_EQ(s->m_Diffusivity, As<vorn::StickModel<double>>(y)->m_Diffusivity);
      }
      if (auto *s = As<vorn::BallModel<double>>(x))
      {
        EXPECT_EQ(s->m_Diffusivity, As<vorn::BallModel<double>>(y)->m_Diffusivity);
      }
      if (auto *s = As<vorn::AstroStickModel<double>>(x))
      {
        EXPECT_EQ(s->m_Diffusivity, As<vorn::AstroStickModel<double>>(y)->m_Diffusivity);
        EXPECT_EQ(s->m_RandomizeSticks, As<vorn::AstroStickModel<double>>(y)->m_RandomizeSticks);
      }
      if (auto *t = As<vorn::TensorModel<double>>(x))
      {
        // The file keeps three values for a tensor, d1 to d3, and only the three diagonal entries
        // are compared.
        for (unsigned int k = 0; k < 3; ++k)
          EXPECT_EQ(t->m_KernelTensor(k, k), As<vorn::TensorModel<double>>(y)->m_KernelTensor(k, k));
      }
      if (auto *r = As<vorn::RawShModel<double>>(x))
      {
        auto *q = As<vorn::RawShModel<double>>(y);
        EXPECT_EQ(r->m_FaRange, q->m_FaRange);
        EXPECT_EQ(r->m_AdcRange, q->m_AdcRange);
        EXPECT_EQ(r->m_MaxNumKernels, q->m_MaxNumKernels);
        EXPECT_EQ(r->m_ShOrder, q->m_ShOrder);
        // Checked before the loop because the indices of r are used on q as well.
        ASSERT_EQ(r->GetNumberOfPrototypes(), q->GetNumberOfPrototypes());
        for (unsigned int j = 0; j < r->GetNumberOfPrototypes(); ++j)
        {
          EXPECT_EQ(r->GetCoefficients(j), q->GetCoefficients(j));
          EXPECT_EQ(r->GetB0Signal(j), q->GetB0Signal(j));
          EXPECT_EQ(r->GetPrototypeDirection(j), q->GetPrototypeDirection(j));
        }
      }
    }
  }

  // Every key of the file, but for what the file does not keep exactly.
  void ExpectSameParameters(const vorn::NerosimParameters &a, const vorn::NerosimParameters &b)
  {
    // Floating-point members are compared with EXPECT_EQ on purpose: the file carries enough
    // digits to restore each float and double exactly. Only the image direction and the gradients
    // get a tolerance.
    const auto &f = a.m_FiberGen, &g = b.m_FiberGen;
    EXPECT_EQ(f.m_Distribution, g.m_Distribution);
    EXPECT_EQ(f.m_Density, g.m_Density);
    EXPECT_EQ(f.m_Variance, g.m_Variance);
    EXPECT_EQ(f.m_Sampling, g.m_Sampling);
    EXPECT_EQ(f.m_Tension, g.m_Tension);
    EXPECT_EQ(f.m_Continuity, g.m_Continuity);
    EXPECT_EQ(f.m_Bias, g.m_Bias);
    EXPECT_EQ(f.m_Rotation, g.m_Rotation);
    EXPECT_EQ(f.m_Translation, g.m_Translation);
    EXPECT_EQ(f.m_Scale, g.m_Scale);

    const auto &s = a.m_SignalGen, &t = b.m_SignalGen;
    EXPECT_EQ(s.m_ImageRegion, t.m_ImageRegion);
    EXPECT_EQ(s.m_ImageSpacing, t.m_ImageSpacing);
    EXPECT_EQ(s.m_ImageOrigin, t.m_ImageOrigin);
    // The direction entries pass through single precision on their way, which can shift a value
    // such as 0.8 by about 1e-8, hence the tolerance.
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        EXPECT_NEAR(s.m_ImageDirection(r, c), t.m_ImageDirection(r, c), 1e-7);
    EXPECT_EQ(s.m_AcquisitionType, t.m_AcquisitionType);
    EXPECT_EQ(s.m_CoilSensitivityProfile, t.m_CoilSensitivityProfile);
    EXPECT_EQ(s.m_NumberOfCoils, t.m_NumberOfCoils);
    EXPECT_EQ(s.m_ReversePhase, t.m_ReversePhase);
    EXPECT_EQ(s.m_PartialFourier, t.m_PartialFourier);
    EXPECT_EQ(s.m_NoiseVariance, t.m_NoiseVariance);
    EXPECT_EQ(s.m_tRep, t.m_tRep);
    EXPECT_EQ(s.m_tInv, t.m_tInv);
    EXPECT_EQ(s.m_SignalScale, t.m_SignalScale);
    EXPECT_EQ(s.m_tEcho, t.m_tEcho);
    EXPECT_EQ(s.m_tLine, t.m_tLine);
    EXPECT_EQ(s.m_tInhom, t.m_tInhom);
    EXPECT_EQ(s.m_EchoTrainLength, t.m_EchoTrainLength);
    EXPECT_EQ(s.m_SimulateKspace, t.m_SimulateKspace);
    EXPECT_EQ(s.m_AxonRadius, t.m_AxonRadius);
    EXPECT_EQ(s.m_DoSimulateRelaxation, t.m_DoSimulateRelaxation);
    EXPECT_EQ(s.m_DoDisablePartialVolume, t.m_DoDisablePartialVolume);
    EXPECT_EQ(s.m_SpikesNum, t.m_SpikesNum);
    EXPECT_EQ(s.m_SpikesScale, t.m_SpikesScale);
    EXPECT_EQ(s.m_KspaceLineOffset, t.m_KspaceLineOffset);
    EXPECT_EQ(s.m_EddyStrength, t.m_EddyStrength);
    EXPECT_EQ(s.m_EddyTau, t.m_EddyTau);
    EXPECT_EQ(s.m_AliasingFactor, t.m_AliasingFactor);
    EXPECT_EQ(s.m_Drift, t.m_Drift);
    EXPECT_EQ(s.m_DoAddMotion, t.m_DoAddMotion);
    EXPECT_EQ(s.m_RandomMotion, t.m_RandomMotion);
    EXPECT_EQ(s.m_Translation, t.m_Translation);
    EXPECT_EQ(s.m_Rotation, t.m_Rotation);
    EXPECT_EQ(s.m_AddRinging, t.m_AddRinging);
    EXPECT_EQ(s.m_ZeroRinging, t.m_ZeroRinging);
    EXPECT_EQ(s.m_DoAddDrift, t.m_DoAddDrift);
    EXPECT_EQ(s.m_Bvalue, t.m_Bvalue);
    // An ASSERT, since the loop indexes both direction lists with the count of the first. The
    // directions are rebuilt from b-values and vectors in the side files, so they are compared to
    // within 1e-6.
    ASSERT_EQ(s.GetNumVolumes(), t.GetNumVolumes());
    for (unsigned int i = 0; i < s.GetNumVolumes(); ++i)
      for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(s.m_GradientDirections[i][k], t.m_GradientDirections[i][k], 1e-6);
    // Only the presence of the images is compared here. The round trip test looks at pixel values
    // itself.
    EXPECT_EQ(s.m_FrequencyMap.IsNotNull(), t.m_FrequencyMap.IsNotNull());
    EXPECT_EQ(s.m_MaskImage.IsNotNull(), t.m_MaskImage.IsNotNull());

    const auto &m = a.m_Misc, &n = b.m_Misc;
    EXPECT_EQ(m.m_DoAddNoise, n.m_DoAddNoise);
    EXPECT_EQ(m.m_DoAddGhosts, n.m_DoAddGhosts);
    EXPECT_EQ(m.m_DoAddAliasing, n.m_DoAddAliasing);
    EXPECT_EQ(m.m_DoAddSpikes, n.m_DoAddSpikes);
    EXPECT_EQ(m.m_DoAddEddyCurrents, n.m_DoAddEddyCurrents);
    EXPECT_EQ(m.m_DoAddDistortions, n.m_DoAddDistortions);
    EXPECT_EQ(m.m_OutputVolumeFractions, n.m_OutputVolumeFractions);
    EXPECT_EQ(m.m_ShowAdvancedSignalOptions, n.m_ShowAdvancedSignalOptions);
    EXPECT_EQ(m.m_SignalModelString, n.m_SignalModelString);
    EXPECT_EQ(m.m_ArtifactModelString, n.m_ArtifactModelString);
    EXPECT_EQ(m.m_OutputPath, n.m_OutputPath);
    // The text is compared but not m_MotionVolumes: a set that was never loaded, like FullSet, has
    // only the text, while a loaded one also has the flags made from it.
    EXPECT_EQ(m.m_MotionVolumesBox, n.m_MotionVolumesBox);
    EXPECT_EQ(m.m_RealTimeFibers, n.m_RealTimeFibers);
    EXPECT_EQ(m.m_ShowAdvancedFiberOptions, n.m_ShowAdvancedFiberOptions);
    EXPECT_EQ(m.m_ConstantRadius, n.m_ConstantRadius);
    EXPECT_EQ(m.m_IncludeFiducials, n.m_IncludeFiducials);

    // Both sets must have a noise model or both must lack one; otherwise the lines below would
    // dereference a null pointer.
    ASSERT_EQ(a.m_NoiseModel != nullptr, b.m_NoiseModel != nullptr);
    if (a.m_NoiseModel)
    {
      EXPECT_EQ(typeid(*a.m_NoiseModel), typeid(*b.m_NoiseModel));
      EXPECT_EQ(a.m_NoiseModel->GetNoiseVariance(), b.m_NoiseModel->GetNoiseVariance());
    }
    ExpectSameModels(a, b);
  }

  // The element paths of a file in document order, leaves only.
  void CollectLeaves(const tinyxml2::XMLElement *e, const std::string &prefix, std::vector<std::string> &out)
  {
    // Walks depth first, so the paths come out in the order of the text. The name of the starting
    // element opens each path, for example nerosim.fibers.spline.bias.
    const std::string path = prefix.empty() ? e->Name() : prefix + "." + e->Name();
    if (e->FirstChildElement() == nullptr)
      out.push_back(path);
    for (auto *c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
      CollectLeaves(c, path, out);
  }

  // The same walk over a property tree, whose top node has no name; the root element is its first
  // child, so an empty prefix gives the same paths as above. empty() tells that a node has no
  // children, whatever text it holds. The recursive call on a leaf then adds nothing.
  void CollectLeaves(const boost::property_tree::ptree &tree, const std::string &prefix, std::vector<std::string> &out)
  {
    for (const auto &child : tree)
    {
      const std::string path = prefix.empty() ? child.first : prefix + "." + child.first;
      if (child.second.empty())
        out.push_back(path);
      CollectLeaves(child.second, path, out);
    }
  }

  // Lists the leaves of a saved FullSet in file order, with or without its prototype model. The
  // order is part of the check, so a new key has to go in at the place where the writer puts it.
  std::vector<std::string> ExpectedLeaves(bool withPrototype)
  {
    std::vector<std::string> keys = {"fibers.distribution",
                                     "fibers.variance",
                                     "fibers.density",
                                     "fibers.spline.sampling",
                                     "fibers.spline.tension",
                                     "fibers.spline.continuity",
                                     "fibers.spline.bias"};
    for (const char *group : {"rotation", "translation", "scale"})
      for (const char *axis : {"x", "y", "z"})
        keys.push_back(std::string("fibers.") + group + "." + axis);
    for (const char *key : {"realtime", "showadvanced", "constantradius", "includeFiducials"})
      keys.push_back(std::string("fibers.") + key);
    for (const char *group : {"size", "spacing", "origin"})
      for (const char *axis : {"x", "y", "z"})
        keys.push_back(std::string("image.basic.") + group + "." + axis);
    for (int d = 1; d <= 9; ++d)
      keys.push_back("image.basic.direction.d" + std::to_string(d));
    for (const char *key : {"acquisitiontype",
                            "coilsensitivityprofile",
                            "numberofcoils",
                            "reversephase",
                            "partialfourier",
                            "noisevariance",
                            "trep",
                            "tinv",
                            "signalScale",
                            "tEcho",
                            "tLine",
                            "tInhom",
                            "echoTrainLength",
                            "simulatekspace",
                            "axonRadius",
                            "doSimulateRelaxation",
                            "doDisablePartialVolume"})
      keys.push_back(std::string("image.") + key);
    // noisevariance occurs a second time here, under image.artifacts, where it belongs to the
    // noise model together with noisetype.
    for (const char *key :
         {"spikesnum",  "spikesscale",   "kspaceLineOffset", "eddyStrength",  "eddyTau",         "aliasingfactor",
          "drift",      "doAddMotion",   "randomMotion",     "translation0",  "translation1",    "translation2",
          "rotation0",  "rotation1",     "rotation2",        "motionvolumes", "addringing",      "zeroringing",
          "addnoise",   "addghosts",     "addaliasing",      "addspikes",     "addeddycurrents", "doAddDistortions",
          "doAddDrift", "noisevariance", "noisetype"})
      keys.push_back(std::string("image.artifacts.") + key);
    // The artifacts element was created before these keys: they follow it.
    for (const char *key :
         {"outputvolumefractions", "showadvanced", "signalmodelstring", "artifactmodelstring", "outpath"})
      keys.push_back(std::string("image.") + key);
    // Adds the fields of one compartment under its running number. It appends to keys through a
    // reference, so the calls must follow file order.
    const auto record = [&keys](int i, std::vector<std::string> fields)
    {
      for (const std::string &field : fields)
        keys.push_back("image.compartments.c" + std::to_string(i) + "." + field);
    };
    record(0, {"type", "model", "d", "t2", "t1", "ID"});
    record(1, {"type", "model", "d1", "d2", "d3", "t2", "t1", "ID"});
    std::vector<std::string> prototype = {
        "type", "model", "minFA", "maxFA", "minADC", "maxADC", "maxNumSamples", "numSamples", "numCoeffs"};
    // Matches the two prototypes of six coefficients each in FullSet: each kernel lists its
    // coefficients first, then B0 and the direction. The ID of the compartment comes after the
    // last kernel.
    for (int j = 0; j < 2; ++j)
    {
      for (int k = 0; k < 6; ++k)
        prototype.push_back("kernels." + std::to_string(j) + ".coeffs." + std::to_string(k));
      for (const char *key : {"B0", "dir.x", "dir.y", "dir.z"})
        prototype.push_back("kernels." + std::to_string(j) + "." + key);
    }
    prototype.push_back("ID");
    // Compartments are numbered across both lists without a gap. With the prototype as c2 the ball
    // is c3; without it the ball moves up to c2.
    int next = 2;
    if (withPrototype)
      record(next++, prototype);
    record(next++, {"type", "model", "d", "t2", "t1", "ID"});
    record(next++, {"type", "model", "d", "t2", "t1", "randomize", "ID"});
    record(next++, {"type", "model", "t2", "t1", "ID"});
    for (std::string &key : keys)
      key = "nerosim." + key;
    return keys;
  }

  // Copies the texts only. Tests that care about the level go through the records themselves.
  std::vector<std::string> MessagesOf(const vorn::testing::CapturingLogBackend &log)
  {
    std::vector<std::string> messages;
    for (const auto &record : log.Records())
      messages.push_back(record.message);
    return messages;
  }

  // Compares whole messages, so a text that is only part of a message is not found.
  bool Contains(const std::vector<std::string> &messages, const std::string &text)
  {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }
} // namespace

TEST(NerosimParameterFile, EveryKeySurvivesARoundTrip)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string name = dir.File("full.nsx");
  // Both noise models go through the same round trip, told apart by type and variance. The second
  // pass overwrites the files of the first, and the checks of the file text after the loop read
  // what the second pass left.
  for (const bool chiSquare : {false, true})
  {
    SCOPED_TRACE(chiSquare);
    vorn::NerosimParameters saved = FullSet();
    if (chiSquare)
    {
      saved.m_NoiseModel = std::make_shared<vorn::ChiSquareNoiseModel<double>>();
      saved.m_NoiseModel->SetNoiseVariance(0.75);
    }
    vorn::testing::CapturingLogBackend log;
    saved.SaveParameters(name);
    EXPECT_TRUE(Contains(MessagesOf(log), "Volume fraction image for compartment 3 saved."));
    // Side files add their ending to the full name, extension included: full.nsx.bvals. The only
    // volume file checked is that of compartment 3, the ball.
    for (const char *side : {".bvals", ".bvecs", "_FMAP.nii.gz", "_MASK.nii.gz", "_VOLUME3.nii.gz"})
      EXPECT_TRUE(fs::exists(name + side)) << side;

    // Drops the messages of the save, so that those checked below come from the load.
    log.Clear();
    vorn::NerosimParameters loaded;
    loaded.LoadParameters(name, true);
    EXPECT_EQ(loaded.m_MissingTags, "");
    ExpectSameParameters(saved, loaded);
    EXPECT_EQ(loaded.m_Misc.m_BvalsFile, name + ".bvals");
    EXPECT_EQ(loaded.m_Misc.m_BvecsFile, name + ".bvecs");
    // The text "0 2" over the five volumes of FullSet marks volumes 0 and 2.
    EXPECT_EQ(loaded.m_SignalGen.m_MotionVolumes, (std::vector<bool>{true, false, true, false, false}));
    const std::vector<std::string> messages = MessagesOf(log);
    for (const char *text : {"Frequency map loaded.",
                             "Mask image loaded.",
                             "Volume fraction image loaded for compartment 3",
                             "No volume fraction image found for compartment 1"})
      EXPECT_TRUE(Contains(messages, text)) << text;
    // ExpectSameParameters only checks that the images are there; these two pixels show that their
    // content came back too.
    EXPECT_EQ(loaded.m_NonFiberModelList[0]->m_VolumeFractionImage->GetPixel({{1, 1, 1}}), 0.25);
    EXPECT_EQ(loaded.m_SignalGen.m_FrequencyMap->GetPixel({{1, 1, 1}}), 12.5f);
  }

  // The saved element order. The prototype's numbered elements ("0", "1")
  // are no XML names for strict parsers: the whole file is walked with the
  // file's own reader, the file without the prototype with tinyxml2 as well.
  std::vector<std::string> leaves;
  boost::property_tree::ptree tree;
  boost::property_tree::read_xml(name, tree);
  CollectLeaves(tree, "", leaves);
  EXPECT_EQ(leaves, ExpectedLeaves(true));

  // The prototype is the last fiber model in FullSet, so pop_back removes just that one and leaves
  // the stick and the tensor.
  vorn::NerosimParameters withoutPrototype = FullSet();
  withoutPrototype.m_FiberModelList.pop_back();
  const std::string plain = dir.File("plain.nsx");
  withoutPrototype.SaveParameters(plain);
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.LoadFile(plain.c_str()), tinyxml2::XML_SUCCESS);
  leaves.clear();
  CollectLeaves(doc.RootElement(), "", leaves);
  EXPECT_EQ(leaves, ExpectedLeaves(false));
  const std::string text = ReadText(name);
  // rfind with position 0 can match only at the start of the text, so this checks that the file
  // begins with the declaration.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
  EXPECT_NE(text.find("\n  <fibers>"), std::string::npos);
  EXPECT_NE(text.find("<spacing>\n"), std::string::npos);
  EXPECT_NE(text.find("<variance>3.25</variance>"), std::string::npos);
  // A double is written with up to 17 significant digits and a float with up to 9, enough to read
  // back the same value. 0.1 therefore appears as 0.10000000000000001 or 0.100000001, while 3.25,
  // which is exact in binary, stays short.
  EXPECT_NE(text.find("<sampling>0.10000000000000001</sampling>"), std::string::npos);
  EXPECT_NE(text.find("<tLine>0.100000001</tLine>"), std::string::npos);
  EXPECT_NE(text.find("<reversephase>true</reversephase>"), std::string::npos);
}

TEST(NerosimParameterFile, UnknownDistributionAndWhatTheFileDoesNotKeep)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string name = dir.File("p.nsx");
  vorn::NerosimParameters p;
  // A rotation about z; its entries pass through single precision.
  p.m_SignalGen.m_ImageDirection(0, 0) = p.m_SignalGen.m_ImageDirection(1, 1) = 0.6;
  p.m_SignalGen.m_ImageDirection(0, 1) = -0.8;
  p.m_SignalGen.m_ImageDirection(1, 0) = 0.8;
  p.SetGradienDirections({V3(0, 0, 0), V3(0.6, 0.8, 0), V3(0, 0, 0.5)});
  p.SetBvalue(1234);
  p.SaveParameters(name);
  // 7 is no distribution the loader knows. The pattern relies on the default set being saved as 0.
  WriteText(name, std::regex_replace(ReadText(name), std::regex("<distribution>0<"), "<distribution>7<"));

  vorn::NerosimParameters q;
  // Starts from another distribution than the expected one, so the result shows that the loader
  // sets uniform and does not just leave the member alone.
  q.m_FiberGen.m_Distribution = vorn::FiberGenerationParameters::DistributionGaussian;
  q.LoadParameters(name);
  EXPECT_EQ(q.m_FiberGen.m_Distribution, vorn::FiberGenerationParameters::DistributionUniform);
  // -0.8 rounded to single precision and widened again is not the double -0.8, so the expected
  // value takes the same path.
  EXPECT_EQ(q.m_SignalGen.m_ImageDirection(0, 1), static_cast<double>(-0.8f));
  EXPECT_EQ(q.m_SignalGen.m_Bvalue, 1234); // the largest b-value of the scheme
  // The b-value grows with the squared length of the direction: (0.6, 0.8, 0) has length 1 and
  // keeps 1234, while length 0.5 gives 1234 * 0.25 = 308.5, rounded to 309.
  EXPECT_EQ(q.m_SignalGen.GetBvalues(), (std::vector<int>{0, 1234, 309}));
  EXPECT_FALSE(q.m_SignalGen.m_MaskImage); // no mask saved: the old one stays (none)
  // The loaded models receive the scheme as well, not only the signal parameters.
  EXPECT_EQ(q.m_FiberModelList[0]->GetGradientList().size(), 3u);
  EXPECT_EQ(q.m_FiberModelList[0]->GetBValue(), 1234);
}

TEST(NerosimParameterFile, SideFileNames)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::NerosimParameters p;
  p.m_SignalGen.m_MaskImage = SmallImage<itk::Image<unsigned char, 3>>(1);
  // A name without the extension gets .nsx, and the side files build on that completed name. No
  // frequency map is set, so no _FMAP file may appear.
  p.SaveParameters(dir.File("params"));
  for (const char *file : {"params.nsx", "params.nsx.bvals", "params.nsx.bvecs", "params.nsx_MASK.nii.gz"})
    EXPECT_TRUE(fs::exists(dir.File(file))) << file;
  EXPECT_FALSE(fs::exists(dir.File("params.nsx_FMAP.nii.gz")));
  const std::string first = ReadText(dir.File("params.nsx"));
  // A name that already ends in .nsx is used as it is, and saving the same set again gives the
  // same text.
  p.SaveParameters(dir.File("params.nsx"));
  EXPECT_EQ(ReadText(dir.File("params.nsx")), first);
  EXPECT_FALSE(fs::exists(dir.File("params.nsx.nsx")));
  p.SaveParameters(dir.File("a"));
  EXPECT_TRUE(fs::exists(dir.File("a.nsx")));
  // Counts the directory entries, because an empty name must write nothing at all, side files
  // included.
  const auto before = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());
  p.SaveParameters("");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), before);

  // The mask side file found beside a.nsx as .nii is read too.
  fs::rename(dir.File("a.nsx_MASK.nii.gz"), dir.File("a.nsx_MASK.nii.gz.bak"));
  auto writer = itk::ImageFileWriter<itk::Image<unsigned char, 3>>::New();
  // The pixel value 2 tells this mask from the saved one, which holds 1. The compressed file has
  // been renamed above, so it cannot be found in its place.
  writer->SetInput(SmallImage<itk::Image<unsigned char, 3>>(2));
  writer->SetFileName(dir.File("a.nsx_MASK.nii"));
  writer->Update();
  vorn::NerosimParameters q;
  q.LoadParameters(dir.File("a.nsx"));
  ASSERT_TRUE(q.m_SignalGen.m_MaskImage);
  EXPECT_EQ(q.m_SignalGen.m_MaskImage->GetPixel({{0, 0, 0}}), 2);

  // A compressed side file cut short (its check sum gone) is not taken.
  fs::remove(dir.File("a.nsx_MASK.nii"));
  // gzip ends with 8 bytes: a check sum and the data length. Cutting off 6 leaves the pixel data
  // itself complete, so only a reader that looks at the trailer notices the damage. The load does
  // not throw; it leaves the set without a mask.
  const std::string whole = ReadText(dir.File("a.nsx_MASK.nii.gz.bak"));
  std::ofstream(dir.File("a.nsx_MASK.nii.gz"), std::ios::binary) << whole.substr(0, whole.size() - 6);
  vorn::NerosimParameters cut;
  cut.LoadParameters(dir.File("a.nsx"));
  EXPECT_FALSE(cut.m_SignalGen.m_MaskImage);
}

TEST(NerosimParameterFile, SaveFailuresAreReported)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::NerosimParameters p;
  // A missing folder is not created; the save throws.
  EXPECT_THROW(p.SaveParameters(dir.File("missing/folder/p.nsx")), vorn::Exception);

  // A side image that cannot be written names itself.
  p.m_SignalGen.m_FrequencyMap = itk::Image<float, 3>::New(); // no pixels
  // A plain EXPECT_THROW could not look at the text. The message has to name the side file, not
  // just the parameter file.
  try
  {
    p.SaveParameters(dir.File("p.nsx"));
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("p.nsx_FMAP.nii.gz"), std::string::npos) << e.GetDescription();
  }
}

TEST(NerosimParameterFile, MissingAndUnreadableKeysKeepTheirValue)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string name = dir.File("p.nsx");
  vorn::NerosimParameters p;
  p.m_SignalGen.m_tEcho = 55;
  p.SaveParameters(name);
  const std::string text = ReadText(name);
  // Once the element is gone, once it holds text that is no number. Both must end the same way:
  // the old value stays and the key is reported.
  for (const std::string &edited : {std::regex_replace(text, std::regex("<tEcho>55</tEcho>"), ""),
                                    std::regex_replace(text, std::regex("<tEcho>55<"), "<tEcho>5x5<")})
  {
    WriteText(name, edited);
    vorn::testing::CapturingLogBackend log;
    vorn::NerosimParameters q;
    // Differs from the 55 that was saved, so 42 after the load can only be the value the set held
    // before.
    q.m_SignalGen.m_tEcho = 42;
    q.LoadParameters(name);
    EXPECT_EQ(q.m_SignalGen.m_tEcho, 42);
    // Each missing key is appended as a new line and a dash, so this also shows that no other key
    // was missing.
    EXPECT_EQ(q.m_MissingTags, "\n- tEcho");
    EXPECT_TRUE(Contains(MessagesOf(log), "Tag 'tEcho' not found. Using default value '42'."));
  }
}

TEST(NerosimParameterFile, GradientsFromTheFileWithoutSideFiles)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string name = dir.File("p.nsx");
  vorn::NerosimParameters p;
  p.SaveParameters(name);
  // Without the side files the loader turns to the gradients element inside the XML, which is
  // added to the text below.
  fs::remove(name + ".bvals");
  fs::remove(name + ".bvecs");
  const std::string text = ReadText(name);
  // The XML comment between the two g elements must not count as a gradient: two directions are
  // expected.
  WriteText(name,
            std::regex_replace(text,
                               std::regex("<compartments>"),
                               "<bvalue>3000</bvalue><gradients><g><x>0</x><y>0</y><z>0</z></g><!-- note -->"
                               "<g><x>1</x><y>0</y><z>0</z></g></gradients><compartments>"));
  vorn::NerosimParameters q;
  q.LoadParameters(name);
  EXPECT_EQ(q.m_SignalGen.m_Bvalue, 3000);
  ExpectVectors(q.m_SignalGen.GetGradientDirections(), {V3(0, 0, 0), V3(1, 0, 0)});
  EXPECT_EQ(q.m_NonFiberModelList[0]->GetGradientList().size(), 2u);

  // The original text has no gradients element and the side files are still gone. The same q is
  // loaded again, so the count of 0 shows that its two earlier directions are dropped and not
  // kept.
  WriteText(name, text);
  vorn::testing::CapturingLogBackend log;
  q.LoadParameters(name);
  EXPECT_EQ(q.m_SignalGen.GetNumVolumes(), 0u);
  EXPECT_TRUE(Contains(MessagesOf(log), "WARNING: Nerosim parameters without any gradient directions loaded."));
}

namespace
{
  // A default set of four volumes saved with the given motion text, a noise
  // model and a dot compartment after the stick and the ball.
  std::string SaveWithMotion(const vorn::testing::TemporaryDirectory &dir, const std::string &motion)
  {
    // SetNumWeightedVolumes(3) leads to four volumes, as one unweighted volume comes on top. The
    // noise model and the extra compartment are there to show that reading goes on after a motion
    // text that makes no sense.
    vorn::NerosimParameters p;
    p.SetNumWeightedVolumes(3);
    p.m_Misc.m_MotionVolumesBox = motion;
    p.m_NoiseModel = std::make_shared<vorn::RicianNoiseModel<double>>();
    p.m_NoiseModel->SetNoiseVariance(2);
    auto dot = std::make_shared<vorn::DotModel<double>>();
    dot->m_CompartmentId = 4;
    p.m_NonFiberModelList.push_back(dot);
    const std::string name = dir.File("motion.nsx");
    p.SaveParameters(name);
    return name;
  }
} // namespace

TEST(NerosimParameterFile, MotionVolumeTexts)
{
  vorn::testing::TemporaryDirectory dir;
  struct Case
  {
    const char *text;
    std::vector<bool> flags;
    const char *warning;
  };
  // Numbers from 0 up pick the moving volumes, and 5 is ignored because the last volume is 3.
  // Negative numbers exclude: "-1 -3" leaves 0 and 2 moving. Zero has no sign, so next to a
  // negative number it excludes too, and "0 -2" leaves 1 and 3. A positive number together with a
  // negative one is inconsistent. A rejected text gives an empty list, not one full of false.
  const Case cases[] = {
      {"0 2 5", {true, false, true, false}, nullptr},
      {"-1 -3", {true, false, true, false}, nullptr},
      {"0 -2", {false, true, false, true}, nullptr},
      {"1,2", {false, true, false, false}, nullptr},
      {"1 -2", {}, "vornNerosimParameters: Inconsistent list of numbers in m_MotionVolumesBox."},
      {"", {}, "vornNerosimParameters: Cannot make sense of string in m_MotionVolumesBox."},
      {"some", {}, "vornNerosimParameters: Cannot make sense of string in m_MotionVolumesBox."},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.text);
    const std::string name = SaveWithMotion(dir, c.text);
    vorn::testing::CapturingLogBackend log;
    vorn::NerosimParameters q;
    q.LoadParameters(name);
    // The text is kept as it was written, even when no flags could be made from it.
    EXPECT_EQ(q.m_Misc.m_MotionVolumesBox, c.text);
    EXPECT_EQ(q.m_SignalGen.m_MotionVolumes, c.flags);
    bool warned = false;
    for (const auto &record : log.Records())
      warned = warned || (c.warning && record.message == c.warning && record.level == vorn::Warn);
    // Checks both ways: the expected warning has to appear, and a null warning in the table
    // requires that none was matched.
    EXPECT_EQ(warned, c.warning != nullptr);
    // The rest of the file is read all the same.
    ASSERT_TRUE(q.m_NoiseModel);
    EXPECT_EQ(q.m_NoiseModel->GetNoiseVariance(), 2);
    EXPECT_EQ(q.m_FiberModelList.size(), 1u);
    EXPECT_EQ(q.m_NonFiberModelList.size(), 2u);
  }

  // Two loads of the same file with true as second argument must draw the same volumes. Volume 0
  // stays unmoved even in the random choice.
  const std::string name = SaveWithMotion(dir, "random");
  vorn::NerosimParameters a, b;
  a.LoadParameters(name, true);
  b.LoadParameters(name, true);
  ASSERT_EQ(a.m_SignalGen.m_MotionVolumes.size(), 4u);
  EXPECT_FALSE(a.m_SignalGen.m_MotionVolumes[0]);
  EXPECT_EQ(a.m_SignalGen.m_MotionVolumes, b.m_SignalGen.m_MotionVolumes);
}

TEST(NerosimParameterFile, CompartmentRecordsOfOtherKindsAndTypes)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string name = dir.File("p.nsx");
  vorn::NerosimParameters p;
  auto dot = std::make_shared<vorn::DotModel<double>>();
  dot->m_CompartmentId = 4;
  p.m_NonFiberModelList.push_back(dot);
  p.SaveParameters(name);
  std::string text = ReadText(name);
  // After the edits the stick has an unknown model name and the ball an unknown type, so both
  // records are to be skipped. Only the dot remains, and its t2 is missing.
  text = std::regex_replace(text, std::regex("<model>stick</model>"), "<model>zeppelin</model>");
  text = std::regex_replace(
      text, std::regex("<type>non-fiber</type>(\\s*)<model>ball"), "<type>other</type>$1<model>ball");
  // The ID stands after t2 and t1 in a record, so matching through to ID 4 removes the t2 of the
  // dot and of no other compartment.
  text = std::regex_replace(text, std::regex("<t2>100</t2>(\\s*)<t1>0</t1>(\\s*)<ID>4"), "<t1>0</t1>$2<ID>4");
  WriteText(name, text);
  vorn::testing::CapturingLogBackend log;
  vorn::NerosimParameters q;
  q.LoadParameters(name);
  // The default set has a stick here. An empty list shows that the loaded records replace the old
  // models instead of adding to them.
  EXPECT_TRUE(q.m_FiberModelList.empty());
  ASSERT_EQ(q.m_NonFiberModelList.size(), 1u);
  EXPECT_TRUE(As<vorn::DotModel<double>>(q.m_NonFiberModelList[0]));
  // The loader builds a new dot, so the missing t2 leaves the 100 that a new model starts with,
  // and the key is listed as missing.
  EXPECT_EQ(q.m_NonFiberModelList[0]->m_T2, 100);
  EXPECT_EQ(q.m_MissingTags, "\n- t2");
  // An unknown model is passed over without a word in the log.
  for (const std::string &message : MessagesOf(log))
    EXPECT_EQ(message.find("zeppelin"), std::string::npos);
}

TEST(NerosimParameterFile, BadFilesLeaveTheSetUnchanged)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string good = dir.File("good.nsx");
  vorn::NerosimParameters p;
  // Gives the set a mask that a failed load could lose; its file is removed below, so the only
  // mask left is the one in memory.
  p.m_SignalGen.m_MaskImage = SmallImage<itk::Image<unsigned char, 3>>(1);
  auto prototype = std::make_shared<vorn::RawShModel<double>>();
  prototype->m_CompartmentId = 2;
  // Six coefficients of 0.1 and a B0 signal of 1. The edits below search for exactly these texts,
  // numCoeffs 6 and B0 1.
  prototype->AddPrototype(vnl_vector<double>(6, 0.1), 1);
  p.m_FiberModelList.push_back(prototype);
  p.SaveParameters(good);
  fs::remove(good + "_MASK.nii.gz");
  const std::string text = ReadText(good);

  struct Case
  {
    const char *name;
    // Turns the text of the good file into that of the bad one. message is only a part of the
    // expected exception text.
    std::function<std::string(const std::string &)> edit;
    const char *message;
  };
  // Both arguments are captured as pointers, which works because the callers pass string literals.
  // regex_replace changes each match, so a pattern must be specific enough to hit only the key
  // that is meant.
  const auto replace = [](const char *pattern, const char *by)
  { return [=](const std::string &t) { return std::regex_replace(t, std::regex(pattern), by); }; };
  // An ID that is a path is refused because it becomes part of a file name. The spacing patterns
  // start at the spacing element, as other groups have an x as well, and they consume the next
  // angle bracket, which the replacement puts back. With d5 set to 2 the matrix stretches one
  // axis, so it is no rotation.
  const Case cases[] = {
      {"wrong root", replace("nerosim>", "simulation>"), "nerosim"},
      {"not XML", [](const std::string &) { return std::string("no < xml"); }, "bad.nsx"},
      {"ID outside the file's folder",
       replace("<ID>3</ID>", "<ID>../x</ID>"),
       "Parameter file corrupted. Essential tag is missing: 'ID'"},
      {"no coefficients",
       replace("<numCoeffs>6</numCoeffs>", "<numCoeffs>0</numCoeffs>"),
       "Parameter file corrupted. Essential tag is missing: 'numCoeffs'"},
      {"a kernel value missing",
       replace("<B0>1</B0>", ""),
       "Parameter file corrupted. Essential tag is missing: 'kernels.0.B0'"},
      {"a direction entry not a number",
       replace("<d5>1</d5>", "<d5>one</d5>"),
       "bad lexical cast: source type value could not be interpreted as target"},
      // A size or spacing the file gives is one an image can have.
      {"a size that is no number", replace("<x>12</x>", "<x>abc</x>"), "\"image.basic.size.x\" holds \"abc\", no image size"},
      {"a size of nan", replace("<x>12</x>", "<x>nan</x>"), "\"image.basic.size.x\" holds \"nan\", no image size"},
      {"a size of 0", replace("<x>12</x>", "<x>0</x>"), "\"image.basic.size.x\" holds \"0\", no image size"},
      {"a negative size", replace("<x>12</x>", "<x>-1</x>"), "\"image.basic.size.x\" holds \"-1\", no image size"},
      {"a spacing that is no number", replace("<spacing>\\s*<x>[^<]*<", "<spacing><x>abc<"), "\"image.basic.spacing.x\" holds \"abc\", no spacing"},
      {"a spacing of nan", replace("<spacing>\\s*<x>[^<]*<", "<spacing><x>nan<"), "\"image.basic.spacing.x\" holds \"nan\", no spacing"},
      {"a spacing of -inf", replace("<spacing>\\s*<x>[^<]*<", "<spacing><x>-inf<"), "holds \"-inf\", no spacing"},
      {"a spacing of -1e308", replace("<spacing>\\s*<x>[^<]*<", "<spacing><x>-1e308<"), "holds \"-1e308\", no spacing"},
      {"a spacing of 0", replace("<spacing>\\s*<x>[^<]*<", "<spacing><x>0<"), "holds \"0\", no spacing"},
      {"a mismatched closing tag", replace("</tEcho>", "</tEchos>"), "it is no well-formed XML: invalid closing tag name"},
      {"a direction entry missing", replace("<d5>1</d5>", ""), "\"image.basic.direction\" holds 8 entries"},
      {"a direction that is no rotation", replace("<d5>1</d5>", "<d5>2</d5>"), "\"image.basic.direction\" is no rotation"},
      // A number that is not finite is refused whatever type the key is read
      // as, not taken for a key the file lacks.
      {"an int of inf", replace("<coilsensitivityprofile>[^<]*<", "<coilsensitivityprofile>inf<"),
       "\"image.coilsensitivityprofile\" holds \"inf\", no finite number"},
      {"a count of nan", replace("<numberofcoils>[^<]*<", "<numberofcoils> nan <"),
       "\"image.numberofcoils\" holds \" nan \", no finite number"},
      {"a float of 1e999", replace("<partialfourier>[^<]*<", "<partialfourier>1e999<"),
       "\"image.partialfourier\" holds \"1e999\", no finite number"},
      {"a double of -infinity", replace("<variance>[^<]*<", "<variance>-Infinity<"),
       "\"fibers.variance\" holds \"-Infinity\", no finite number"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string bad = dir.File("bad.nsx");
    WriteText(bad, c.edit(text));
    // A fresh copy for each case, so that whatever one failed load might change cannot reach the
    // next. The copy shares the mask of p, which the comparison at the end of the loop relies on.
    vorn::NerosimParameters q = p;
    // A mark left from before. A load that cleared the list first and failed later would lose it.
    q.m_MissingTags = "\n- before";
    const auto fibers = q.m_FiberModelList;
    const auto nonFibers = q.m_NonFiberModelList;
    try
    {
      q.LoadParameters(bad);
      ADD_FAILURE() << "no exception";
    }
    catch (const vorn::Exception &e)
    {
      // The message must tell both the reason and the file.
      const std::string message = e.GetDescription();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_NE(message.find(bad), std::string::npos) << message;
    }
    // Compares the shared pointers, so the list must hold the very same model objects, not equal
    // ones read anew.
    EXPECT_EQ(q.m_FiberModelList, fibers);
    EXPECT_EQ(q.m_NonFiberModelList, nonFibers);
    EXPECT_EQ(q.m_MissingTags, "\n- before");
    EXPECT_EQ(q.m_SignalGen.m_MaskImage, p.m_SignalGen.m_MaskImage);
  }
  EXPECT_THROW(p.LoadParameters(dir.File("absent.nsx")), vorn::Exception);
  // A pipe is looked at, never opened: it would be waited on.
  ASSERT_EQ(mkfifo(dir.File("pipe.nsx").c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until someone writes to it, so a loader that opened it would
  // hang the test here instead of failing it.
  try
  {
    p.LoadParameters(dir.File("pipe.nsx"));
    ADD_FAILURE() << "a FIFO was read";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(dir.File("pipe.nsx") + "\": it is not a regular file (a FIFO)"),
              std::string::npos)
      << e.GetDescription();
  }
  // An empty name loads nothing and does not throw. The models stay the same objects, but the list
  // of missing tags is cleared.
  const auto models = p.m_FiberModelList;
  p.m_MissingTags = "\n- x";
  p.LoadParameters("");
  EXPECT_EQ(p.m_FiberModelList, models);
  EXPECT_EQ(p.m_MissingTags, "");

  // Unchecked values that are read by a rule instead.
  const std::string ruled = dir.File("ruled.nsx");
  // Two deviations that do not stop the load: a missing size keeps the default of 12, and a tenth
  // direction entry after the ninth is ignored. Compare the cases above, where a size that is
  // present but unusable, or a direction with 8 entries, throws.
  std::string edited = std::regex_replace(text, std::regex("<x>12</x>"), "");
  edited = std::regex_replace(edited, std::regex("<d9>1</d9>"), "<d9>1</d9><d10>7</d10>");
  WriteText(ruled, edited);
  // Side files are found by the full name of the parameter file, so the copy under another name
  // needs its own pair.
  fs::copy_file(good + ".bvals", ruled + ".bvals");
  fs::copy_file(good + ".bvecs", ruled + ".bvecs");
  vorn::testing::CapturingLogBackend log;
  vorn::NerosimParameters q;
  q.LoadParameters(ruled);
  EXPECT_EQ(q.m_SignalGen.m_ImageRegion.GetSize(0), 12u);
  EXPECT_EQ(q.m_MissingTags, "\n- basic.size.x");
  EXPECT_EQ(q.m_SignalGen.m_ImageDirection(2, 2), 1.0);
  // Exactly one warning is expected, the one for the missing size. Neither the extra direction
  // entry nor the absent mask file may add another.
  int warnings = 0;
  for (const auto &record : log.Records())
    warnings += record.level == vorn::Warn;
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(Contains(MessagesOf(log), "Tag 'basic.size.x' not found. Using default value '12'."));
  EXPECT_EQ(q.m_FiberModelList.size(), 2u);
}

TEST(NerosimParameterFile, DecimalCommaLocaleWritesAndReadsTheSameFile)
{
  const char *commaLocale = vorn::testing::DecimalCommaLocale();
  if (commaLocale == nullptr)
    GTEST_SKIP() << "no decimal-comma locale installed";
  vorn::testing::TemporaryDirectory dir;
  const vorn::NerosimParameters p = FullSet();
  // Written before the locale changes, as the reference for the comparison at the end.
  p.SaveParameters(dir.File("c.nsx"));

  // Copied into a string because a later setlocale call may overwrite the text its returned
  // pointer refers to.
  const std::string previousC = std::setlocale(LC_ALL, nullptr);
  // The C++ and the C locale are both switched, so streams as well as C functions such as strtod
  // would use the comma. Reading 80.5 that way would stop at the point and give 80.
  const std::locale previous = std::locale::global(std::locale(commaLocale));
  std::setlocale(LC_ALL, commaLocale);
  vorn::NerosimParameters q;
  // The locale belongs to the whole process. It has to be restored before an exception leaves the
  // test, or the tests that follow would run with a decimal comma.
  try
  {
    p.SaveParameters(dir.File("comma.nsx"));
    q.LoadParameters(dir.File("comma.nsx"), true);
  }
  catch (...)
  {
    std::locale::global(previous);
    std::setlocale(LC_ALL, previousC.c_str());
    throw;
  }
  std::locale::global(previous);
  // Comes after the C++ locale because setting a named global locale also sets the C locale; in
  // this order the saved C setting is the one that stays.
  std::setlocale(LC_ALL, previousC.c_str());
  // The two files must be equal byte for byte, so neither a decimal comma nor a grouping mark may
  // reach the text.
  EXPECT_EQ(ReadText(dir.File("comma.nsx")), ReadText(dir.File("c.nsx")));
  EXPECT_EQ(ReadText(dir.File("comma.nsx.bvals")), ReadText(dir.File("c.nsx.bvals")));
  ExpectSameParameters(p, q);
}

TEST(NerosimParameters, CopiesEqualTheirSourceKindByKind)
{
  const vorn::NerosimParameters source = FullSet();
  const vorn::NerosimParameters copy(source);
  ExpectSameParameters(source, copy);
  for (std::size_t i = 0; i < source.m_FiberModelList.size(); ++i)
  {
    // The pointers must differ although the content is equal: each model is duplicated, so
    // changing one in the copy leaves the source alone. The gradient lists are compared in full
    // here, where ExpectSameModels looks only at their length.
    EXPECT_NE(copy.m_FiberModelList[i], source.m_FiberModelList[i]);
    EXPECT_EQ(copy.m_FiberModelList[i]->GetGradientList(), source.m_FiberModelList[i]->GetGradientList());
  }
  for (std::size_t i = 0; i < source.m_NonFiberModelList.size(); ++i)
    EXPECT_NE(copy.m_NonFiberModelList[i], source.m_NonFiberModelList[i]);
  // The mask image is shared between source and copy, so a change to its pixels shows in both,
  // while the noise model is duplicated like the compartments.
  EXPECT_EQ(copy.m_SignalGen.m_MaskImage, source.m_SignalGen.m_MaskImage);
  EXPECT_NE(copy.m_NoiseModel, source.m_NoiseModel);
}
