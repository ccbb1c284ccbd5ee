/*
 * Holds the settings of a simulation run, keeps the gradient scheme and the signal models in step,
 * and saves and loads everything as an XML file with side files next to it. The groups are plain
 * values with defaults; the parameter set owns the model lists and the noise model and pushes
 * gradients and b-value into the models after a scheme change. Saving writes the gradient files,
 * volume fraction images, XML, frequency map and mask, all named after the parameter file. Loading
 * works on a copy that replaces the set only on success. Within a load the order matters: b-value
 * and gradients come before motion flags and compartments, and the mask comes last because its
 * geometry wins.
 */
#include "vornNerosimParameters.h"

#include "vornAstroStickModel.h"
#include "vornBValueShells.h"
#include "vornBallModel.h"
#include "vornChiSquareNoiseModel.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDotModel.h"
#include "vornException.h"
#include "vornIOUtil.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLexicalCast.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornNiftiSformGeometry.h"
#include "vornOnePassNiftiImageIO.h"
#include "vornRawShModel.h"
#include "vornRicianNoiseModel.h"
#include "vornStickModel.h"
#include "vornTensorModel.h"
#include "vornWriteBesideTarget.h"

#include <boost/property_tree/detail/rapidxml.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>
#include <iterator>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

namespace vorn
{
  // ---------------------------------------------------------------------------
  // The groups
  // ---------------------------------------------------------------------------

  FiberGenerationParameters::FiberGenerationParameters()
      : m_Distribution(DistributionUniform), m_Density(100), m_Variance(100), m_Sampling(1), m_Tension(0),
        m_Continuity(0), m_Bias(0)
  {
    m_Rotation.Fill(0.0);
    m_Translation.Fill(0.0);
    m_Scale.Fill(1.0);
  }

  // The counts in the initializer list must be set before the body runs, because
  // GenerateGradientHalfShell reads m_NumWeightedVolumes. The default of 6 gives one baseline and
  // six directions, seven volumes in all.
  SignalGenerationParameters::SignalGenerationParameters()
      : m_AcquisitionType(EpiSingleShot), m_SignalScale(100), m_tEcho(100), m_tRep(4000), m_tInv(0), m_tLine(1),
        m_tInhom(50), m_EchoTrainLength(8), m_ReversePhase(false), m_PartialFourier(1.0), m_NoiseVariance(0.001f),
        m_NumberOfCoils(1), m_CoilSensitivityProfile(CoilConstant), m_SimulateKspace(false), m_AxonRadius(0),
        m_DoDisablePartialVolume(false), m_SpikesNum(0), m_SpikesScale(1), m_KspaceLineOffset(0),
        m_EddyStrength(0.002f), m_EddyTau(70), m_AliasingFactor(1), m_Drift(0.06f), m_AddRinging(false),
        m_ZeroRinging(0), m_DoSimulateRelaxation(true), m_DoAddMotion(false), m_RandomMotion(true), m_DoAddDrift(false),
        m_NumWeightedVolumes(6), m_NumBaselineVolumes(1), m_Bvalue(1000)
  {
    // The same size variable serves two regions: the cropped region takes it while it is still
    // zero, then it becomes 12 x 12 x 3 for the image region. Moving the assignments would change
    // the cropped region too.
    itk::ImageRegion<3>::IndexType index;
    index.Fill(0);
    itk::ImageRegion<3>::SizeType size;
    size.Fill(0);
    m_CroppedRegion.SetIndex(index);
    m_CroppedRegion.SetSize(size);
    size[0] = 12;
    size[1] = 12;
    size[2] = 3;
    m_ImageRegion.SetIndex(index);
    m_ImageRegion.SetSize(size);
    m_ImageSpacing.Fill(2.0f);
    m_ImageOrigin.Fill(0.0f);
    m_ImageDirection.SetIdentity();
    m_Translation.Fill(0.0f);
    m_Rotation.Fill(0.0f);
    GenerateGradientHalfShell();
  }

  // The text "random" is the keyword ReadMotionVolumes looks for; other texts are read there as a
  // list of volume numbers.
  MiscNerosimParameters::MiscNerosimParameters()
      : m_ResultNode(DataNode::New()), m_OutputPath("/tmp/"), m_OutputPrefix("nerosim"), m_OutputVolumeFractions(false),
        m_ShowAdvancedSignalOptions(false), m_DoAddNoise(false), m_DoAddGhosts(false), m_DoAddAliasing(false),
        m_DoAddSpikes(false), m_DoAddEddyCurrents(false), m_DoAddDistortions(false), m_MotionVolumesBox("random"),
        m_RealTimeFibers(true), m_ShowAdvancedFiberOptions(false), m_ConstantRadius(false), m_IncludeFiducials(true)
  {
  }

  // ---------------------------------------------------------------------------
  // The gradient scheme
  // ---------------------------------------------------------------------------

  bool SignalGenerationParameters::IsBaselineGradient(const GradientType &g) const
  {
    // Gradients are stored scaled, so a volume's own b-value is m_Bvalue times the squared length.
    // At m_Bvalue = 1000 a gradient of length 0.5 stands for b = 250. The class of a volume
    // therefore depends on m_Bvalue as well as on its vector.
    return IsBaselineBValue(m_Bvalue * g.GetSquaredNorm());
  }

  // Returns -1 when the scheme has no baseline, so test the result before using it as an index.
  int SignalGenerationParameters::GetFirstBaselineIndex() const
  {
    for (unsigned int i = 0; i < m_GradientDirections.size(); ++i)
      if (IsBaselineGradient(m_GradientDirections[i]))
        return static_cast<int>(i);
    return -1;
  }

  // An index past the end is simply no baseline. The range test must come first, as it keeps the
  // element access within the list.
  bool SignalGenerationParameters::IsBaselineIndex(unsigned int i) const
  {
    return i < m_GradientDirections.size() && IsBaselineGradient(m_GradientDirections[i]);
  }

  // The indices come in ascending order; the list is empty when each volume is weighted.
  std::vector<int> SignalGenerationParameters::GetBaselineIndices() const
  {
    std::vector<int> result;
    for (unsigned int i = 0; i < m_GradientDirections.size(); ++i)
      if (IsBaselineGradient(m_GradientDirections[i]))
        result.push_back(static_cast<int>(i));
    return result;
  }

  // Lists the distinct b-values, rounded to whole numbers, in the order in which they first
  // appear. With m_Bvalue = 3000 a gradient of length 0.57735 counts as b = 1000, and a zero
  // vector adds 0.
  std::vector<int> SignalGenerationParameters::GetBvalues() const
  {
    std::vector<int> result;
    for (const GradientType &g : m_GradientDirections)
    {
      // Single precision and the rounding below merge directions of one shell whose lengths differ
      // only by numerical noise; otherwise a shell could show up as several b-values.
      const float norm = static_cast<float>(g.GetNorm());
      const float squared = norm * norm;
      const int b = static_cast<int>(std::round(static_cast<double>(squared) * m_Bvalue));
      if (std::find(result.begin(), result.end(), b) == result.end())
        result.push_back(b);
    }
    return result;
  }

  // Builds a new container on each call, with volume i under id i. Changing the result does not
  // touch the stored scheme.
  SignalGenerationParameters::GradientContainerType::Pointer SignalGenerationParameters::GetItkGradientContainer() const
  {
    GradientContainerType::Pointer container = GradientContainerType::New();
    for (unsigned int i = 0; i < m_GradientDirections.size(); ++i)
    {
      vnl_vector_fixed<double, 3> g;
      for (unsigned int k = 0; k < 3; ++k)
        g[k] = m_GradientDirections[i][k];
      container->InsertElement(i, g);
    }
    return container;
  }

  // Replaces the scheme and recounts both kinds of volumes. The count uses the m_Bvalue of this
  // moment, so set the b-value first or call this again after changing it, as
  // NerosimParameters::SetBvalue does.
  void SignalGenerationParameters::SetGradienDirections(GradientListType gradientList)
  {
    m_GradientDirections = std::move(gradientList);
    m_NumWeightedVolumes = 0;
    m_NumBaselineVolumes = 0;
    for (const GradientType &g : m_GradientDirections)
    {
      if (IsBaselineGradient(g))
        ++m_NumBaselineVolumes;
      else
        ++m_NumWeightedVolumes;
    }
  }

  // Copies the container into a plain list and hands it to the other overload, which does the
  // counting. A null container gives an empty scheme with both counts at zero.
  void SignalGenerationParameters::SetGradienDirections(itk::SmartPointer<const GradientContainerType> gradientList)
  {
    GradientListType list;
    if (gradientList.IsNotNull())
      for (unsigned int i = 0; i < gradientList->Size(); ++i)
      {
        GradientType g;
        for (unsigned int k = 0; k < 3; ++k)
          g[k] = gradientList->ElementAt(i)[k];
        list.push_back(g);
      }
    SetGradienDirections(list);
  }

  // Discards the present directions, including ones set by hand, and generates a new scheme. Zero
  // leaves a single baseline volume.
  void SignalGenerationParameters::SetNumWeightedVolumes(int numGradients)
  {
    m_NumWeightedVolumes = static_cast<unsigned int>(numGradients);
    GenerateGradientHalfShell();
  }

  // Rebuilds the scheme from m_NumWeightedVolumes alone: the zero vectors come first, then the
  // weighted unit directions of the upper half of a spiral. There is one baseline per five
  // weighted volumes, rounded down but at least one: 6 weighted volumes give 12 / 10 = 1, and 30
  // give 60 / 10 = 6.
  void SignalGenerationParameters::GenerateGradientHalfShell()
  {
    const int numWeighted = static_cast<int>(m_NumWeightedVolumes);
    const int numPoints = 2 * numWeighted;
    m_GradientDirections.clear();
    m_NumBaselineVolumes = numPoints / 10;
    if (m_NumBaselineVolumes == 0)
      m_NumBaselineVolumes = 1;
    GradientType zero;
    zero.Fill(0.0);
    for (unsigned int i = 0; i < m_NumBaselineVolumes; ++i)
      m_GradientDirections.push_back(zero);
    // Must come before the spiral, which writes theta[0] and so needs at least one point.
    if (numPoints <= 0)
      return;

    // A spiral of N points from the north to the south pole (z falling
    // linearly); the upper half gives the W directions.
    const double pi = 3.14159265358979323846;
    std::vector<double> theta(numPoints), phi(numPoints, 0.0);
    const double c = 3.5449077018110318; // sqrt(4 pi)
    // The first point is set apart from the loop. Its acos(-1) - pi / 2 = pi / 2 is the north
    // pole, and its azimuth stays 0.
    theta[0] = std::acos(0.0 / (numPoints - 1) - 1) - pi / 2;
    for (int j = 1; j < numPoints; ++j)
    {
      // Since sin(acos(h) - pi / 2) = -h, the height of point j is 1 - 2j / (N - 1), which falls
      // from 1 to -1 in equal steps.
      const double h = 2.0 * j / (numPoints - 1) - 1.0;
      theta[j] = std::acos(h) - pi / 2;
      // The last point has h = 1, where the step would divide by zero, so the south pole keeps
      // azimuth 0. Elsewhere the step grows towards the poles, where the circles are small. With N
      // = 12 the first step is 3.545 / sqrt(12 * (1 - (9/11)^2)), about 1.78 rad.
      if (j <= numPoints - 2)
        phi[j] = phi[j - 1] + c / std::sqrt(numPoints * (1 - h * h));
    }
    // N is even, so no point lies on the equator and exactly half are kept. For 6 weighted volumes
    // the heights are 1, 9/11, 7/11, 5/11, 3/11 and 1/11; the seventh point, at -1/11, is the
    // first one skipped.
    for (int j = 0; j < numPoints; ++j)
    {
      const double z = std::sin(theta[j]);
      if (z < 0)
        continue;
      GradientType g;
      g[0] = std::cos(theta[j]) * std::cos(phi[j]);
      g[1] = std::cos(theta[j]) * std::sin(phi[j]);
      g[2] = z;
      m_GradientDirections.push_back(g);
    }
  }

  // Turns gradients given along the image axes into world directions by multiplying with
  // m_ImageDirection. A second call rotates a second time. An orthonormal matrix keeps the
  // lengths, so the volume counts need no update.
  void SignalGenerationParameters::ApplyDirectionMatrix()
  {
    for (GradientType &g : m_GradientDirections)
    {
      // The product goes into a separate vector because each result component needs all three old
      // components of g.
      GradientType rotated;
      for (unsigned int i = 0; i < 3; ++i)
        rotated[i] = m_ImageDirection(i, 0) * g[0] + m_ImageDirection(i, 1) * g[1] + m_ImageDirection(i, 2) * g[2];
      g = rotated;
    }
  }

  // The reverse of ApplyDirectionMatrix: takes world directions and stores them along the image
  // axes. m_ImageDirection must already hold its final value, because a later change of the matrix
  // does not turn the stored gradients.
  void SignalGenerationParameters::SetWorldGradientDirections(
    itk::SmartPointer<const GradientContainerType> worldGradients)
  {
    // The counts made here stay right after the loop below, since a rotation leaves the lengths,
    // and with them the b-values, as they are.
    SetGradienDirections(worldGradients);
    // The direction matrix is orthonormal: its inverse is its transpose.
    for (GradientType &g : m_GradientDirections)
    {
      GradientType alongAxes;
      for (unsigned int i = 0; i < 3; ++i)
        alongAxes[i] = m_ImageDirection(0, i) * g[0] + m_ImageDirection(1, i) * g[1] + m_ImageDirection(2, i) * g[2];
      g = alongAxes;
    }
  }

  // ---------------------------------------------------------------------------
  // The parameter set
  // ---------------------------------------------------------------------------

  NerosimParameters::NerosimParameters()
  {
    // This goes to the group directly, while the model lists are still empty. The two models added
    // below are not given the scheme here; they get it with the next call of UpdateSignalModels,
    // which the scheme setters of this class make themselves.
    m_SignalGen.SetNumWeightedVolumes(6);
    auto stick = std::make_shared<StickModel<double>>();
    // The ID also names the compartment's volume fraction file on saving, so the IDs within a set
    // should differ.
    stick->m_CompartmentId = 1;
    m_FiberModelList.push_back(stick);
    auto ball = std::make_shared<BallModel<double>>();
    ball->m_CompartmentId = 3;
    m_NonFiberModelList.push_back(ball);
  }

  namespace
  {
    // A new model of the same kind with the same settings (kinds tested in a
    // fixed order); null for a null entry or another kind.
    NerosimParameters::ModelPointer CloneModel(const NerosimParameters::ModelPointer &model)
    {
      // The lists hold base class pointers, so the concrete type has to be found by casts before
      // its copy constructor can run. A new kind of model needs a branch here and in ModelKind,
      // WriteCompartment and ReadCompartments; without one here, copying a set leaves a null entry
      // in its place.
      DiffusionSignalModel<double> *m = model.get();
      if (auto *stick = dynamic_cast<StickModel<double> *>(m))
        return std::make_shared<StickModel<double>>(*stick);
      if (auto *tensor = dynamic_cast<TensorModel<double> *>(m))
        return std::make_shared<TensorModel<double>>(*tensor);
      if (auto *prototype = dynamic_cast<RawShModel<double> *>(m))
        return std::make_shared<RawShModel<double>>(*prototype);
      if (auto *ball = dynamic_cast<BallModel<double> *>(m))
        return std::make_shared<BallModel<double>>(*ball);
      if (auto *astro = dynamic_cast<AstroStickModel<double> *>(m))
        return std::make_shared<AstroStickModel<double>>(*astro);
      if (auto *dot = dynamic_cast<DotModel<double> *>(m))
        return std::make_shared<DotModel<double>>(*dot);
      return nullptr;
    }
  } // namespace

  // Gives the copy model objects and a noise model of its own, so that editing its models does not
  // change the source. LoadParameters relies on this when it reads into a copy.
  NerosimParameters::NerosimParameters(const NerosimParameters &other)
      : m_FiberGen(other.m_FiberGen), m_SignalGen(other.m_SignalGen), m_Misc(other.m_Misc),
        m_MissingTags(other.m_MissingTags)
  {
    // Only the kind of noise model and its variance are carried over; other state of the noise
    // model starts afresh. A model of neither kind leaves the copy without noise.
    if (dynamic_cast<RicianNoiseModel<double> *>(other.m_NoiseModel.get()))
      m_NoiseModel = std::make_shared<RicianNoiseModel<double>>();
    else if (dynamic_cast<ChiSquareNoiseModel<double> *>(other.m_NoiseModel.get()))
      m_NoiseModel = std::make_shared<ChiSquareNoiseModel<double>>();
    if (m_NoiseModel)
      m_NoiseModel->SetNoiseVariance(other.m_NoiseModel->GetNoiseVariance());

    // Null results are pushed too, so positions match those of the source list. The loops over
    // these lists therefore have to skip null entries.
    for (const ModelPointer &model : other.m_FiberModelList)
      m_FiberModelList.push_back(CloneModel(model));
    for (const ModelPointer &model : other.m_NonFiberModelList)
      m_NonFiberModelList.push_back(CloneModel(model));
  }

  NerosimParameters::~NerosimParameters() = default;

  // Resets m_Misc as a whole. That group also holds switches of the signal side, such as
  // m_DoAddNoise and m_OutputPath, so these return to their defaults as well. Gradients and models
  // stay.
  void NerosimParameters::ClearFiberParameters()
  {
    m_Misc = MiscNerosimParameters();
    m_FiberGen = FiberGenerationParameters();
  }

  // Leaves the set with the default gradient scheme but with no compartments and no noise model,
  // unlike a newly constructed set, which has a stick and a ball. Fiber settings outside m_Misc
  // stay.
  void NerosimParameters::ClearSignalParameters()
  {
    m_Misc = MiscNerosimParameters();
    m_SignalGen = SignalGenerationParameters();
    m_FiberModelList.clear();
    m_NonFiberModelList.clear();
    m_NoiseModel.reset();
    m_MissingTags = "";
  }

  // Like the other scheme setters below, this changes the group first and then updates the models,
  // which are given the gradients and b-value separately. Calling the setters of m_SignalGen
  // directly skips the second step, and the models then go on with the old scheme.
  void NerosimParameters::SetNumWeightedVolumes(int numGradients)
  {
    m_SignalGen.SetNumWeightedVolumes(numGradients);
    UpdateSignalModels();
  }

  void NerosimParameters::GenerateGradientHalfShell()
  {
    m_SignalGen.GenerateGradientHalfShell();
    UpdateSignalModels();
  }

  void NerosimParameters::SetGradienDirections(SignalGenerationParameters::GradientListType gradientList)
  {
    m_SignalGen.SetGradienDirections(std::move(gradientList));
    UpdateSignalModels();
  }

  void NerosimParameters::SetGradienDirections(itk::SmartPointer<const GradientContainerType> gradientList)
  {
    m_SignalGen.SetGradienDirections(gradientList);
    UpdateSignalModels();
  }

  // Rescales the whole scheme: the stored vectors stay, and each volume's b-value changes in
  // proportion. A gradient of length 0.5 goes from b = 250 to b = 500 when the b-value goes from
  // 1000 to 2000.
  void NerosimParameters::SetBvalue(double bvalue)
  {
    m_SignalGen.m_Bvalue = bvalue;
    // What counts as a baseline depends on the b-value.
    m_SignalGen.SetGradienDirections(m_SignalGen.GetGradientDirections());
    UpdateSignalModels();
  }

  void NerosimParameters::ApplyDirectionMatrix()
  {
    m_SignalGen.ApplyDirectionMatrix();
    UpdateSignalModels();
  }

  void NerosimParameters::SetWorldGradientDirections(itk::SmartPointer<const GradientContainerType> worldGradients)
  {
    m_SignalGen.SetWorldGradientDirections(worldGradients);
    UpdateSignalModels();
  }

  // Pushes the current gradients and b-value into both model lists. Code that fills the lists
  // itself or writes m_SignalGen directly has to call this afterwards, as LoadInto does once the
  // compartments are read.
  void NerosimParameters::UpdateSignalModels()
  {
    for (const ModelListType *list : {&m_FiberModelList, &m_NonFiberModelList})
      for (const ModelPointer &model : *list)
      {
        if (!model)
          continue;
        model->SetGradientList(m_SignalGen.m_GradientDirections);
        model->SetBValue(m_SignalGen.m_Bvalue);
      }
  }

  void NerosimParameters::PrintSelf()
  {
    VORN_INFO << "Not implemented :(";
  }

  // ---------------------------------------------------------------------------
  // The parameter file
  // ---------------------------------------------------------------------------

  namespace
  {
    using boost::property_tree::ptree;
    using NodeType = std::pair<const std::string, ptree>;

    // A new stream takes the global C++ locale, which may use a decimal comma or digit grouping.
    // Imbuing the classic locale keeps the file readable on a machine with other settings.
    std::ostringstream ClassicStream()
    {
      std::ostringstream stream;
      stream.imbue(std::locale::classic());
      return stream;
    }

    // The text forms of the file: floats with 9 significant digits, doubles
    // with 17, bools as words, classic numbers.
    std::string Text(float v)
    {
      // Nine digits are enough for each float to read back as the same value: 0.06f is written as
      // 0.0599999987.
      std::ostringstream s = ClassicStream();
      s.precision(9);
      s << v;
      return s.str();
    }
    std::string Text(double v)
    {
      // Seventeen digits do the same for doubles: 0.1 is written as 0.10000000000000001 and reads
      // back unchanged.
      std::ostringstream s = ClassicStream();
      s.precision(17);
      s << v;
      return s.str();
    }
    std::string Text(bool v)
    {
      return v ? "true" : "false";
    }
    // Carries a name of its own so that Text stays a set of plain overloads. An integer type
    // without an exact overload then fails to compile as ambiguous instead of being converted
    // silently.
    template <typename Integer>
    std::string IntegerText(Integer v)
    {
      std::ostringstream s = ClassicStream();
      s << v;
      return s.str();
    }
    std::string Text(int v)
    {
      return IntegerText(v);
    }
    std::string Text(unsigned int v)
    {
      return IntegerText(v);
    }
    std::string Text(unsigned long v)
    {
      return IntegerText(v);
    }
    std::string Text(const std::string &v)
    {
      return v;
    }

    // Wrap string literals in std::string before passing them: a const char pointer converts to
    // bool ahead of std::string, and the file would hold "true". The Text overloads must stay
    // above this template, since for built-in types only those declared before it are found.
    template <typename T>
    void Put(ptree &tree, const std::string &path, const T &value)
    {
      // Dots in the path separate nested elements, and missing parents are created on the way.
      tree.put(path, Text(value));
    }

    // Comments and attributes are children of the reader's tree, not entries.
    bool IsEntry(const NodeType &child)
    {
      return child.first != "<xmlcomment>" && child.first != "<xmlattr>";
    }

    // Whole text (white space around it allowed) with the classic conventions.
    template <typename T>
    bool ParseNumber(const std::string &text, T &value)
    {
      // Accepts " 12 " but not "12 mm", and for an int not "12.5", where ".5" is left over. An
      // out-of-range number sets the fail bit and is refused too. The value may have been
      // overwritten when the result is false.
      std::istringstream stream(text);
      stream.imbue(std::locale::classic());
      stream >> value;
      if (stream.fail())
        return false;
      // Only the end of the text is tested afterwards. Reading the number may already have reached
      // the end, and skipping white space then can set the fail bit without anything being wrong.
      stream >> std::ws;
      return stream.eof();
    }

    // Takes exactly 1, true, 0 or false, in lower case and with white space around it allowed.
    // Other words leave the value alone and return false, which ReadVal handles like a missing
    // tag.
    bool Parse(const std::string &text, bool &value)
    {
      std::istringstream stream(text);
      std::string word;
      stream >> word;
      if (stream.fail() || !(stream >> std::ws).eof())
        return false;
      if (word == "1" || word == "true")
        value = true;
      else if (word == "0" || word == "false")
        value = false;
      else
        return false;
      return true;
    }
    bool Parse(const std::string &text, int &value)
    {
      return ParseNumber(text, value);
    }
    bool Parse(const std::string &text, unsigned int &value)
    {
      // Streams read "-1" as the largest unsigned number.
      const std::size_t first = text.find_first_not_of(" \t\r\n");
      // Refusing the sign here makes "-1" an unreadable value instead of 4294967295.
      if (first != std::string::npos && text[first] == '-')
        return false;
      return ParseNumber(text, value);
    }
    bool Parse(const std::string &text, float &value)
    {
      return ParseNumber(text, value);
    }
    bool Parse(const std::string &text, double &value)
    {
      return ParseNumber(text, value);
    }
    // Succeeds for each text, the empty one included, and keeps white space. A string tag
    // therefore counts as missing only when its element is absent.
    bool Parse(const std::string &text, std::string &value)
    {
      value = text;
      return true;
    }

    /** Whether text, whole, is a number that no finite value holds ("inf",
     *  "-nan", "1e999"). The streams read none of them, so such a value would
     *  pass for a missing key and the run take the default unannounced. */
    bool NonFiniteNumber(const std::string &text)
    {
      // Strips the white space first, because the test below asks that strtod consume the whole
      // word. For "abc" it consumes nothing, so the result is false and the text is left to the
      // normal parsing; for "1e999" it consumes all and returns infinity, so the result is true.
      const std::size_t first = text.find_first_not_of(" \t\r\n");
      if (first == std::string::npos)
        return false;
      const std::string word = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
      char *end = nullptr;
      // Read under the "C" locale of the load.
      const double value = std::strtod(word.c_str(), &end);
      return end == word.c_str() + word.size() && !std::isfinite(value);
    }

    // The DefaultText forms serve the log messages only. They use the stream's default of six
    // digits and 1 or 0 for bools, so they are no substitute for Text when writing the file.
    std::string DefaultText(bool v)
    {
      return v ? "1" : "0";
    }
    std::string DefaultText(const std::string &v)
    {
      return v;
    }
    template <typename T>
    std::string DefaultText(const T &v)
    {
      std::ostringstream s = ClassicStream();
      s << v;
      return s.str();
    }

    // The size test has to come first: for a shorter text the unsigned subtraction would wrap
    // around.
    bool EndsWith(const std::string &text, const std::string &suffix)
    {
      return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    // The first of the names that exists, else the last one.
    std::string FirstExisting(const std::vector<std::string> &names)
    {
      // The order of the names is the order of preference. The list must not be empty, because its
      // last name is the answer when no file exists; ReadSideImage then returns null for that
      // name, which callers take as "no image".
      for (const std::string &name : names)
        if (std::filesystem::exists(name))
          return name;
      return names.back();
    }

    template <typename TImage>
    void WriteSideImage(const TImage *image, const std::string &path)
    {
      // The writer is given the path handed to the callback, not the final one, so the ITK format
      // is chosen from the ending of that path.
      try
      {
        WriteBesideTarget(path,
                          [image](const std::string &target)
                          {
                            auto writer = itk::ImageFileWriter<TImage>::New();
                            writer->SetFileName(target);
                            writer->SetInput(image);
                            writer->Update();
                          });
      }
      catch (const itk::ExceptionObject &e)
      {
        // ITK exceptions derive from std::exception, so this handler has to stay first to be
        // reached. GetDescription gives the bare message, without the source location.
        vornThrow() << "Cannot write '" << path << "': " << e.GetDescription();
      }
      catch (const std::exception &e)
      {
        vornThrow() << "Cannot write '" << path << "': " << e.what();
      }
    }

    // Null when the file cannot be read (or is cut short).
    template <typename TImage>
    typename TImage::Pointer ReadSideImage(const std::string &path)
    {
      // Side images are optional, so errors on the way end in a null result instead of stopping
      // the load.
      try
      {
        // A pipe or a device is no side image (it would be waited on).
        IOUtil::RequireRegularFile(path);
        // A compressed file is inflated once: NIfTI pixels come from one
        // verified pass, NRRD's IO verifies its stream itself.
        auto reader = itk::ImageFileReader<TImage>::New();
        reader->SetFileName(path);
        const itk::ImageIOBase::Pointer io = OnePassNiftiImageIO::CreateForReading(path);
        if (io.IsNull())
          return nullptr;
        // Setting the IO object explicitly keeps the reader from choosing one by itself. Place
        // runs after the update because it works on the image the reader has produced.
        reader->SetImageIO(io);
        ImageIOGeometryCheck::ReadOnce(io, path, [&] { reader->Update(); });
        NiftiSformGeometry::Place(io, reader->GetOutput());
        // The returned smart pointer holds a reference of its own, so the image outlives the local
        // reader.
        return reader->GetOutput();
      }
      catch (const std::exception &)
      {
        return nullptr;
      }
    }

    // These words are the file's vocabulary: ReadCompartments compares against the same strings,
    // so changing one here makes existing files lose that compartment on load. A null result makes
    // WriteCompartment leave out the "model" element.
    const char *ModelKind(const DiffusionSignalModel<double> *m)
    {
      if (dynamic_cast<const StickModel<double> *>(m))
        return "stick";
      if (dynamic_cast<const TensorModel<double> *>(m))
        return "tensor";
      if (dynamic_cast<const RawShModel<double> *>(m))
        return "prototype";
      if (dynamic_cast<const BallModel<double> *>(m))
        return "ball";
      if (dynamic_cast<const AstroStickModel<double> *>(m))
        return "astrosticks";
      if (dynamic_cast<const DotModel<double> *>(m))
        return "dot";
      return nullptr;
    }

    // One compartment record below "image.compartments.c<i>".
    void
    WriteCompartment(ptree &tree, const std::string &prefix, const char *type, const DiffusionSignalModel<double> *m)
    {
      // Writes the common entries around a part that depends on the concrete type. The model must
      // not be null, since its ID is read at the end. The prefix must end with a dot, because the
      // key names are appended to it directly.
      Put(tree, prefix + "type", std::string(type));
      const char *kind = ModelKind(m);
      if (kind != nullptr)
        Put(tree, prefix + "model", std::string(kind));
      if (auto *stick = dynamic_cast<const StickModel<double> *>(m))
      {
        Put(tree, prefix + "d", stick->m_Diffusivity);
        Put(tree, prefix + "t2", stick->m_T2);
        Put(tree, prefix + "t1", stick->m_T1);
      }
      else if (auto *tensor = dynamic_cast<const TensorModel<double> *>(m))
      {
        // Only the diagonal of the kernel tensor is stored, and ReadCompartments fills just these
        // three entries.
        Put(tree, prefix + "d1", tensor->m_KernelTensor(0, 0));
        Put(tree, prefix + "d2", tensor->m_KernelTensor(1, 1));
        Put(tree, prefix + "d3", tensor->m_KernelTensor(2, 2));
        Put(tree, prefix + "t2", tensor->m_T2);
        Put(tree, prefix + "t1", tensor->m_T1);
      }
      else if (auto *prototype = dynamic_cast<const RawShModel<double> *>(m))
      {
        Put(tree, prefix + "minFA", prototype->m_FaRange.first);
        Put(tree, prefix + "maxFA", prototype->m_FaRange.second);
        Put(tree, prefix + "minADC", prototype->m_AdcRange.first);
        Put(tree, prefix + "maxADC", prototype->m_AdcRange.second);
        Put(tree, prefix + "maxNumSamples", prototype->m_MaxNumKernels);
        Put(tree, prefix + "numSamples", prototype->GetNumberOfPrototypes());
        const int order = prototype->m_ShOrder;
        // The number of spherical harmonics of even order up to the given one: order 4 gives 5 * 6
        // / 2 = 15. ReadCompartments demands this many "coeffs" entries for each kernel, so the
        // length of the stored coefficient vectors has to agree with the order.
        Put(tree, prefix + "numCoeffs", (order + 1) * (order + 2) / 2);
        for (unsigned int j = 0; j < prototype->GetNumberOfPrototypes(); ++j)
        {
          const std::string kernel = prefix + "kernels." + std::to_string(j) + ".";
          // Coefficients, B0 signals and directions are parallel lists with one entry per
          // prototype. The checked access throws if one of them is shorter than the others.
          const vnl_vector<double> &c = prototype->m_ShCoefficients.at(j);
          for (unsigned int k = 0; k < c.size(); ++k)
            Put(tree, kernel + "coeffs." + std::to_string(k), c[k]);
          Put(tree, kernel + "B0", prototype->m_B0Signals.at(j));
          // The direction, which older readers ignore.
          const auto &direction = prototype->m_PrototypeDirections.at(j);
          Put(tree, kernel + "dir.x", direction[0]);
          Put(tree, kernel + "dir.y", direction[1]);
          Put(tree, kernel + "dir.z", direction[2]);
        }
      }
      else if (auto *ball = dynamic_cast<const BallModel<double> *>(m))
      {
        Put(tree, prefix + "d", ball->m_Diffusivity);
        Put(tree, prefix + "t2", ball->m_T2);
        Put(tree, prefix + "t1", ball->m_T1);
      }
      else if (auto *astro = dynamic_cast<const AstroStickModel<double> *>(m))
      {
        Put(tree, prefix + "d", astro->m_Diffusivity);
        Put(tree, prefix + "t2", astro->m_T2);
        Put(tree, prefix + "t1", astro->m_T1);
        Put(tree, prefix + "randomize", astro->m_RandomizeSticks);
      }
      else if (auto *dot = dynamic_cast<const DotModel<double> *>(m))
      {
        Put(tree, prefix + "t2", dot->m_T2);
        Put(tree, prefix + "t1", dot->m_T1);
      }
      Put(tree, prefix + "ID", m->m_CompartmentId);
    }
  } // namespace

  // Reads one value below a node; the tag may be a dotted path such as "spline.sampling". A number
  // that is not finite is an error even for an optional tag. Otherwise a readable value is
  // returned, and a missing or unreadable one either throws, if essential, or gives the default
  // and is noted in m_MissingTags.
  template <class ParameterType>
  ParameterType NerosimParameters::ReadVal(const std::pair<const std::string, boost::property_tree::ptree> &node,
                                           std::string tag,
                                           ParameterType defaultValue,
                                           bool essential)
  {
    const boost::optional<const ptree &> child = node.second.get_child_optional(tag);
    // A number must be finite, whichever type it is read as.
    if constexpr (std::is_arithmetic_v<ParameterType> && !std::is_same_v<ParameterType, bool>)
      if (child && NonFiniteNumber(child->data()))
        vornThrow() << "its element \"" << node.first << "." << tag << "\" holds \"" << child->data()
                    << "\", no finite number";
    // Parsing goes into a separate variable, since a failed stream read can overwrite its target;
    // the default must come through untouched.
    ParameterType value{};
    if (child && Parse(child->data(), value))
      return value;
    if (essential)
      vornThrow() << "Parameter file corrupted. Essential tag is missing: '" << tag << "'";
    // The noise type is left out of the report because its absence is normal: SaveParameters
    // writes none when the set has no noise model.
    if (tag != "artifacts.noisetype")
    {
      VORN_INFO << "Tag '" << tag << "' not found. Using default value '" << DefaultText(defaultValue) << "'.";
      m_MissingTags += "\n- ";
      m_MissingTags += tag;
    }
    return defaultValue;
  }

  // The template is defined in this source file, so code elsewhere can link only against the types
  // listed here. A further type needs its own line and matching Parse and DefaultText overloads.
  template bool NerosimParameters::ReadVal<bool>(const NodeType &, std::string, bool, bool);
  template unsigned int NerosimParameters::ReadVal<unsigned int>(const NodeType &, std::string, unsigned int, bool);
  template int NerosimParameters::ReadVal<int>(const NodeType &, std::string, int, bool);
  template float NerosimParameters::ReadVal<float>(const NodeType &, std::string, float, bool);
  template double NerosimParameters::ReadVal<double>(const NodeType &, std::string, double, bool);
  template std::string NerosimParameters::ReadVal<std::string>(const NodeType &, std::string, std::string, bool);

  // Writes the parameter file and its side files; an empty name does nothing. The steps run one
  // after the other, and an error ends the sequence, so files finished before it stay on disk.
  void NerosimParameters::SaveParameters(std::string fileName) const
  {
    if (fileName.empty())
      return;
    // The side files are named after the completed name: "run" gives run.nsx, run.nsx.bvals and
    // run.nsx_MASK.nii.gz. Loading adds no ending, so there the full name has to be given.
    if (!EndsWith(fileName, ".nsx"))
      fileName += ".nsx";
    const std::string &name = fileName;
    // Text produced by functions that follow the C locale, rather than by the classic streams
    // above, gets a decimal point as well.
    const LocaleSwitch localeSwitch("C");

    ptree tree;
    const FiberGenerationParameters &f = m_FiberGen;
    Put(tree, "nerosim.fibers.distribution", static_cast<int>(f.m_Distribution));
    Put(tree, "nerosim.fibers.variance", f.m_Variance);
    Put(tree, "nerosim.fibers.density", f.m_Density);
    Put(tree, "nerosim.fibers.spline.sampling", f.m_Sampling);
    Put(tree, "nerosim.fibers.spline.tension", f.m_Tension);
    Put(tree, "nerosim.fibers.spline.continuity", f.m_Continuity);
    Put(tree, "nerosim.fibers.spline.bias", f.m_Bias);
    const char *axes[] = {"x", "y", "z"};
    for (unsigned int i = 0; i < 3; ++i)
      Put(tree, std::string("nerosim.fibers.rotation.") + axes[i], f.m_Rotation[i]);
    for (unsigned int i = 0; i < 3; ++i)
      Put(tree, std::string("nerosim.fibers.translation.") + axes[i], f.m_Translation[i]);
    for (unsigned int i = 0; i < 3; ++i)
      Put(tree, std::string("nerosim.fibers.scale.") + axes[i], f.m_Scale[i]);

    const SignalGenerationParameters &s = m_SignalGen;
    for (unsigned int i = 0; i < 3; ++i)
      Put(tree,
          std::string("nerosim.image.basic.size.") + axes[i],
          static_cast<unsigned long>(s.m_ImageRegion.GetSize(i)));
    for (unsigned int i = 0; i < 3; ++i)
      Put(tree, std::string("nerosim.image.basic.spacing.") + axes[i], s.m_ImageSpacing[i]);
    for (unsigned int i = 0; i < 3; ++i)
      Put(tree, std::string("nerosim.image.basic.origin.") + axes[i], s.m_ImageOrigin[i]);
    // The matrix is stored row by row as d1 to d9: row 1, column 2 (counted from 0) becomes d6.
    // ReadImageElement fills it in the order in which the entries stand, so that order must not
    // change.
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        Put(tree, "nerosim.image.basic.direction.d" + std::to_string(r * 3 + c + 1), s.m_ImageDirection(r, c));

    // Both gradient files staged and put into place together (.bvecs first).
    WriteBesideTarget(name + ".bvals", [&](const std::string &stagedBvals) {
      // Cuts the six characters of ".bvals" off the staged path so that both files share a stem.
      // This relies on the staged path ending in ".bvals". The gradients and the b-value go into
      // these two files only; the XML gets no key for them.
      const std::string stagedStem = stagedBvals.substr(0, stagedBvals.size() - 6);
      gradients::WriteBvalsBvecs(stagedBvals, stagedStem + ".bvecs", s.GetItkGradientContainer(), s.m_Bvalue);
    });

    const MiscNerosimParameters &m = m_Misc;
    // Enumerations are stored as their numbers and cast back on loading, so the numeric values of
    // the enumerators are part of the file format. Reordering them would change the meaning of
    // existing files.
    Put(tree, "nerosim.image.acquisitiontype", static_cast<int>(s.m_AcquisitionType));
    Put(tree, "nerosim.image.coilsensitivityprofile", static_cast<int>(s.m_CoilSensitivityProfile));
    Put(tree, "nerosim.image.numberofcoils", s.m_NumberOfCoils);
    Put(tree, "nerosim.image.reversephase", s.m_ReversePhase);
    Put(tree, "nerosim.image.partialfourier", s.m_PartialFourier);
    Put(tree, "nerosim.image.noisevariance", s.m_NoiseVariance);
    Put(tree, "nerosim.image.trep", s.m_tRep);
    Put(tree, "nerosim.image.tinv", s.m_tInv);
    Put(tree, "nerosim.image.signalScale", s.m_SignalScale);
    Put(tree, "nerosim.image.tEcho", s.m_tEcho);
    Put(tree, "nerosim.image.tLine", s.m_tLine);
    Put(tree, "nerosim.image.tInhom", s.m_tInhom);
    Put(tree, "nerosim.image.echoTrainLength", s.m_EchoTrainLength);
    Put(tree, "nerosim.image.simulatekspace", s.m_SimulateKspace);
    Put(tree, "nerosim.image.axonRadius", s.m_AxonRadius);
    Put(tree, "nerosim.image.doSimulateRelaxation", s.m_DoSimulateRelaxation);
    Put(tree, "nerosim.image.doDisablePartialVolume", s.m_DoDisablePartialVolume);
    Put(tree, "nerosim.image.artifacts.spikesnum", s.m_SpikesNum);
    Put(tree, "nerosim.image.artifacts.spikesscale", s.m_SpikesScale);
    Put(tree, "nerosim.image.artifacts.kspaceLineOffset", s.m_KspaceLineOffset);
    Put(tree, "nerosim.image.artifacts.eddyStrength", s.m_EddyStrength);
    Put(tree, "nerosim.image.artifacts.eddyTau", s.m_EddyTau);
    Put(tree, "nerosim.image.artifacts.aliasingfactor", s.m_AliasingFactor);
    Put(tree, "nerosim.image.artifacts.drift", s.m_Drift);
    Put(tree, "nerosim.image.artifacts.doAddMotion", s.m_DoAddMotion);
    Put(tree, "nerosim.image.artifacts.randomMotion", s.m_RandomMotion);
    for (unsigned int i = 0; i < 3; ++i)
      Put(tree, "nerosim.image.artifacts.translation" + std::to_string(i), s.m_Translation[i]);
    for (unsigned int i = 0; i < 3; ++i)
      Put(tree, "nerosim.image.artifacts.rotation" + std::to_string(i), s.m_Rotation[i]);
    // The text is stored, not the flags made from it. Loading a file that says "random" therefore
    // draws the moving volumes again.
    Put(tree, "nerosim.image.artifacts.motionvolumes", m.m_MotionVolumesBox);
    Put(tree, "nerosim.image.artifacts.addringing", s.m_AddRinging);
    Put(tree, "nerosim.image.artifacts.zeroringing", s.m_ZeroRinging);
    Put(tree, "nerosim.image.artifacts.addnoise", m.m_DoAddNoise);
    Put(tree, "nerosim.image.artifacts.addghosts", m.m_DoAddGhosts);
    Put(tree, "nerosim.image.artifacts.addaliasing", m.m_DoAddAliasing);
    Put(tree, "nerosim.image.artifacts.addspikes", m.m_DoAddSpikes);
    Put(tree, "nerosim.image.artifacts.addeddycurrents", m.m_DoAddEddyCurrents);
    Put(tree, "nerosim.image.artifacts.doAddDistortions", m.m_DoAddDistortions);
    Put(tree, "nerosim.image.artifacts.doAddDrift", s.m_DoAddDrift);
    Put(tree, "nerosim.image.outputvolumefractions", m.m_OutputVolumeFractions);
    Put(tree, "nerosim.image.showadvanced", m.m_ShowAdvancedSignalOptions);
    Put(tree, "nerosim.image.signalmodelstring", m.m_SignalModelString);
    Put(tree, "nerosim.image.artifactmodelstring", m.m_ArtifactModelString);
    Put(tree, "nerosim.image.outpath", m.m_OutputPath);
    Put(tree, "nerosim.fibers.realtime", m.m_RealTimeFibers);
    Put(tree, "nerosim.fibers.showadvanced", m.m_ShowAdvancedFiberOptions);
    Put(tree, "nerosim.fibers.constantradius", m.m_ConstantRadius);
    Put(tree, "nerosim.fibers.includeFiducials", m.m_IncludeFiducials);

    // This variance belongs to the noise model and is separate from the m_NoiseVariance written
    // above. Without a model neither key is written, and on loading the absent type leaves the set
    // without noise.
    if (m_NoiseModel)
    {
      Put(tree, "nerosim.image.artifacts.noisevariance", m_NoiseModel->GetNoiseVariance());
      if (dynamic_cast<RicianNoiseModel<double> *>(m_NoiseModel.get()))
        Put(tree, "nerosim.image.artifacts.noisetype", std::string("rice"));
      else if (dynamic_cast<ChiSquareNoiseModel<double> *>(m_NoiseModel.get()))
        Put(tree, "nerosim.image.artifacts.noisetype", std::string("chisquare"));
    }

    // One counter runs over both lists, so a stick and a ball become c0 of type "fiber" and c1 of
    // type "non-fiber". It advances only for models that are written, which keeps the numbers free
    // of gaps.
    unsigned int record = 0;
    for (const ModelListType *list : {&m_FiberModelList, &m_NonFiberModelList})
      for (const ModelPointer &model : *list)
      {
        if (!model)
          continue;
        const std::string prefix = "nerosim.image.compartments.c" + std::to_string(record++) + ".";
        WriteCompartment(tree, prefix, list == &m_FiberModelList ? "fiber" : "non-fiber", model.get());
        if (model->m_VolumeFractionImage.IsNotNull())
        {
          // The image is named by the compartment ID and not by the record number, because the
          // loader looks it up by ID. Two compartments with the same ID would share one file name,
          // so the IDs must differ.
          const std::string id = std::to_string(model->m_CompartmentId);
          WriteSideImage(model->m_VolumeFractionImage.GetPointer(), name + "_VOLUME" + id + ".nii.gz");
          VORN_INFO << "Volume fraction image for compartment " << id << " saved.";
        }
      }

    try
    {
      WriteBesideTarget(name,
                        [&tree](const std::string &target)
                        {
                          boost::property_tree::write_xml(
                              target,
                              tree,
                              std::locale::classic(),
                              boost::property_tree::xml_writer_make_settings<std::string>(' ', 2, "utf-8"));
                        });
    }
    catch (const vorn::Exception &)
    {
      // An exception of this library passes on with its own text instead of being wrapped in a
      // second message.
      throw;
    }
    catch (const std::exception &e)
    {
      vornThrow() << "Cannot write the parameter file '" << name << "': " << e.what();
    }

    // Nothing in the XML says whether a frequency map or a mask exists. ReadSideImages finds them
    // by these file names, so the endings here and there must stay the same.
    if (s.m_FrequencyMap.IsNotNull())
      WriteSideImage(s.m_FrequencyMap.GetPointer(), name + "_FMAP.nii.gz");
    else
      VORN_INFO << "No frequency map saved.";
    if (s.m_MaskImage.IsNotNull())
      WriteSideImage(s.m_MaskImage.GetPointer(), name + "_MASK.nii.gz");
    else
      VORN_INFO << "No mask image saved.";
  }

  // Loads a parameter file, or only seeds the C random generator and clears the missing-tag list
  // when the name is empty. A tag the file lacks mostly keeps the value this set had before,
  // because the copy being filled starts from the present settings and not from the constructor
  // defaults.
  void NerosimParameters::LoadParameters(std::string fileName, bool fixSeed)
  {
    if (fileName.empty())
    {
      srand(fixSeed ? 0u : static_cast<unsigned int>(time(nullptr)));
      m_MissingTags = "";
      return;
    }
    // Read into a copy: an error midway leaves this set as it was.
    NerosimParameters loaded(*this);
    try
    {
      loaded.LoadInto(fileName, fixSeed);
    }
    catch (const itk::ExceptionObject &e)
    {
      // Comes before the general handler because ITK exceptions are standard exceptions too. Both
      // add the file name, which messages such as "its element ..." from further down do not
      // contain.
      vornThrow() << "Cannot load the parameter file '" << fileName << "': " << e.GetDescription();
    }
    catch (const std::exception &e)
    {
      vornThrow() << "Cannot load the parameter file '" << fileName << "': " << e.what();
    }
    *this = loaded;
  }

  // Does the reading for LoadParameters and may throw at any point, leaving this object half
  // filled. That is why it is called on a copy. It first checks that the XML is well formed, then
  // walks the tree, updates the models and finally reads the side images.
  void NerosimParameters::LoadInto(const std::string &fileName, bool fixSeed)
  {
    using Generator = itk::Statistics::MersenneTwisterRandomVariateGenerator;
    // This generator is used for the random choice of moving volumes; srand serves code that draws
    // from the C library's rand. With fixSeed both start from 0, so loading a file with "random"
    // motion twice gives the same volumes.
    const Generator::Pointer randGen = Generator::New();
    if (fixSeed)
    {
      srand(0);
      randGen->SetSeed(0);
    }
    else
    {
      srand(static_cast<unsigned int>(time(nullptr)));
      randGen->SetSeed(); // time and processor clock
    }

    m_MissingTags = "";
    const std::string &name = fileName;
    // NonFiniteNumber reads with strtod, which takes its decimal point from the C locale. Under a
    // locale with a decimal comma it would stop at the point in "1.5".
    const LocaleSwitch localeSwitch("C");
    // The file is read twice (its closing tags, then its tree): no pipe.
    IOUtil::RequireRegularFile(name);

    // The property tree's parser takes a closing tag of another name: the
    // document is parsed once more by the same parser with that check on.
    {
      std::ifstream file(name, std::ios::binary);
      std::vector<char> text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      // The parser expects a zero-terminated buffer, and the bytes read from the file have no
      // terminator.
      text.push_back('\0');
      namespace rapidxml = boost::property_tree::detail::rapidxml;
      rapidxml::xml_document<char> document;
      try
      {
        // The non-destructive mode leaves the buffer as read, which keeps the error position below
        // a true byte offset. The document points into the buffer, so the buffer has to be
        // declared first and outlive it.
        document.parse<rapidxml::parse_validate_closing_tags | rapidxml::parse_non_destructive>(text.data());
      }
      catch (const rapidxml::parse_error &failure)
      {
        // The parser reports a pointer into the buffer, and subtracting the start turns it into an
        // offset counted from 0. With no position, -1 keeps the "at byte" part out of the message.
        const std::ptrdiff_t at = failure.where<char>() ? failure.where<char>() - text.data() : -1;
        vornThrow() << "it is no well-formed XML: " << failure.what() << (at >= 0 ? " at byte " : "")
                    << (at >= 0 ? std::to_string(at) : std::string());
      }
    }
    ptree tree;
    // With flags of 0 the reader keeps comments as nodes and does not trim white space, which is
    // why the loops skip nodes by IsEntry and the number parsing allows space around a value.
    boost::property_tree::read_xml(name, tree, 0, std::locale::classic());

    // The copy still carries the models of the previous settings. Without clearing them the
    // compartments of the file would be appended to the old ones, and an old noise model would
    // survive a file without noise.
    m_FiberModelList.clear();
    m_NonFiberModelList.clear();
    m_NoiseModel.reset();

    const char *axes[] = {"x", "y", "z"};
    // A file without a "nerosim" root makes get_child throw, which ends as a load error. Children
    // other than "fibers" and "image", comments among them, are passed over.
    for (const NodeType &v : tree.get_child("nerosim"))
    {
      if (v.first == "fibers")
      {
        FiberGenerationParameters &f = m_FiberGen;
        m_Misc.m_RealTimeFibers = ReadVal<bool>(v, "realtime", m_Misc.m_RealTimeFibers);
        m_Misc.m_ShowAdvancedFiberOptions = ReadVal<bool>(v, "showadvanced", m_Misc.m_ShowAdvancedFiberOptions);
        m_Misc.m_ConstantRadius = ReadVal<bool>(v, "constantradius", m_Misc.m_ConstantRadius);
        m_Misc.m_IncludeFiducials = ReadVal<bool>(v, "includeFiducials", m_Misc.m_IncludeFiducials);
        // Unlike the values around it, a missing distribution falls back to uniform and not to the
        // previous setting. The number 1 means Gaussian; other numbers mean uniform.
        f.m_Distribution = ReadVal<unsigned int>(v, "distribution", 0) == 1
                               ? FiberGenerationParameters::DistributionGaussian
                               : FiberGenerationParameters::DistributionUniform;
        f.m_Variance = ReadVal<double>(v, "variance", f.m_Variance);
        f.m_Density = ReadVal<unsigned int>(v, "density", f.m_Density);
        f.m_Sampling = ReadVal<double>(v, "spline.sampling", f.m_Sampling);
        f.m_Tension = ReadVal<double>(v, "spline.tension", f.m_Tension);
        f.m_Continuity = ReadVal<double>(v, "spline.continuity", f.m_Continuity);
        f.m_Bias = ReadVal<double>(v, "spline.bias", f.m_Bias);
        for (unsigned int i = 0; i < 3; ++i)
          f.m_Rotation[i] = ReadVal<double>(v, std::string("rotation.") + axes[i], f.m_Rotation[i]);
        for (unsigned int i = 0; i < 3; ++i)
          f.m_Translation[i] = ReadVal<double>(v, std::string("translation.") + axes[i], f.m_Translation[i]);
        for (unsigned int i = 0; i < 3; ++i)
          f.m_Scale[i] = ReadVal<double>(v, std::string("scale.") + axes[i], f.m_Scale[i]);
      }
      else if (v.first == "image")
      {
        ReadImageElement(v, *randGen, name);
      }
    }

    // The compartments were created without a gradient list, so they get the loaded scheme here,
    // after the whole tree has been read.
    UpdateSignalModels();

    // Has to follow the tree, because a mask replaces the size, spacing, origin and direction read
    // from the XML.
    ReadSideImages(name);
  }

  // Produces the same report as ReadVal for the tags that ReadImageElement checks itself, namely
  // size and spacing.
  void NerosimParameters::ReportDefault(const std::string &tag, const std::string &defaultText)
  {
    VORN_INFO << "Tag '" << tag << "' not found. Using default value '" << defaultText << "'.";
    m_MissingTags += "\n- ";
    m_MissingTags += tag;
  }

  // Fills the signal settings from the "image" element. The later steps depend on earlier ones:
  // the motion flags need the number of volumes, and the compartments copy the b-value, so the
  // gradient scheme has to be read before both.
  void NerosimParameters::ReadImageElement(const NodeType &v, RandomGeneratorType &randGen, const std::string &name)
  {
    SignalGenerationParameters &s = m_SignalGen;
    MiscNerosimParameters &m = m_Misc;
    m.m_SignalModelString = ReadVal<std::string>(v, "signalmodelstring", m.m_SignalModelString);
    m.m_ArtifactModelString = ReadVal<std::string>(v, "artifactmodelstring", m.m_ArtifactModelString);
    m.m_OutputPath = ReadVal<std::string>(v, "outpath", m.m_OutputPath);
    m.m_OutputVolumeFractions = ReadVal<bool>(v, "outputvolumefractions", m.m_OutputVolumeFractions);
    m.m_ShowAdvancedSignalOptions = ReadVal<bool>(v, "showadvanced", m.m_ShowAdvancedSignalOptions);
    m.m_DoAddDistortions = ReadVal<bool>(v, "artifacts.doAddDistortions", m.m_DoAddDistortions);
    m.m_DoAddNoise = ReadVal<bool>(v, "artifacts.addnoise", m.m_DoAddNoise);
    m.m_DoAddGhosts = ReadVal<bool>(v, "artifacts.addghosts", m.m_DoAddGhosts);
    m.m_DoAddAliasing = ReadVal<bool>(v, "artifacts.addaliasing", m.m_DoAddAliasing);
    m.m_DoAddSpikes = ReadVal<bool>(v, "artifacts.addspikes", m.m_DoAddSpikes);
    m.m_DoAddEddyCurrents = ReadVal<bool>(v, "artifacts.addeddycurrents", m.m_DoAddEddyCurrents);

    const char *axes[] = {"x", "y", "z"};
    // A size or spacing the file gives must be one an image can have; only a
    // missing one keeps its value.
    const auto present = [&v](const std::string &tag) -> boost::optional<std::string> {
      // Tells an absent element from one with a bad value, which ReadVal treats alike. The first
      // keeps the present value, the second is refused.
      const boost::optional<const ptree &> child = v.second.get_child_optional(tag);
      return child ? boost::optional<std::string>(child->data()) : boost::none;
    };
    const auto refuse = [&v](const std::string &tag, const std::string &text, const char *what) {
      vornThrow() << "its element \"" << v.first << "." << tag << "\" holds \"" << text << "\", " << what;
    };
    for (unsigned int i = 0; i < 3; ++i)
    {
      const std::string tag = std::string("basic.size.") + axes[i];
      const boost::optional<std::string> text = present(tag);
      // Read as a signed number so that "-3" parses and fails the range test. "0", "65536" and
      // "12.5" are refused as well, each with the text quoted in the message.
      int size = 0;
      if (!text)
        ReportDefault(tag, DefaultText(static_cast<unsigned long>(s.m_ImageRegion.GetSize(i))));
      else if (!Parse(*text, size) || size < 1 || size > 65535)
        refuse(tag, *text, "no image size of 1 to 65535");
      else
        s.m_ImageRegion.SetSize(i, static_cast<itk::SizeValueType>(size));
    }
    for (unsigned int i = 0; i < 3; ++i)
    {
      const std::string tag = std::string("basic.spacing.") + axes[i];
      const boost::optional<std::string> text = present(tag);
      // The comparison is written as a negation so that a value that is no number fails it too. A
      // text too large for a float, such as "1e39", already fails in Parse.
      float spacing = 0;
      if (!text)
        ReportDefault(tag, DefaultText(s.m_ImageSpacing[i]));
      else if (!Parse(*text, spacing) || !std::isfinite(spacing) || !(spacing > 0))
        refuse(tag, *text, "no spacing: a finite number above 0");
      else
        s.m_ImageSpacing[i] = spacing;
    }
    for (unsigned int i = 0; i < 3; ++i)
      s.m_ImageOrigin[i] = ReadVal<float>(v, std::string("basic.origin.") + axes[i], s.m_ImageOrigin[i]);

    // Counts accepted entries, since comments in the element are skipped. Position decides, not
    // the name: the sixth entry (entry = 5) goes to row 5 / 3 = 1 and column 5 % 3 = 2.
    unsigned int entry = 0;
    bool warned = false;
    for (const NodeType &child : v.second.get_child("basic.direction"))
    {
      if (!IsEntry(child))
        continue;
      if (entry >= 9)
      {
        if (!warned)
          VORN_WARN << "vornNerosimParameters: image.basic.direction holds more than nine entries; the ones after the "
                       "ninth are ignored.";
        warned = true;
        continue;
      }
      // An entry that is no number makes the cast throw and the load fail; there is no default for
      // a single matrix entry.
      s.m_ImageDirection(entry / 3, entry % 3) = static_cast<double>(lexical_cast<float>(child.second.data()));
      ++entry;
    }
    // The image's axes: nine entries of a rotation (stored in single
    // precision), or the simulated image lies elsewhere than the file says.
    if (entry < 9)
      vornThrow() << "its element \"" << v.first << ".basic.direction\" holds " << entry
                  << " entries; a direction matrix has 9";
    // Compares the products of each pair of columns with the identity matrix; b starts at a
    // because the product is symmetric. Columns (1, 0, 0) and (0.6, 0.8, 0) give 0.6 and are
    // refused, while a squared length of 1.00005 passes. The negated test also refuses values that
    // are no numbers. SetWorldGradientDirections depends on this property when it uses the
    // transpose as the inverse.
    for (unsigned int a = 0; a < 3; ++a)
      for (unsigned int b = a; b < 3; ++b)
      {
        double dot = 0;
        for (unsigned int r = 0; r < 3; ++r)
          dot += s.m_ImageDirection(r, a) * s.m_ImageDirection(r, b);
        if (!(std::fabs(dot - (a == b ? 1.0 : 0.0)) <= 1e-4))
          vornThrow() << "its element \"" << v.first << ".basic.direction\" is no rotation: columns " << a
                      << " and " << b << " have the product " << dot << " (a rotation's columns are unit vectors at "
                      << "right angles)";
      }

    s.m_AcquisitionType = static_cast<SignalGenerationParameters::AcquisitionType>(
        ReadVal<int>(v, "acquisitiontype", static_cast<int>(s.m_AcquisitionType)));
    s.m_CoilSensitivityProfile = static_cast<SignalGenerationParameters::CoilSensitivityProfile>(
        ReadVal<int>(v, "coilsensitivityprofile", static_cast<int>(s.m_CoilSensitivityProfile)));
    s.m_NumberOfCoils = ReadVal<unsigned int>(v, "numberofcoils", s.m_NumberOfCoils);
    s.m_ReversePhase = ReadVal<bool>(v, "reversephase", s.m_ReversePhase);
    s.m_PartialFourier = ReadVal<float>(v, "partialfourier", s.m_PartialFourier);
    s.m_NoiseVariance = ReadVal<float>(v, "noisevariance", s.m_NoiseVariance);
    s.m_tRep = ReadVal<float>(v, "trep", s.m_tRep);
    s.m_tInv = ReadVal<float>(v, "tinv", s.m_tInv);
    s.m_SignalScale = ReadVal<float>(v, "signalScale", s.m_SignalScale);
    s.m_tEcho = ReadVal<float>(v, "tEcho", s.m_tEcho);
    s.m_tLine = ReadVal<float>(v, "tLine", s.m_tLine);
    s.m_tInhom = ReadVal<float>(v, "tInhom", s.m_tInhom);
    s.m_EchoTrainLength = ReadVal<unsigned int>(v, "echoTrainLength", s.m_EchoTrainLength);
    s.m_SimulateKspace = ReadVal<bool>(v, "simulatekspace", s.m_SimulateKspace);
    s.m_AxonRadius = ReadVal<double>(v, "axonRadius", s.m_AxonRadius);
    s.m_SpikesNum = ReadVal<unsigned int>(v, "artifacts.spikesnum", s.m_SpikesNum);
    s.m_SpikesScale = ReadVal<float>(v, "artifacts.spikesscale", s.m_SpikesScale);
    s.m_KspaceLineOffset = ReadVal<float>(v, "artifacts.kspaceLineOffset", s.m_KspaceLineOffset);
    s.m_EddyStrength = ReadVal<float>(v, "artifacts.eddyStrength", s.m_EddyStrength);
    s.m_EddyTau = ReadVal<float>(v, "artifacts.eddyTau", s.m_EddyTau);
    s.m_AliasingFactor = ReadVal<float>(v, "artifacts.aliasingfactor", s.m_AliasingFactor);
    s.m_Drift = ReadVal<float>(v, "artifacts.drift", s.m_Drift);
    s.m_AddRinging = ReadVal<bool>(v, "artifacts.addringing", s.m_AddRinging);
    s.m_ZeroRinging = ReadVal<int>(v, "artifacts.zeroringing", s.m_ZeroRinging);
    s.m_DoSimulateRelaxation = ReadVal<bool>(v, "doSimulateRelaxation", s.m_DoSimulateRelaxation);
    s.m_DoDisablePartialVolume = ReadVal<bool>(v, "doDisablePartialVolume", s.m_DoDisablePartialVolume);
    s.m_DoAddMotion = ReadVal<bool>(v, "artifacts.doAddMotion", s.m_DoAddMotion);
    s.m_RandomMotion = ReadVal<bool>(v, "artifacts.randomMotion", s.m_RandomMotion);
    s.m_DoAddDrift = ReadVal<bool>(v, "artifacts.doAddDrift", s.m_DoAddDrift);
    for (unsigned int i = 0; i < 3; ++i)
      s.m_Translation[i] = ReadVal<float>(v, "artifacts.translation" + std::to_string(i), s.m_Translation[i]);
    for (unsigned int i = 0; i < 3; ++i)
      s.m_Rotation[i] = ReadVal<float>(v, "artifacts.rotation" + std::to_string(i), s.m_Rotation[i]);

    // The gradient scheme: the side files win over the keys.
    const std::string bvals = name + ".bvals";
    const std::string bvecs = name + ".bvecs";
    // Both files must exist; with only one of them the keys in the XML are used instead.
    if (std::filesystem::exists(bvals) && std::filesystem::exists(bvecs))
    {
      m.m_BvalsFile = bvals;
      m.m_BvecsFile = bvecs;
      const GradientContainerType::Pointer container = gradients::ReadBvalsBvecs(bvals, bvecs, s.m_Bvalue);
      s.SetGradienDirections(GradientContainerType::ConstPointer(container.GetPointer()));
    }
    else
    {
      // Must be set before the gradient list below is passed on, since the split into baseline and
      // weighted volumes uses it.
      s.m_Bvalue = ReadVal<double>(v, "bvalue", s.m_Bvalue);
      SignalGenerationParameters::GradientListType list;
      if (const auto gradientsNode = v.second.get_child_optional("gradients"))
      {
        for (const NodeType &child : *gradientsNode)
        {
          if (!IsEntry(child))
            continue;
          SignalGenerationParameters::GradientType g;
          // A missing component counts as 0 and is listed among the missing tags, so an entry
          // without any components becomes a zero vector.
          g[0] = ReadVal<double>(child, "x", 0);
          g[1] = ReadVal<double>(child, "y", 0);
          g[2] = ReadVal<double>(child, "z", 0);
          list.push_back(g);
        }
      }
      else
      {
        VORN_INFO << "WARNING: Nerosim parameters without any gradient directions loaded.";
      }
      s.SetGradienDirections(list);
    }

    m.m_MotionVolumesBox = ReadVal<std::string>(v, "artifacts.motionvolumes", m.m_MotionVolumesBox);
    // Comes after both ways of reading the gradients, because the flags are sized by the number of
    // volumes.
    ReadMotionVolumes(randGen);

    // An absent or unknown type leaves the noise model null, as LoadInto has reset it.
    const std::string noiseType = ReadVal<std::string>(v, "artifacts.noisetype", "");
    std::shared_ptr<DiffusionNoiseModel<double>> noise;
    if (noiseType == "rice")
      noise = std::make_shared<RicianNoiseModel<double>>();
    else if (noiseType == "chisquare")
      noise = std::make_shared<ChiSquareNoiseModel<double>>();
    if (noise)
    {
      // The model is stored before its variance is read, so a variance that raises an error costs
      // only a warning and the noise model itself stays.
      m_NoiseModel = noise;
      try
      {
        noise->SetNoiseVariance(
            ReadVal<float>(v, "artifacts.noisevariance", static_cast<float>(noise->GetNoiseVariance())));
      }
      catch (const std::exception &e)
      {
        VORN_WARN << "vornNerosimParameters: noise variance not used: " << e.what();
      }
    }

    ReadCompartments(v, name);
  }

  // Turns m_MotionVolumesBox into one flag per volume, true for a volume that moves. The text is
  // either "random", a list of volumes to move or, with minus signs, a list of volumes to keep
  // still. An empty result means that the text gave no usable choice.
  void NerosimParameters::ReadMotionVolumes(RandomGeneratorType &randGen)
  {
    std::vector<bool> &flags = m_SignalGen.m_MotionVolumes;
    const std::string &text = m_Misc.m_MotionVolumesBox;
    const unsigned int numVolumes = m_SignalGen.GetNumVolumes();
    flags.clear();
    if (text == "random")
    {
      // The first volume stays still and draws no number. Each later one moves with the lowest bit
      // of a random integer, so a fixed seed gives the same flags for the same number of volumes.
      for (unsigned int i = 0; i < numVolumes; ++i)
        flags.push_back(i == 0 ? false : (randGen.GetIntegerVariate() & 1u) == 1u);
      return;
    }

    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    std::vector<int> numbers;
    int number = 0;
    // Numbers are separated by white space, and reading stops at the first thing that is no
    // number: "1 2 x 4" gives 1 and 2.
    while (stream >> number)
      numbers.push_back(number);
    // A text without any number, or one that mixes volumes to move and
    // volumes to keep, leaves the flags empty: the simulation's own default
    // applies, and the rest of the file is still read.
    if (numbers.empty())
    {
      VORN_WARN << "vornNerosimParameters: Cannot make sense of string in m_MotionVolumesBox.";
      return;
    }
    const int smallest = *std::min_element(numbers.begin(), numbers.end());
    const int largest = *std::max_element(numbers.begin(), numbers.end());
    if (smallest >= 0)
    {
      // No minus sign: the listed volumes move. "1 3" with five volumes gives false, true, false,
      // true, false. Numbers past the last volume are ignored, and a lone 0 moves only the first
      // volume.
      flags.assign(numVolumes, false);
      for (const int n : numbers)
        if (n < static_cast<int>(numVolumes))
          flags[n] = true;
    }
    else if (largest <= 0)
    {
      // Each number is negative or zero: the listed volumes stay still and the others move. "-1
      // -3" with five volumes gives true, false, true, false, true. A 0 beside negative numbers
      // falls in here and keeps the first volume still.
      flags.assign(numVolumes, true);
      for (const int n : numbers)
        if (-static_cast<long>(n) < static_cast<long>(numVolumes))
          flags[-static_cast<long>(n)] = false;
    }
    else
    {
      VORN_WARN << "vornNerosimParameters: Inconsistent list of numbers in m_MotionVolumesBox.";
    }
  }

  // Creates one model per entry of "compartments" and sorts it into the fiber or non-fiber list,
  // keeping the order of the file within each list. Entries of an unknown kind are skipped before
  // their type or ID is asked for, while a known kind without an ID or type makes the load fail.
  void NerosimParameters::ReadCompartments(const NodeType &v, const std::string &name)
  {
    for (const NodeType &c : v.second.get_child("compartments"))
    {
      if (!IsEntry(c))
        continue;
      const std::string kind = ReadVal<std::string>(c, "model", "", true);
      ModelPointer model;
      if (kind == "stick" || kind == "ball" || kind == "astrosticks")
      {
        // Points to the diffusivity inside the model just created, because the three kinds share
        // the rest of the reading but not that member. It stays valid as long as "model" holds the
        // object. A missing "d" means 0.001 for stick and ball, while astrosticks keep their
        // constructor's value.
        double *diffusivity = nullptr;
        if (kind == "stick")
        {
          auto stick = std::make_shared<StickModel<double>>();
          diffusivity = &stick->m_Diffusivity;
          model = stick;
        }
        else if (kind == "ball")
        {
          auto ball = std::make_shared<BallModel<double>>();
          diffusivity = &ball->m_Diffusivity;
          model = ball;
        }
        else
        {
          auto astro = std::make_shared<AstroStickModel<double>>();
          diffusivity = &astro->m_Diffusivity;
          model = astro;
        }
        *diffusivity = ReadVal<double>(c, "d", kind == "astrosticks" ? *diffusivity : 0.001);
        model->m_T2 = ReadVal<double>(c, "t2", model->m_T2);
        model->m_T1 = ReadVal<double>(c, "t1", model->m_T1);
        // Copies the b-value already read from the gradient files or the "bvalue" key. The
        // gradient list follows later through UpdateSignalModels.
        model->m_BValue = m_SignalGen.m_Bvalue;
        if (auto astro = std::dynamic_pointer_cast<AstroStickModel<double>>(model))
          astro->m_RandomizeSticks = ReadVal<bool>(c, "randomize", astro->m_RandomizeSticks);
        // Essential because the volume fraction file is looked up by this number.
        model->m_CompartmentId = ReadVal<unsigned int>(c, "ID", 0, true);
      }
      else if (kind == "tensor")
      {
        auto tensor = std::make_shared<TensorModel<double>>();
        // Sets only the diagonal; the other entries stay as the constructor left them. A missing
        // "d1" gives 0.002, while "d2" and "d3" keep the constructor's values.
        tensor->m_KernelTensor(0, 0) = ReadVal<double>(c, "d1", 0.002);
        tensor->m_KernelTensor(1, 1) = ReadVal<double>(c, "d2", tensor->m_KernelTensor(1, 1));
        tensor->m_KernelTensor(2, 2) = ReadVal<double>(c, "d3", tensor->m_KernelTensor(2, 2));
        tensor->m_T2 = ReadVal<double>(c, "t2", tensor->m_T2);
        tensor->m_T1 = ReadVal<double>(c, "t1", tensor->m_T1);
        tensor->m_BValue = m_SignalGen.m_Bvalue;
        tensor->m_CompartmentId = ReadVal<unsigned int>(c, "ID", 0, true);
        model = tensor;
      }
      else if (kind == "dot")
      {
        auto dot = std::make_shared<DotModel<double>>();
        dot->m_T2 = ReadVal<double>(c, "t2", 100);
        dot->m_T1 = ReadVal<double>(c, "t1", dot->m_T1);
        dot->m_CompartmentId = ReadVal<unsigned int>(c, "ID", 0, true);
        model = dot;
      }
      else if (kind == "prototype")
      {
        auto prototype = std::make_shared<RawShModel<double>>();
        prototype->m_MaxNumKernels = ReadVal<unsigned int>(c, "maxNumSamples", prototype->m_MaxNumKernels);
        prototype->m_FaRange.second = ReadVal<double>(c, "maxFA", prototype->m_FaRange.second);
        prototype->m_FaRange.first = ReadVal<double>(c, "minFA", prototype->m_FaRange.first);
        prototype->m_AdcRange.second = ReadVal<double>(c, "maxADC", prototype->m_AdcRange.second);
        prototype->m_AdcRange.first = ReadVal<double>(c, "minADC", prototype->m_AdcRange.first);
        prototype->m_CompartmentId = ReadVal<unsigned int>(c, "ID", 0, true);
        // Both counts are essential since they drive the loops below. With numCoeffs = 15 and
        // numSamples = 2 the loops read kernels.0.coeffs.0 to 14 and its B0, then the same for
        // kernels.1.
        const unsigned int numCoeffs = ReadVal<unsigned int>(c, "numCoeffs", 0, true);
        // Without coefficients every evaluation would read an empty vector.
        if (numCoeffs < 1)
          vornThrow() << "Parameter file corrupted. Essential tag is missing: 'numCoeffs'";
        const unsigned int numSamples = ReadVal<unsigned int>(c, "numSamples", 0, true);
        // Each coefficient is essential, so a count larger than what the file holds ends with an
        // error at the first missing entry.
        for (unsigned int j = 0; j < numSamples; ++j)
        {
          const std::string kernel = "kernels." + std::to_string(j) + ".";
          // Grown value by value: a count in the file allocates nothing.
          std::vector<double> values;
          for (unsigned int k = 0; k < numCoeffs; ++k)
            values.push_back(ReadVal<double>(c, kernel + "coeffs." + std::to_string(k), 0, true));
          const double b0 = ReadVal<double>(c, kernel + "B0", 0, true);
          const vnl_vector<double> coefficients(values.data(), static_cast<unsigned int>(values.size()));

          // The direction, when the writer stored one; else the axis of least
          // signal of the coefficients.
          RawShModel<double>::GradientType direction;
          // One missing, unreadable or infinite component discards the whole direction and ends
          // the loop, so a half-read vector is not used.
          bool hasDirection = true;
          const char *axes[] = {"x", "y", "z"};
          for (unsigned int i = 0; i < 3 && hasDirection; ++i)
          {
            const auto text = c.second.get_optional<std::string>(kernel + "dir." + axes[i]);
            hasDirection = text && Parse(*text, direction[i]) && std::isfinite(direction[i]);
          }
          // A stored zero vector has no direction and takes the same path as a missing one. A
          // direction already of unit length to within 1e-12 is passed unchanged, so that saving
          // and loading again does not shift its last digits; (0, 0, 2) becomes (0, 0, 1).
          const double norm = hasDirection ? direction.GetNorm() : 0.0;
          if (norm > 0)
            prototype->AddPrototype(coefficients, b0, std::abs(norm - 1) < 1e-12 ? direction : direction / norm);
          else
            prototype->AddPrototype(coefficients, b0);
        }
        model = prototype;
      }
      else
      {
        continue; // not a kind of this file
      }

      // Decides the list the model goes to, and matches the word SaveParameters chose from the
      // list it came from.
      const std::string type = ReadVal<std::string>(c, "type", "", true);
      if (type == "fiber")
        m_FiberModelList.push_back(model);
      else if (type == "non-fiber")
        m_NonFiberModelList.push_back(model);

      // Named by the ID read as a number, so that the file cannot name
      // another path.
      const std::string stem = name + "_VOLUME" + std::to_string(model->m_CompartmentId);
      // Three formats are accepted, although SaveParameters writes only .nii.gz. If several exist,
      // the compressed NIfTI file wins.
      const std::string path = FirstExisting({stem + ".nii.gz", stem + ".nii", stem + ".nrrd"});
      if (const auto image = ReadSideImage<itk::Image<double, 3>>(path))
      {
        model->m_VolumeFractionImage = image;
        VORN_INFO << "Volume fraction image loaded for compartment " << model->m_CompartmentId;
      }
      else
      {
        VORN_INFO << "No volume fraction image found for compartment " << model->m_CompartmentId;
      }
    }
  }

  // Looks for the frequency map and the mask by name next to the parameter file. Either may be
  // absent, which is only logged.
  void NerosimParameters::ReadSideImages(const std::string &name)
  {
    SignalGenerationParameters &s = m_SignalGen;
    const std::string fmap = FirstExisting({name + "_FMAP.nii.gz", name + "_FMAP.nii", name + "_FMAP.nrrd"});
    if (const auto map = ReadSideImage<SignalGenerationParameters::ItkFloatImgType>(fmap))
    {
      s.m_FrequencyMap = map;
      VORN_INFO << "Frequency map loaded.";
    }
    else
    {
      VORN_INFO << "No frequency map found.";
    }

    const std::string maskName = FirstExisting({name + "_MASK.nii.gz", name + "_MASK.nii", name + "_MASK.nrrd"});
    if (const auto mask = ReadSideImage<SignalGenerationParameters::ItkUcharImgType>(maskName))
    {
      // A mask sets the simulated grid: region, spacing, origin and direction all come from it,
      // overriding the "basic" values in the XML. Editing only the size there has no effect while
      // a mask file lies beside it.
      s.m_MaskImage = mask;
      // The mask's geometry is the simulation's.
      s.m_ImageRegion = mask->GetLargestPossibleRegion();
      for (unsigned int i = 0; i < 3; ++i)
      {
        // The mask stores spacing and origin in double precision and the settings hold them as
        // floats, so small rounding differences between the two are normal.
        s.m_ImageSpacing[i] = static_cast<float>(mask->GetSpacing()[i]);
        s.m_ImageOrigin[i] = static_cast<float>(mask->GetOrigin()[i]);
      }
      s.m_ImageDirection = mask->GetDirection();
      VORN_INFO << "Mask image loaded.";
    }
    else
    {
      VORN_INFO << "No mask image found.";
    }
  }
} // namespace vorn
