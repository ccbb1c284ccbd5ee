/*
 * Runs Gibbs tracking from input images to fibers. GenerateData drives it: it obtains and centres
 * the ODFs, fits the mask to them, reads and checks the parameters, fills in those left at 0,
 * anneals particles in a grid and turns the grid into poly data. The order matters, since the mask
 * and the derived sizes need the ODF image and the weight estimation needs checked parameters.
 * Progress, stop and build requests pass between threads through atomic members, and Fail or the
 * end of a run resets the flags so that no waiting thread hangs.
 */
#ifndef itkGibbsTrackingFilter_hxx
#define itkGibbsTrackingFilter_hxx

#include "itkGibbsTrackingFilter.h"

#include "GibbsEnergyComputer.h"
#include "SphereInterpolator.h"
#include "itkTensorImageToOdfImageFilter.h"
#include "vornException.h"
#include "vornFiberBuilder.h"
#include "vornLog.h"
#include "vornMetropolisHastingsSampler.h"
#include "vornNumericTypes.h"
#include "vornParticleGrid.h"
#include "vornWriteBesideTarget.h"

#include <boost/lexical_cast.hpp>
#include <boost/timer/progress_display.hpp>
#include <itkImageDuplicator.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <itkResampleImageFilter.h>
#include <itkTimeProbe.h>
#include <tinyxml2.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace itk
{
  namespace gibbs_detail
  {
    using Generator = Statistics::MersenneTwisterRandomVariateGenerator;

    /** A private generator: seeded with seed when it is 0 or more, else from the clock. */
    inline Generator::Pointer MakeGenerator(int seed)
    {
      // Estimation and tracking each get their own generator, so with a fixed seed the number of
      // estimation trials does not shift the random sequence of the tracking.
      Generator::Pointer generator = Generator::New();
      if (seed >= 0)
        generator->Initialize(static_cast<Generator::IntegerType>(seed));
      else
        generator->Initialize();
      return generator;
    }

    /** The most annealing steps a run counts: its step counter is a double,
     *  which counts whole steps exactly up to 2^53. */
    constexpr double MostIterations = 9007199254740992.0;

    /** The attribute's whole text as T, finite and at least `least`; throws
     *  the reason, naming the element and the attribute, when it is missing
     *  or is none. */
    template <typename T>
    T ReadAttribute(const tinyxml2::XMLElement &element, const char *name, double least = -std::numeric_limits<double>::infinity())
    {
      const std::string where = std::string("element \"") + element.Name() + "\" attribute \"" + name + "\"";
      const char *text = element.Attribute(name);
      if (!text)
        throw std::runtime_error(where + " is missing");
      T value;
      try
      {
        // The cast takes the text as a whole, so "10 mm" is refused instead of being read as 10.
        value = boost::lexical_cast<T>(text);
      }
      catch (const boost::bad_lexical_cast &)
      {
        throw std::runtime_error(where + " = \"" + text + "\" is no number");
      }
      // The cast accepts texts such as "nan" and "inf", which have to be refused separately.
      if (!std::isfinite(value))
        throw std::runtime_error(where + " = \"" + text + "\" is no finite number");
      // With the default of minus infinity this is never true, so the conversion of least to int
      // in the message only sees a real bound such as 0.
      if (static_cast<double>(value) < least)
        throw std::runtime_error(where + " = \"" + text + "\" is less than " + std::to_string(static_cast<int>(least)));
      return value;
    }

    /** The particle machinery of one run; released sampler and energy first. */
    struct Machinery
    {
      // Members are destroyed in reverse order of declaration, so when an exception unwinds a run,
      // the sampler and the energy go before the grid and interpolator whose raw pointers they
      // were given.
      std::unique_ptr<SphereInterpolator> interpolator;
      std::unique_ptr<vorn::ParticleGrid> grid;
      std::unique_ptr<EnergyComputer> energy;
      std::unique_ptr<vorn::MetropolisHastingsSampler> sampler;
    };
  } // namespace gibbs_detail

  // There are two ways to fail. Missing lookup tables mark the run failed here and throw, while an
  // exception from the grid, energy or sampler becomes a false result, for which the callers log a
  // memory hint and call Fail themselves.
  template <class ItkOdfImageType>
  bool GibbsTrackingFilter<ItkOdfImageType>::MakeMachinery(gibbs_detail::Machinery &machinery,
                                                           float particleLength,
                                                           gibbs_detail::Generator *generator)
  {
    machinery.interpolator = std::make_unique<SphereInterpolator>(m_LutPath);
    if (!machinery.interpolator->IsInValidState)
    {
      Fail();
      vornThrow() << "Unable to load lookup tables.";
    }
    // The block starts after the table check so that the lookup table error is not swallowed and
    // reported as a lack of memory.
    try
    {
      machinery.grid = std::make_unique<vorn::ParticleGrid>(m_MaskImage.GetPointer(), particleLength, 1024);
      machinery.energy = std::make_unique<GibbsEnergyComputer>(m_OdfImage.GetPointer(),
                                                               m_MaskImage.GetPointer(),
                                                               machinery.grid.get(),
                                                               machinery.interpolator.get(),
                                                               generator);
      machinery.sampler = std::make_unique<vorn::MetropolisHastingsSampler>(
        machinery.grid.get(), machinery.energy.get(), generator, m_CurvatureThreshold);
    }
    catch (...)
    {
      return false;
    }
    return true;
  }

  template <class ItkOdfImageType>
  GibbsTrackingFilter<ItkOdfImageType>::GibbsTrackingFilter() = default;

  template <class ItkOdfImageType>
  GibbsTrackingFilter<ItkOdfImageType>::~GibbsTrackingFilter() = default;

  // Fewer than 1000 particles halve the weight; otherwise it is scaled by n / 3000, aiming at
  // about 3000 particles. The first call with w = 0.01 and n = 0 gives 0.005; if that trial keeps
  // 1500 particles, the next weight is 1500 * 0.005 / 3000 = 0.0025. The estimation stops at 3000
  // particles, so within it the weight only shrinks.
  template <class ItkOdfImageType>
  float GibbsTrackingFilter<ItkOdfImageType>::NextWeightTrial(float w, int n)
  {
    return n <= 999 ? 0.5f * w : static_cast<float>(n) * w / 3000.0f;
  }

  // With alpha = ln(end / start) the temperature falls geometrically: from 0.1 to 0.001, alpha is
  // about -4.605, so halfway through the run it is 0.01 and at k = n it reaches the end value. n
  // must not be 0; the annealing loop ends before its first call in that case.
  template <class ItkOdfImageType>
  float GibbsTrackingFilter<ItkOdfImageType>::AnnealingTemperature(float t0, float alpha, double k, double n)
  {
    return static_cast<float>(t0 * std::exp(alpha * k / n));
  }

  template <class ItkOdfImageType>
  void GibbsTrackingFilter<ItkOdfImageType>::Update()
  {
    // A stop request counts from here on: one made during the preparation
    // (conversion, weight estimation) is kept.
    m_AbortTracking = false;
    // Cleared per run so that a reason from an earlier run is not shown for this one.
    m_FailureReason.clear();
    // Calling it directly bypasses ITK's modification check, so each Update() repeats the whole
    // run even when no setting has changed.
    this->GenerateData();
  }

  // The valid state is cleared before the build request, so a thread that wakes on m_BuildFibers
  // reading false already sees the failure. Failing twice is harmless, which matters because an
  // error may call this where it occurs and again in GenerateData's handler.
  template <class ItkOdfImageType>
  void GibbsTrackingFilter<ItkOdfImageType>::Fail()
  {
    m_ValidState = false;
    m_AbortTracking = true;
    m_BuildFibers = false;
  }

  // Needs m_OdfImage to be set, so GenerateData calls it only after a tensor image has been
  // converted.
  template <class ItkOdfImageType>
  float GibbsTrackingFilter<ItkOdfImageType>::SmallestSpacing() const
  {
    const auto spacing = m_OdfImage->GetSpacing();
    return std::min({static_cast<float>(spacing[0]), static_cast<float>(spacing[1]), static_cast<float>(spacing[2])});
  }

  // The setters accept any value, so this runs after the parameter file is read and covers values
  // from both sources. Zero iterations are allowed; zero temperatures are not, because the cooling
  // rate is the logarithm of their ratio.
  template <class ItkOdfImageType>
  std::string GibbsTrackingFilter<ItkOdfImageType>::CheckParameters() const
  {
    // One copy of the atomic, so that all three tests judge the same number even if another thread
    // sets it meanwhile.
    const double iterations = m_Iterations;
    if (!std::isfinite(iterations) || iterations < 0 || iterations > gibbs_detail::MostIterations)
      return "the number of iterations must be a finite number from 0 to 9007199254740992";
    if (!std::isfinite(m_StartTemperature) || !(m_StartTemperature > 0) || !std::isfinite(m_EndTemperature) ||
        !(m_EndTemperature > 0))
      return "the start and end temperatures must be finite and greater than 0";
    for (float value : {m_ParticleWeight, m_ParticleWidth, m_ParticleLength, m_ConnectionEnergyFactor, m_InExBalance,
                        m_AuxiliaryEnergyParameter, m_CurvatureThreshold})
      if (!std::isfinite(value))
        return "particle and energy parameters must be finite numbers";
    return std::string();
  }

  // Serves both the intermediate requests and the final build. Must run in the tracking thread,
  // between proposals, because it reads the grid that the sampler changes.
  template <class ItkOdfImageType>
  void GibbsTrackingFilter<ItkOdfImageType>::BuildFibers(vorn::ParticleGrid *grid)
  {
    vorn::FiberBuilder builder(grid, m_MaskImage);
    m_FiberPolyData = builder.iterate(m_MinFiberLength);
    m_NumAcceptedFibers = static_cast<int>(m_FiberPolyData->GetNumberOfLines());
  }

  template <class ItkOdfImageType>
  void GibbsTrackingFilter<ItkOdfImageType>::GenerateData()
  {
    try
    {
      TimeProbe preparation;
      preparation.Start();

      // An ODF image takes precedence; the tensor image is converted only when there is none.
      if (m_OdfImage.IsNull())
      {
        if (m_TensorImage.IsNull())
          itkExceptionMacro(<< "GibbsTrackingFilter: neither an ODF image nor a tensor image is set.");
        auto convert = TensorImageToOdfImageFilter<float, float>::New();
        convert->SetInput(m_TensorImage);
        convert->Update();
        m_OdfImage = convert->GetOutput();
      }
      else if (m_DuplicateImage)
      {
        // The centring below writes into the pixel buffer, so without this copy the caller's own
        // image would be changed.
        auto duplicator = ImageDuplicator<ItkOdfImageType>::New();
        duplicator->SetInputImage(m_OdfImage);
        duplicator->Update();
        m_OdfImage = duplicator->GetOutput();
      }

      // Centre every ODF (mean 0), summing in direction order in single precision.
      {
        // Treats the buffer as consecutive blocks of 252 floats, one block per voxel, which
        // requires an ODF pixel to be exactly that array and the whole image to be in memory. A
        // voxel holding 252 times the value 2 sums to 504, has mean 2 and becomes all 0.
        float *values = reinterpret_cast<float *>(m_OdfImage->GetBufferPointer());
        const std::size_t voxels = m_OdfImage->GetLargestPossibleRegion().GetNumberOfPixels();
        for (std::size_t v = 0; v < voxels; ++v, values += 252)
        {
          float sum = 0;
          for (int d = 0; d < 252; ++d)
            sum += values[d];
          const float mean = sum / 252;
          for (int d = 0; d < 252; ++d)
            values[d] -= mean;
        }
      }

      PrepareMaskImage();

      if (!LoadParameters())
      {
        VORN_ERROR << "GibbsTrackingFilter: could not load parameter file " << m_LoadParameterFile;
        Fail();
        return;
      }
      const std::string problem = CheckParameters();
      if (!problem.empty())
      {
        VORN_ERROR << "GibbsTrackingFilter: invalid parameters: " << problem;
        m_FailureReason = "Invalid global tracking parameters: " + problem;
        Fail();
        return;
      }

      // A size of 0 asks for one derived from the voxels: spacing 2 x 2 x 3 gives length 3 and
      // width 1. The results are kept in the members, so the getters and the saved file show what
      // was used.
      const float spacing = SmallestSpacing();
      if (m_ParticleLength == 0)
        m_ParticleLength = 1.5f * spacing;
      if (m_ParticleWidth == 0)
        m_ParticleWidth = 0.5f * spacing;
      // A stop request skips the estimation. When it fails it has already logged the error and
      // called Fail, so returning is enough.
      if (m_ParticleWeight == 0 && !m_AbortTracking && !EstimateParticleWeight())
        return;

      const float alpha = static_cast<float>(std::log(static_cast<double>(m_EndTemperature / m_StartTemperature)));
      // Negative cosines, which come from angles above 90 degrees, become 0: 120 degrees gives
      // -0.5 and ends up as 0.
      if (static_cast<double>(m_CurvatureThreshold) < vorn::eps)
        m_CurvatureThreshold = 0;

      gibbs_detail::Generator::Pointer generator = gibbs_detail::MakeGenerator(m_RandomSeed);

      gibbs_detail::Machinery machinery;
      if (!MakeMachinery(machinery, m_ParticleLength, generator))
      {
        VORN_ERROR << "Particle grid allocation failed. Not enough memory? Try to increase the particle length.";
        Fail();
        return;
      }
      // The connection energy grows with the square of the particle length: factor 10 and length 3
      // give 90.
      machinery.energy->SetParameters(m_ParticleWeight,
                                      m_ParticleWidth,
                                      m_ConnectionEnergyFactor * m_ParticleLength * m_ParticleLength,
                                      m_CurvatureThreshold,
                                      m_InExBalance,
                                      m_AuxiliaryEnergyParameter);
      vorn::ParticleGrid *grid = machinery.grid.get();
      vorn::MetropolisHastingsSampler *sampler = machinery.sampler.get();

      VORN_INFO << "----------------------------------------";
      VORN_INFO << "Iterations: " << m_Iterations.load();
      VORN_INFO << "Particle length: " << m_ParticleLength;
      VORN_INFO << "Particle width: " << m_ParticleWidth;
      VORN_INFO << "Particle weight: " << m_ParticleWeight;
      VORN_INFO << "Start temperature: " << m_StartTemperature;
      VORN_INFO << "End temperature: " << m_EndTemperature;
      VORN_INFO << "In/Ex balance: " << m_InExBalance;
      VORN_INFO << "Min. fiber length: " << m_MinFiberLength;
      VORN_INFO << "Curvature threshold: " << m_CurvatureThreshold;
      VORN_INFO << "Random seed: " << m_RandomSeed;
      VORN_INFO << "----------------------------------------";

      preparation.Stop();
      TimeProbe tracking;
      tracking.Start();
      m_NumAcceptedFibers = 0;
      // This member is the loop counter itself, not a copy for display, so it has to start from 0
      // in each run.
      m_CurrentStep = 0;

      // A local copy keeps the cooling schedule and the end of the loop fixed if SetIterations is
      // called during the run.
      const double iterations = m_Iterations;
      // Where unsigned long has 32 bits, more than 4294967295 iterations do not fit the progress
      // display, and converting such a double would be undefined; the count is capped instead.
      const double largest = static_cast<double>(std::numeric_limits<unsigned long>::max());
      boost::timer::progress_display progress(
        iterations >= largest ? std::numeric_limits<unsigned long>::max() : static_cast<unsigned long>(iterations));

      const float t0 = m_StartTemperature;
      bool justBuilt = false;
      // Stays true when the loop is left by a stop request or never entered, so a stopped run
      // still delivers the fibers of the particles it has.
      bool finalBuild = true;
      if (!m_AbortTracking)
      {
        for (;;)
        {
          const double step = m_CurrentStep.load(std::memory_order_relaxed);
          if (step >= iterations)
          {
            // If the very last step served a build request, the grid has not changed since and
            // those fibers are already the final ones.
            finalBuild = !justBuilt;
            break;
          }
          ++progress;
          // Counting from 1 keeps the division for the acceptance rate valid and lets the last
          // proposal run at the end temperature.
          const double k = step + 1;
          m_CurrentStep.store(k, std::memory_order_relaxed);
          if (m_AbortTracking)
            break;
          sampler->SetTemperature(AnnealingTemperature(t0, alpha, k, iterations));
          sampler->MakeProposal();
          m_NumParticles.store(grid->GetNumParticles(), std::memory_order_relaxed);
          m_NumConnections.store(grid->GetNumConnections(), std::memory_order_relaxed);
          // The share of accepted proposals so far: 300 accepted after 1000 steps reads 0.3.
          m_ProposalAcceptance.store(static_cast<float>(static_cast<float>(sampler->GetNumAcceptedProposals()) / k),
                                     std::memory_order_relaxed);
          // Checked again because a proposal may have taken a while; a stop then goes straight to
          // the final build instead of making an intermediate one first.
          if (m_AbortTracking)
            break;
          justBuilt = m_BuildFibers;
          if (justBuilt)
          {
            BuildFibers(grid);
            m_BuildFibers = false; // after the fibers are published
          }
        }
      }
      if (finalBuild)
        BuildFibers(grid);

      tracking.Stop();
      machinery = gibbs_detail::Machinery();
      // Set only after the final build, so a thread whose request came too late for the loop is
      // released with the finished fibers in place.
      m_AbortTracking = true;
      m_BuildFibers = false;

      const double total = tracking.GetTotal();
      // Whole seconds for the split into units: 3725 seconds print as 1h, 2m and 5s.
      const long whole = static_cast<long>(total);
      VORN_INFO << "GibbsTrackingFilter: finished gibbs tracking in " << static_cast<long>(total / 3600) << "h, "
                << (whole % 3600) / 60 << "m and " << whole % 60 << "s";
      const long prepared = static_cast<long>(preparation.GetTotal());
      VORN_INFO << "GibbsTrackingFilter: preparation of the data took " << prepared / 60 << "m and " << prepared % 60
                << "s";
      VORN_INFO << "GibbsTrackingFilter: " << m_NumAcceptedFibers.load() << " fibers accepted";
      // The result is not used: a failed save is logged and the run keeps its fibers and its valid
      // state.
      SaveParameters();
    }
    catch (...)
    {
      // Whatever ends the run, a thread waiting for fibers is released and
      // the run counts as failed.
      Fail();
      throw;
    }
  }

  // Leaves m_MaskImage with the voxel grid of the ODF image. Without a mask, all voxels are
  // allowed; a mask that differs in size or spacing is resampled into a new image, so the caller's
  // mask is not altered. Needs m_OdfImage to be set.
  template <class ItkOdfImageType>
  void GibbsTrackingFilter<ItkOdfImageType>::PrepareMaskImage()
  {
    const auto odfRegion = m_OdfImage->GetLargestPossibleRegion();
    if (m_MaskImage.IsNull())
    {
      VORN_INFO << "GibbsTrackingFilter: generating default mask image";
      auto mask = ItkFloatImageType::New();
      mask->SetSpacing(m_OdfImage->GetSpacing());
      mask->SetOrigin(m_OdfImage->GetOrigin());
      mask->SetDirection(m_OdfImage->GetDirection());
      mask->SetRegions(odfRegion);
      mask->Allocate();
      mask->FillBuffer(1.0f);
      m_MaskImage = mask;
      return;
    }
    const auto maskSize = m_MaskImage->GetLargestPossibleRegion().GetSize();
    bool same = true;
    // Spacing is compared exactly, so even a rounding difference leads to resampling.
    for (unsigned int d = 0; d < 3; ++d)
      same = same && maskSize[d] == odfRegion.GetSize(d) && m_MaskImage->GetSpacing()[d] == m_OdfImage->GetSpacing()[d];
    if (same)
      return;
    VORN_INFO << "GibbsTrackingFilter: resampling mask image";
    auto resampler = ResampleImageFilter<ItkFloatImageType, ItkFloatImageType, float, float>::New();
    resampler->SetInput(m_MaskImage);
    resampler->SetOutputSpacing(m_OdfImage->GetSpacing());
    resampler->SetOutputOrigin(m_OdfImage->GetOrigin());
    resampler->SetOutputDirection(m_OdfImage->GetDirection());
    resampler->SetSize(odfRegion.GetSize());
    // ODF voxels beyond the extent of the given mask get 0 and so count as outside. ITK
    // interpolates linearly by default, so voxels at the mask border can receive values between 0
    // and 1.
    resampler->SetDefaultPixelValue(0);
    resampler->Update();
    m_MaskImage = resampler->GetOutput();
    VORN_INFO << "GibbsTrackingFilter: resampling finished";
  }

  // Searches for a weight that lets at least 3000 particles settle, by running short annealings
  // and adapting the weight to the count of the one before. The result is left in
  // m_ParticleWeight. A stop request ends the search after the current trial and still returns
  // true, since the caller handles the stop itself.
  template <class ItkOdfImageType>
  bool GibbsTrackingFilter<ItkOdfImageType>::EstimateParticleWeight()
  {
    VORN_INFO << "GibbsTrackingFilter: estimating particle weight";
    const float spacing = SmallestSpacing();
    const float length = 1.5f * spacing;
    const float width = 0.5f * spacing;

    gibbs_detail::Generator::Pointer generator = gibbs_detail::MakeGenerator(m_RandomSeed);
    gibbs_detail::Machinery machinery;
    if (!MakeMachinery(machinery, length, generator))
    {
      VORN_ERROR << "Particle grid allocation failed. Not enough memory? Try to increase the particle length.";
      Fail();
      return false;
    }
    EnergyComputer *energy = machinery.energy.get();
    vorn::ParticleGrid *grid = machinery.grid.get();
    vorn::MetropolisHastingsSampler *sampler = machinery.sampler.get();

    const float alpha = static_cast<float>(std::log(static_cast<double>(m_EndTemperature / m_StartTemperature)));
    float w = 0.01f;
    int n = 0;
    bool enough = false;
    for (int trial = 0; trial < MaxWeightTrials && !m_AbortTracking; ++trial)
    {
      // On the first pass n is 0, so the search really starts at 0.005, half of the initial w.
      m_ParticleWeight = NextWeightTrial(w, n);
      energy->SetParameters(m_ParticleWeight,
                            width,
                            m_ConnectionEnergyFactor * length * length,
                            m_CurvatureThreshold,
                            m_InExBalance,
                            m_AuxiliaryEnergyParameter);
      // Ten temperatures with 10000 proposals each; with the default temperatures they run from
      // 0.1 down to about 0.0016, as i / 10 stops at 0.9.
      for (int i = 0; i < 10; ++i)
      {
        sampler->SetTemperature(static_cast<float>(m_StartTemperature * std::exp(alpha * i / 10.0)));
        for (int j = 0; j < 10000; ++j)
          sampler->MakeProposal();
      }
      // The count must be read before the grid is emptied for the next trial.
      n = grid->GetNumParticles();
      grid->ResetGrid();
      if (n > 2999)
      {
        enough = true;
        break;
      }
      // The next weight is scaled from the one just tried, because n belongs to that weight.
      w = m_ParticleWeight;
    }
    if (!enough && !m_AbortTracking)
      VORN_WARN << "GibbsTrackingFilter: the mask holds no more than " << n << " particles after " << MaxWeightTrials
                << " trials; using the particle weight " << m_ParticleWeight;

    machinery = gibbs_detail::Machinery();
    VORN_INFO << "GibbsTrackingFilter: finished estimating particle weight";
    return true;
  }

  // An empty file name counts as success and keeps the values from the setters. Each problem in
  // the file is thrown as an exception and ends in the single handler below, which turns it into
  // the failure reason; GenerateData then stops the run.
  template <class ItkOdfImageType>
  bool GibbsTrackingFilter<ItkOdfImageType>::LoadParameters()
  {
    if (m_LoadParameterFile.empty())
      return true;
    VORN_INFO << "GibbsTrackingFilter: loading parameter file " << m_LoadParameterFile;
    try
    {
      tinyxml2::XMLDocument document;
      // Reset so that the message below cannot quote an error left behind by some earlier call.
      errno = 0;
      const tinyxml2::XMLError loaded = document.LoadFile(m_LoadParameterFile.c_str());
      if (loaded == tinyxml2::XML_ERROR_FILE_NOT_FOUND || loaded == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED)
        throw std::runtime_error(std::string("it cannot be opened: ") +
                                 (errno != 0 ? std::strerror(errno) : document.ErrorName()));
      if (loaded != tinyxml2::XML_SUCCESS)
      {
        // The parser's detail text can be null, in which case the plain error name is used.
        const char *detail = document.ErrorStr();
        throw std::runtime_error(std::string("it is no well-formed XML: ") + (detail ? detail : document.ErrorName()));
      }
      // The set lies below the root element; declarations and comments may precede it.
      const tinyxml2::XMLElement *root = document.RootElement();
      const tinyxml2::XMLElement *set = root ? root->FirstChildElement("parameter_set") : nullptr;
      if (!set)
        throw std::runtime_error("its root element holds no element \"parameter_set\"");
      using gibbs_detail::ReadAttribute;
      const double iterations = ReadAttribute<double>(*set, "iterations", 0);
      if (iterations > gibbs_detail::MostIterations)
        throw std::runtime_error("element \"parameter_set\" attribute \"iterations\" = \"" +
                                 std::string(set->Attribute("iterations")) +
                                 "\" is more steps than a run can count (at most 9007199254740992)");
      m_Iterations = iterations;
      // 0: derived from the image's spacing.
      m_ParticleLength = ReadAttribute<float>(*set, "particle_length", 0);
      m_ParticleWidth = ReadAttribute<float>(*set, "particle_width", 0);
      m_ParticleWeight = ReadAttribute<float>(*set, "particle_weight", 0);
      // The lower bound of ReadAttribute includes its limit, so 0 has to be refused here, with a
      // message of its own.
      const auto temperature = [set](const char *name) {
        const float value = ReadAttribute<float>(*set, name);
        if (!(value > 0))
          throw std::runtime_error(std::string("element \"parameter_set\" attribute \"") + name + "\" = \"" +
                                   set->Attribute(name) + "\" is no temperature above 0");
        return value;
      };
      m_StartTemperature = temperature("temp_start");
      m_EndTemperature = temperature("temp_end");
      m_InExBalance = ReadAttribute<float>(*set, "inexbalance");
      const float fiberLength = ReadAttribute<float>(*set, "fiber_length");
      // 2147483520 is the largest float below 2^31, so whatever passes fits an int and the
      // conversion below is defined. The fraction is cut off: "12.7" becomes 12.
      if (!(std::abs(fiberLength) < 2147483520.0f))
        throw std::runtime_error("element \"parameter_set\" attribute \"fiber_length\" = \"" +
                                 std::string(set->Attribute("fiber_length")) + "\" is out of range");
      m_MinFiberLength = static_cast<int>(fiberLength);
      const float degrees = ReadAttribute<float>(*set, "curvature_threshold");
      // The file holds an angle in degrees while the filter works with its cosine: 60 degrees
      // becomes 0.5. A larger angle thus means a smaller threshold.
      m_CurvatureThreshold = static_cast<float>(std::cos(static_cast<double>(degrees) * itk::Math::pi / 180.0));
    }
    catch (const std::exception &failure)
    {
      m_FailureReason = "Cannot read \"" + m_LoadParameterFile + "\": " + failure.what();
      VORN_INFO << "GibbsTrackingFilter: could not load parameter file";
      return false;
    }
    VORN_INFO << "GibbsTrackingFilter: parameter file loaded successfully";
    return true;
  }

  // Writes the values the run really used, with derived sizes and an estimated weight in place of
  // 0, so loading the file again skips those steps. The attribute names and units must match what
  // LoadParameters reads.
  template <class ItkOdfImageType>
  bool GibbsTrackingFilter<ItkOdfImageType>::SaveParameters()
  {
    if (m_SaveParameterFile.empty())
    {
      VORN_INFO << "GibbsTrackingFilter: no filename specified to save parameters";
      return true;
    }
    VORN_INFO << "GibbsTrackingFilter: saving parameter file " << m_SaveParameterFile;
    try
    {
      tinyxml2::XMLDocument document;
      tinyxml2::XMLElement *root = document.NewElement("global_tracking_parameter_file");
      document.InsertFirstChild(root);
      tinyxml2::XMLElement *set = document.NewElement("parameter_set");
      set->SetAttribute("iterations", m_Iterations.load());
      set->SetAttribute("particle_length", m_ParticleLength);
      set->SetAttribute("particle_width", m_ParticleWidth);
      set->SetAttribute("particle_weight", m_ParticleWeight);
      set->SetAttribute("temp_start", m_StartTemperature);
      set->SetAttribute("temp_end", m_EndTemperature);
      set->SetAttribute("inexbalance", m_InExBalance);
      set->SetAttribute("fiber_length", m_MinFiberLength);
      // The setter allows any finite threshold, and acos outside -1 to 1 gives NaN, which
      // LoadParameters would refuse. A threshold of 0.5 is written as 60 degrees, and one above 1
      // as 0.
      const double cosine = std::max(-1.0, std::min(1.0, static_cast<double>(m_CurvatureThreshold)));
      set->SetAttribute("curvature_threshold", static_cast<float>(std::acos(cosine) * 180.0 / itk::Math::pi));
      root->InsertEndChild(set);

      const std::string extension = ".gtp";
      // The size test comes first because the subtraction would wrap around for a name shorter
      // than the extension. "run1" becomes "run1.gtp"; a name that already ends so is kept, and
      // since the member itself is changed, a second save does not append it again.
      if (m_SaveParameterFile.size() < extension.size() ||
          m_SaveParameterFile.compare(m_SaveParameterFile.size() - extension.size(), extension.size(), extension) != 0)
        m_SaveParameterFile += extension;

      // Staged beside the target and renamed, so a failed or stopped save
      // leaves no half file.
      vorn::WriteBesideTarget(m_SaveParameterFile, [&document](const std::string &staged) {
        // SaveFile reports problems only by its return code, so they are turned into an exception
        // to keep an incomplete file from passing as written.
        if (document.SaveFile(staged.c_str(), false) != tinyxml2::XML_SUCCESS)
          throw std::runtime_error("not written");
      });
    }
    catch (...)
    {
      // Nothing is rethrown, because an exception leaving here would reach GenerateData's handler
      // and mark a finished run as failed.
      VORN_INFO << "GibbsTrackingFilter: could not save parameter file";
      return false;
    }
    VORN_INFO << "GibbsTrackingFilter: parameter file saved successfully";
    return true;
  }
} // namespace itk

#endif
