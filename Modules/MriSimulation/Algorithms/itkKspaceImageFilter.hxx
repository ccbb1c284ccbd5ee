/*
 * Turns compartment slices into k-space samples in three stages that share the run state held in
 * members. The single-threaded setup validates the parameters, fixes sizes and centres, puts noise
 * into the output and precomputes the per-pixel terms or the FFT spectra. The threaded stage then
 * walks acquisition ticks, asks the sequence object where each tick lies in k-space and adds the
 * computed signal to the noise already there. The closing stage fills lines left out by partial
 * Fourier from their mirror samples, places the spikes and releases the sequence, so it must come
 * last.
 */
#ifndef itkKspaceImageFilter_hxx
#define itkKspaceImageFilter_hxx

#include "itkKspaceImageFilter.h"
#include "itkSimulationFft.h"
#include "vornFiberBundle.h"

#include <itkContinuousIndex.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace itk
{
  namespace KspaceDetail
  {
    // Prints nine significant digits, enough to restore a float exactly. NaN and infinity are
    // spelled out here so that the text does not depend on the C library.
    inline std::string Format9(double value)
    {
      if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
      if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "%.*g", 9, value);
      return buffer;
    }

    // Small values stay readable this way: std::to_string would print a line time of 0.0000001 as
    // 0.000000.
    template <class T>
    std::string Str(const T &value)
    {
      return boost::lexical_cast<std::string>(value);
    }
  } // namespace KspaceDetail

  // Reports the first problem found, in the order of the tests below, and touches no filter state,
  // so callers can test a parameter set before building a filter.
  template <class TScalar>
  std::string KspaceImageFilter<TScalar>::CheckParameters(const vorn::NerosimParameters &parameters)
  {
    using KspaceDetail::Str;
    const auto &s = parameters.m_SignalGen;
    const auto &misc = parameters.m_Misc;
    for (unsigned int a = 0; a < 2; ++a)
      if (s.m_CroppedRegion.GetSize(a) == 0)
        return std::string("The acquisition matrix (m_CroppedRegion) has size 0 along ") + (a ? "y" : "x") + ".";
    // The comparisons are written as negated conditions so that NaN fails them too; m_tLine <= 0
    // would let NaN pass.
    if (!(s.m_tLine > 0))
      return "The line readout time m_tLine is " + Str(s.m_tLine) + "; it must be positive.";
    if (!(s.m_PartialFourier >= 0.5f && s.m_PartialFourier <= 1.0f))
      return "The partial-Fourier factor m_PartialFourier is " + Str(s.m_PartialFourier) + "; it must lie in [0.5, 1].";
    if (s.m_AcquisitionType == vorn::SignalGenerationParameters::SpinEchoFast && s.m_EchoTrainLength == 0)
      return "The echo-train length m_EchoTrainLength is 0; a fast spin echo needs at least one echo.";
    if (s.m_DoSimulateRelaxation && !(s.m_tInhom > 0))
      return "The T2' relaxation time m_tInhom is " + Str(s.m_tInhom) + "; it must be positive with relaxation.";
    if (misc.m_DoAddEddyCurrents && s.m_EddyStrength > 0 && !(s.m_EddyTau > 0))
      return "The eddy-current decay m_EddyTau is " + Str(s.m_EddyTau) + "; it must be positive with eddy currents.";
    return "";
  }

  template <class TScalar>
  KspaceImageFilter<TScalar>::KspaceImageFilter()
  {
    // The compartment images arrive through a setter, not as pipeline inputs, so the pipeline must
    // not demand any.
    this->SetNumberOfRequiredInputs(0);
    // This is a zero matrix, not the identity. The rotation has to be set before a run that moves
    // the frequency map, because a zero rotation would send every pixel to the rotation centre.
    m_MotionRotation.Fill(0);
    m_IndexToPhysical.Fill(0);
  }

  template <class TScalar>
  void KspaceImageFilter<TScalar>::SetFiberBundle(vorn::FiberBundle *fibers)
  {
    if (m_FiberBundle != fibers)
    {
      m_FiberBundle = fibers;
      this->Modified();
    }
  }

  // Only the region is set, which leaves spacing and origin at their defaults. The null test is
  // needed here because this runs before the check in BeforeThreadedGenerateData.
  template <class TScalar>
  void KspaceImageFilter<TScalar>::GenerateOutputInformation()
  {
    if (!m_Parameters)
      itkExceptionMacro("No parameter set given.");
    OutputImageRegionType region;
    region.SetSize(0, m_Parameters->m_SignalGen.m_CroppedRegion.GetSize(0));
    region.SetSize(1, m_Parameters->m_SignalGen.m_CroppedRegion.GetSize(1));
    OutputImageType *output = this->GetOutput();
    output->SetLargestPossibleRegion(region);
  }

  template <class TScalar>
  bool KspaceImageFilter<TScalar>::IsSkipped(long ky) const
  {
    const double pf = m_Parameters->m_SignalGen.m_PartialFourier;
    if (!m_Parameters->m_SignalGen.m_ReversePhase)
    {
      const double lines = std::floor(static_cast<double>(m_Nky) * (1.0 - pf));
      return lines > static_cast<double>(ky) && (ky > 0 || static_cast<long>(m_Nky) % 2 == 1);
    }
    return static_cast<float>(ky) > std::ceil(m_Nky * static_cast<float>(pf));
  }

  // Uses the distance in the x-y plane only; the z component of the position is ignored.
  // m_CoilFactor must already be set for the chosen profile.
  template <class TScalar>
  float KspaceImageFilter<TScalar>::CoilSensitivity(const Vector<float, 3> &position) const
  {
    const float dx = position[0] - m_CoilPosition[0];
    const float dy = position[1] - m_CoilPosition[1];
    const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    switch (m_Parameters->m_SignalGen.m_CoilSensitivityProfile)
    {
    // The factor is -1 / diagonal, so sensitivity falls from 1 at the coil to 0 one field-of-view
    // diagonal away. With a diagonal of 0.5 m, a pixel at 0.25 m gets 0.5; the clamp stops values
    // beyond the diagonal from turning negative.
    case vorn::SignalGenerationParameters::CoilLinear:
      return std::max(0.0f, static_cast<float>(m_CoilFactor * d + 1));
    // The factor is ln(10) / diagonal, so sensitivity drops to a tenth at one diagonal; at half a
    // diagonal it is about 0.32.
    case vorn::SignalGenerationParameters::CoilExponential:
      return static_cast<float>(std::exp(-static_cast<float>(d) * m_CoilFactor));
    default:
      return 1;
    }
  }

  // Resamples the frequency map into the current slice for a moved subject. For each pixel it
  // looks up where that tissue was before the move and interpolates the map there. It needs the
  // fiber bundle, whose geometry centre is the centre of rotation.
  template <class TScalar>
  void KspaceImageFilter<TScalar>::MoveFrequencyMap()
  {
    using MapType = Image<float, 3>;
    MapType *map = m_Parameters->m_SignalGen.m_FrequencyMap;
    auto interpolator = LinearInterpolateImageFunction<MapType, double>::New();
    interpolator->SetInputImage(map);
    m_MovedFrequencyMap = FloatImageType::New();
    m_MovedFrequencyMap->SetRegions(m_CompartmentImages.at(0)->GetLargestPossibleRegion());
    m_MovedFrequencyMap->Allocate();
    // Pixels whose source point falls outside the map are not written below and keep this zero,
    // meaning no off-resonance.
    m_MovedFrequencyMap->FillBuffer(0);
    const auto centre = m_FiberBundle->GetGeometry(0)->GetCenter();
    // The map moves with the subject: the recorded rotation is the inverse
    // (transposed) one, so q = O + R (w - O - t) undoes the move of the volume.
    for (ImageRegionIteratorWithIndex<FloatImageType> it(m_MovedFrequencyMap, m_MovedFrequencyMap->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
    {
      MapType::IndexType index{{it.GetIndex()[0], it.GetIndex()[1], m_SliceIndex}};
      Point<float, 3> w;
      map->TransformIndexToPhysicalPoint(index, w);
      Vector<float, 3> d;
      for (unsigned int a = 0; a < 3; ++a)
        d[a] = static_cast<float>(static_cast<double>(w[a]) - centre[a] + static_cast<double>(-m_MotionTranslation[a]));
      const Vector<float, 3> r = m_MotionRotation * d;
      Point<double, 3> q;
      for (unsigned int a = 0; a < 3; ++a)
        q[a] = static_cast<float>(centre[a] + static_cast<double>(r[a]));
      ContinuousIndex<double, 3> ci;
      map->TransformPhysicalPointToContinuousIndex(q, ci);
      if (interpolator->IsInsideBuffer(ci))
        it.Set(static_cast<float>(interpolator->EvaluateAtContinuousIndex(ci)));
    }
  }

  // Runs once before the worker threads and computes everything they only read. The order matters:
  // sizes and centres come first, then the coil factor, then the per-pixel terms, and last the
  // choice between FFT and direct sum, which depends on those terms.
  template <class TScalar>
  void KspaceImageFilter<TScalar>::BeforeThreadedGenerateData()
  {
    const std::string problem = m_Parameters ? CheckParameters(*m_Parameters) : "No parameter set given.";
    if (!problem.empty())
      itkExceptionMacro(<< problem);
    if (m_CompartmentImages.empty())
      itkExceptionMacro("No compartment images given.");
    auto &s = m_Parameters->m_SignalGen;
    const auto &misc = m_Parameters->m_Misc;
    const std::size_t compartments = m_CompartmentImages.size();
    if (s.m_DoSimulateRelaxation && (m_T2Values.size() < compartments || m_T1Values.size() < compartments))
      itkExceptionMacro("Relaxation needs a T1 and a T2 value per compartment image.");
    // T2 divides the exponent of the decay, so zero is refused. A T1 of zero is accepted and
    // handled further down as no T1 weighting.
    if (s.m_DoSimulateRelaxation)
      for (std::size_t i = 0; i < compartments; ++i)
        if (!(m_T2Values[i] > 0))
          itkExceptionMacro("The T2 relaxation time of compartment " << i << " is " << m_T2Values[i]
                                                                      << "; it must be positive with relaxation.");

    // The filter can run repeatedly, so results of an earlier run must not leak into the search
    // for the largest sample or into the log.
    m_SpikeValue = Complex(0, 0);
    m_SpikeTick = std::numeric_limits<int>::max();
    m_SpikeLog = "";

    m_Nkx = static_cast<float>(s.m_CroppedRegion.GetSize(0));
    m_Nky = static_cast<float>(s.m_CroppedRegion.GetSize(1));
    const auto compartmentRegion = m_CompartmentImages[0]->GetLargestPossibleRegion();
    m_Nix = static_cast<float>(compartmentRegion.GetSize(0));
    m_Niy = static_cast<float>(compartmentRegion.GetSize(1));
    // One pixel offset is used to read all compartment buffers, which only works if they share the
    // same fully buffered region.
    for (const auto &image : m_CompartmentImages)
      if (!image || image->GetLargestPossibleRegion() != compartmentRegion ||
          image->GetBufferedRegion() != compartmentRegion)
        itkExceptionMacro("The compartment images must share one fully buffered region.");
    if (compartmentRegion.GetIndex(0) != 0 || compartmentRegion.GetIndex(1) != 0 ||
        compartmentRegion.GetNumberOfPixels() == 0)
      itkExceptionMacro("The compartment images must start at index (0, 0) and not be empty.");
    m_NyF = m_Niy;
    // The field of view in rows is truncated to a whole number: 100 rows with a factor of 0.75
    // give 75. Without aliasing it equals the row count.
    if (misc.m_DoAddAliasing)
      m_NyF = static_cast<float>(static_cast<long>(m_Niy * s.m_AliasingFactor));
    // A small factor truncates to zero rows, and m_NyF is a divisor later on.
    if (!(m_NyF >= 1))
      itkExceptionMacro("The aliasing factor m_AliasingFactor " << s.m_AliasingFactor << " leaves no field of view.");
    m_HyF = (m_NyF - 1) * 0.5f;
    m_N = m_Nkx * m_Nky;
    m_Hkx = SimulationFft::Centre(m_Nkx);
    m_Hky = SimulationFft::Centre(m_Nky);
    m_Hix = SimulationFft::Centre(m_Nix);
    m_Hiy = SimulationFft::Centre(m_Niy);

    // m_ZeroRinging is a percentage of the half matrix, cleared at both edges. For 128 columns and
    // 10 percent, 64 * 0.1 = 6.4 rounds up to 7 columns on each side.
    const float p = static_cast<float>(s.m_ZeroRinging) / 100;
    m_RingX = static_cast<int>(std::ceil(m_Nkx * 0.5f * p));
    m_RingY = static_cast<int>(std::ceil(0.5f * m_Nky * p));

    // The generator is used only in the single-threaded stages, for noise here and spike positions
    // at the end, so a fixed seed gives the same draws however the work is split. A negative seed
    // lets ITK choose one.
    m_RandomGenerator = Statistics::MersenneTwisterRandomVariateGenerator::New();
    if (m_RandomSeed >= 0)
      m_RandomGenerator->SetSeed(static_cast<Statistics::MersenneTwisterRandomVariateGenerator::IntegerType>(m_RandomSeed));
    else
      m_RandomGenerator->SetSeed();

    OutputImageType *output = this->GetOutput();
    // The workers add their signal to what the output holds, so it must start from zero or from
    // the noise.
    output->FillBuffer(Complex(0, 0));
    if (s.m_NoiseVariance > 0 && misc.m_DoAddNoise)
    {
      // The division by the sample count matches the scaling of the signal. With 100 samples, full
      // Fourier and a noise variance of 50, each real and imaginary part gets variance 0.5, which
      // adds up to 50 over an unnormalised sum of all samples.
      const double variance = static_cast<double>(s.m_PartialFourier * s.m_NoiseVariance / m_N);
      for (ImageRegionIterator<OutputImageType> it(output, output->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      {
        // The imaginary part is drawn first; swapping the two draws would change the noise
        // obtained for a given seed.
        const float imaginary = static_cast<float>(m_RandomGenerator->GetNormalVariate(0.0, variance));
        const float real = static_cast<float>(m_RandomGenerator->GetNormalVariate(0.0, variance));
        it.Set(Complex(real, imaginary));
      }
    }

    auto newFloatImage = [&](float value) {
      auto image = FloatImageType::New();
      image->SetRegions(output->GetLargestPossibleRegion());
      image->Allocate();
      image->FillBuffer(value);
      return image;
    };
    m_KspaceMagnitudeImage = newFloatImage(0);
    // The value -1 marks samples without a recorded time. Skipped lines keep it in both images;
    // zeroed periphery samples keep it only in the RF image, which also stays at -1 throughout
    // when relaxation is off.
    m_TickImage = m_StoreTimingImages ? newFloatImage(-1) : nullptr;
    m_RfImage = m_StoreTimingImages ? newFloatImage(-1) : nullptr;

    m_IsBaseline = true;
    m_EddyGradient.Fill(0);
    // A gradient of practically zero length counts as the baseline volume, which has no eddy
    // currents; m_EddyOn below relies on that flag.
    if (s.m_EddyStrength > 0 && m_DiffusionGradient.GetNorm() > 0.001)
    {
      const double gamma = static_cast<double>(267512896.0f);
      for (unsigned int a = 0; a < 3; ++a)
        m_EddyGradient[a] = static_cast<double>(s.m_EddyStrength) * m_DiffusionGradient[a] / 1000 * gamma;
      m_IsBaseline = false;
    }

    // Each direction column is scaled by the spacing of its axis and divided by 1000, so centred
    // voxel indices map straight to metres.
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        m_IndexToPhysical[i][j] =
          static_cast<float>(static_cast<double>(s.m_ImageSpacing[j]) * s.m_ImageDirection[i][j] / 1000);

    const float fovX = static_cast<float>(s.m_ImageRegion.GetSize(0)) * s.m_ImageSpacing[0];
    const float fovY = static_cast<float>(s.m_ImageRegion.GetSize(1)) * s.m_ImageSpacing[1];
    const float diagonal = std::sqrt(fovX * fovX + fovY * fovY) / 1000;
    m_CoilFactor = 1;
    if (s.m_CoilSensitivityProfile == vorn::SignalGenerationParameters::CoilLinear)
      m_CoilFactor = -1 / diagonal;
    else if (s.m_CoilSensitivityProfile == vorn::SignalGenerationParameters::CoilExponential)
      m_CoilFactor = static_cast<float>(2.3025850929940455 / static_cast<double>(diagonal));

    // The sequence answers all questions about position and timing for this run. It is created
    // here, used by the workers and released in AfterThreadedGenerateData.
    m_Sequence = vorn::AcquisitionType::New(m_Parameters);
    m_Sequence->AdjustEchoTime();

    m_MovedFrequencyMap = nullptr;
    if (misc.m_DoAddDistortions && s.m_FrequencyMap.IsNotNull() && s.m_DoAddMotion && m_FiberBundle.IsNotNull())
      MoveFrequencyMap();

    m_T1Factors.clear();
    if (s.m_DoSimulateRelaxation)
      for (std::size_t i = 0; i < compartments; ++i)
      {
        const float t1 = m_T1Values[i];
        // Zero T1 means full recovery: the weight is 1 and the inversion term is skipped as well,
        // which also avoids dividing by zero.
        if (t1 == 0)
        {
          m_T1Factors.push_back(1);
          continue;
        }
        float f = static_cast<float>(1 - std::exp(-s.m_tRep / t1));
        // exp(ln 2 - TI/T1) equals 2 exp(-TI/T1), the inversion-recovery term. With TR = T1 and TI
        // = T1 / 2 the factor is 0.632 * (1 - 1.213), about -0.135, so weights can be negative.
        if (s.m_tInv > 0)
          f = static_cast<float>(f * (1 - std::exp(std::log(2.0) - static_cast<double>(s.m_tInv / t1))));
        m_T1Factors.push_back(f);
      }

    // per-pixel terms that do not change from sample to sample
    const std::size_t nix = compartmentRegion.GetSize(0), niy = compartmentRegion.GetSize(1);
    // These are raw pointers into the images, valid only as long as m_CompartmentImages holds
    // them.
    m_Buffers.clear();
    for (const auto &image : m_CompartmentImages)
      m_Buffers.push_back(image->GetBufferPointer());
    m_EddyOn = misc.m_DoAddEddyCurrents && s.m_EddyStrength > 0 && !m_IsBaseline;
    const bool coil = s.m_CoilSensitivityProfile != vorn::SignalGenerationParameters::CoilConstant;
    m_Sensitivity.clear();
    m_EddyPhase.clear();
    // The terms are appended row by row, so that entry j * nix + i belongs to the same pixel as in
    // the compartment buffers.
    if (coil || m_EddyOn)
      for (std::size_t j = 0; j < niy; ++j)
        for (std::size_t i = 0; i < nix; ++i)
        {
          Vector<float, 3> index;
          index[0] = static_cast<float>(i) - m_Hix;
          index[1] = static_cast<float>(j) - m_Hiy;
          index[2] = m_SlicePosition;
          const Vector<float, 3> position = m_IndexToPhysical * index;
          if (coil)
            m_Sensitivity.push_back(CoilSensitivity(position));
          if (m_EddyOn)
            m_EddyPhase.push_back(static_cast<double>(position[0]) * m_EddyGradient[0] +
                                  static_cast<double>(position[1]) * m_EddyGradient[1] +
                                  static_cast<double>(position[2]) * m_EddyGradient[2]);
        }
    m_OffResonance.clear();
    if (misc.m_DoAddDistortions)
    {
      // A moved map already has the grid of the slice. The unmoved map is read by index, so its
      // x-y size and slice range must be checked first.
      if (m_MovedFrequencyMap)
        m_OffResonance.assign(m_MovedFrequencyMap->GetBufferPointer(), m_MovedFrequencyMap->GetBufferPointer() + nix * niy);
      else if (s.m_FrequencyMap.IsNotNull())
      {
        const auto &mapRegion = s.m_FrequencyMap->GetLargestPossibleRegion();
        if (mapRegion.GetSize(0) != nix || mapRegion.GetSize(1) != niy ||
            m_SliceIndex < 0 || static_cast<std::size_t>(m_SliceIndex) >= mapRegion.GetSize(2))
          itkExceptionMacro("The frequency map does not cover slice " << m_SliceIndex << " of the compartment grid.");
        for (std::size_t j = 0; j < niy; ++j)
          for (std::size_t i = 0; i < nix; ++i)
            m_OffResonance.push_back(s.m_FrequencyMap->GetPixel(
              {{static_cast<IndexValueType>(i), static_cast<IndexValueType>(j), m_SliceIndex}}));
      }
    }

    // Eddy and off-resonance phases vary with both pixel and sample time, so one transform cannot
    // serve all samples. Relaxation is no obstacle: its weight is constant within a compartment
    // and can be applied to that compartment's spectrum afterwards.
    m_UsedFft = m_UseFft && !m_EddyOn && m_OffResonance.empty();
    m_Spectra.clear();
    if (m_UsedFft)
      PrepareFft();
  }

  // Builds m_Spectra, indexed by line parity, then compartment group, then row * nix + column.
  // Coil sensitivity, aliasing and the ghost shift are already contained in it; relaxation and the
  // signal scale are left to the sample loop.
  template <class TScalar>
  void KspaceImageFilter<TScalar>::PrepareFft()
  {
    const auto &s = m_Parameters->m_SignalGen;
    const std::size_t nix = static_cast<std::size_t>(m_Nix), niy = static_cast<std::size_t>(m_Niy);
    const std::size_t nyf = static_cast<std::size_t>(m_NyF);
    const bool ghosts = m_Parameters->m_Misc.m_DoAddGhosts && s.m_KspaceLineOffset != 0;
    // Without relaxation all compartments have weight 1, so they can be added before a single
    // transform.
    m_SummedCompartments = !s.m_DoSimulateRelaxation;
    const std::size_t groups = m_SummedCompartments ? 1 : m_Buffers.size();
    const long hix = static_cast<long>(m_Hix), hiy = static_cast<long>(m_Hiy);
    for (int parity = 0; parity < (ghosts ? 2 : 1); ++parity)
    {
      // Even and odd lines are shifted along kx in opposite directions. A shift in k-space equals
      // a linear phase across the image, so each parity gets its own ramp and its own transform;
      // this has to agree with delta in the direct sum.
      const double offset = !ghosts ? 0.0 : (parity == 0 ? s.m_KspaceLineOffset : -s.m_KspaceLineOffset);
      std::vector<std::complex<double>> ghost(nix);
      for (std::size_t i = 0; i < nix; ++i)
      {
        const double phase = 2 * M_PI * offset * static_cast<double>(static_cast<long>(i) - hix) / static_cast<double>(nix);
        ghost[i] = std::complex<double>(std::cos(phase), std::sin(phase));
      }
      std::vector<std::vector<std::complex<double>>> spectra;
      for (std::size_t group = 0; group < groups; ++group)
      {
        std::vector<std::complex<double>> data(nyf * nix, std::complex<double>(0, 0));
        for (std::size_t j = 0; j < niy; ++j)
        {
          // rows congruent modulo the field of view fold onto one another
          const std::size_t row = SimulationFft::Wrap(static_cast<long>(j) - hiy, nyf);
          for (std::size_t i = 0; i < nix; ++i)
          {
            const std::size_t pixel = j * nix + i;
            double value = 0;
            if (m_SummedCompartments)
              for (const TScalar *buffer : m_Buffers)
                value += static_cast<double>(buffer[pixel]);
            else
              value = static_cast<double>(m_Buffers[group][pixel]);
            if (!m_Sensitivity.empty())
              value *= static_cast<double>(m_Sensitivity[pixel]);
            // Wrapping moves the image centre to element 0, so no phase correction is needed after
            // the transform. The addition is essential with aliasing: in a field of view of 75
            // rows, centred rows 40 and -35 land in the same place.
            data[row * nix + SimulationFft::Wrap(static_cast<long>(i) - hix, nix)] += value * ghost[i];
          }
        }
        // The positive exponent matches cos(phi) + i sin(phi) in the direct sum; the other sign
        // would give the conjugate.
        SimulationFft::Plain2D(data, nix, nyf, +1);
        spectra.push_back(std::move(data));
      }
      m_Spectra.push_back(std::move(spectra));
    }
  }

  // Treats the pixel indices of the region as acquisition order, not as k-space coordinates.
  // Samples may therefore be written outside the thread's region, which relies on
  // GetKspacePosition giving each tick a position of its own.
  template <class TScalar>
  void KspaceImageFilter<TScalar>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    const auto &s = m_Parameters->m_SignalGen;
    const auto &misc = m_Parameters->m_Misc;
    OutputImageType *output = this->GetOutput();
    const std::size_t nix = static_cast<std::size_t>(m_Nix), niy = static_cast<std::size_t>(m_Niy);
    const std::size_t nyf = static_cast<std::size_t>(m_NyF);
    const bool evenMatrix = static_cast<long>(m_Nky) % 2 == 0;
    const int total = static_cast<int>(m_N);
    const bool relaxation = s.m_DoSimulateRelaxation;
    const bool ringing = s.m_AddRinging && s.m_ZeroRinging > 0;
    const bool ghosts = misc.m_DoAddGhosts;
    const bool aliasing = misc.m_DoAddAliasing;
    const float scale = s.m_SignalScale;
    const std::size_t compartments = m_Buffers.size();
    std::vector<float> relax(compartments, 1.0f);

    for (ImageRegionConstIteratorWithIndex<OutputImageType> it(output, region); !it.IsAtEnd(); ++it)
    {
      // With 64 columns, index (3, 2) is tick 2 * 64 + 3 = 131.
      const int originalTick = static_cast<int>(static_cast<float>(it.GetIndex()[0]) +
                                                static_cast<float>(it.GetIndex()[1]) * m_Nkx);
      const Index<2> position = m_Sequence->GetKspacePosition(originalTick);
      const long kx = position[0], ky = position[1];
      int tick = originalTick;
      // Only the timing moves on by one line here; the position still comes from originalTick. In
      // an 8 x 8 matrix tick 3 takes the timing of 11, and tick 60 wraps around to that of 4.
      if (evenMatrix && !s.m_ReversePhase)
        tick = static_cast<int>(static_cast<float>(tick) + m_Nkx) % total;

      // Zeroing also removes the noise stored here. The line is filled from its mirror once all
      // threads have finished.
      if (IsSkipped(ky))
      {
        output->SetPixel(position, Complex(0, 0));
        continue;
      }
      if (m_TickImage)
        m_TickImage->SetPixel(position, static_cast<float>(tick));
      // Periphery samples are cleared together with their noise, after the tick is recorded but
      // before any signal is computed.
      if (ringing && (kx < m_RingX || ky < m_RingY || static_cast<float>(kx) >= m_Nkx - static_cast<float>(m_RingX) ||
                      static_cast<float>(ky) >= m_Nky - static_cast<float>(m_RingY)))
      {
        output->SetPixel(position, Complex(0, 0));
        continue;
      }

      const float te = m_Sequence->GetTimeRelativeToEcho(tick);
      double eddy = 0;
      if (m_EddyOn)
        eddy = std::exp(-m_Sequence->GetTimeSinceReadoutStart(tick) / s.m_EddyTau) * te / 1000;
      if (relaxation)
      {
        const float tRf = m_Sequence->GetTimeSinceExcitation(tick);
        if (m_RfImage)
          m_RfImage->SetPixel(position, tRf);
        // T2 decay runs from the excitation, T2' decay from the echo in both directions, hence the
        // absolute value. With a T1 factor of 1, T2 = 100, tRf = 100, T2' = 50 and te = -10, the
        // weight is exp(-1 - 0.2), about 0.30.
        for (std::size_t c = 0; c < compartments; ++c)
          relax[c] = m_T1Factors[c] * std::exp(-tRf / m_T2Values[c] - std::fabs(te) / s.m_tInhom);
      }
      float delta = 0;
      if (ghosts)
        delta = ky % 2 == 0 ? s.m_KspaceLineOffset : -s.m_KspaceLineOffset;
      const float kxn = (static_cast<float>(kx) - m_Hkx + delta) / m_Nix;
      const float kyn = (static_cast<float>(ky) - m_Hky) / m_NyF;
      const float tes = te / 1000;

      Complex sum(0, 0);
      if (m_UsedFft)
      {
        // There is a second set only when ghosts shift the lines; it holds the odd lines.
        const auto &spectra = m_Spectra[m_Spectra.size() > 1 && ky % 2 != 0 ? 1 : 0];
        // Subtracting the centre and wrapping finds the element for this frequency, as the
        // transform keeps zero frequency at element 0.
        const std::size_t at = SimulationFft::Wrap(static_cast<long>(static_cast<float>(ky) - m_Hky), nyf) * nix +
                               SimulationFft::Wrap(static_cast<long>(static_cast<float>(kx) - m_Hkx), nix);
        std::complex<double> total(0, 0);
        for (std::size_t group = 0; group < spectra.size(); ++group)
          total += spectra[group][at] * static_cast<double>(m_SummedCompartments ? 1.0f : relax[group]);
        total *= static_cast<double>(scale);
        sum = Complex(static_cast<float>(total.real()), static_cast<float>(total.imag()));
      }
      else
      {
        float re = 0, im = 0;
        std::size_t pixel = 0;
        for (std::size_t j = 0; j < niy; ++j)
          for (std::size_t i = 0; i < nix; ++i, ++pixel)
          {
            const float xi = static_cast<float>(i) - m_Hix;
            float yj = static_cast<float>(j) - m_Hiy;
            float value = 0;
            for (std::size_t c = 0; c < compartments; ++c)
              value += relaxation ? static_cast<float>(m_Buffers[c][pixel]) * relax[c] : static_cast<float>(m_Buffers[c][pixel]);
            if (!m_Sensitivity.empty())
              value *= m_Sensitivity[pixel];
            float phase = 0;
            if (m_EddyOn)
              phase = static_cast<float>(m_EddyPhase[pixel] * eddy);
            // The phase is counted in turns until phi multiplies by 2 pi: 50 Hz at 10 ms from the
            // echo adds half a turn.
            if (!m_OffResonance.empty())
              phase += tes * m_OffResonance[pixel];
            if (aliasing)
            {
              // Rows outside the field of view are moved back by one width: with 75 rows m_HyF is
              // 37, so row 40 becomes -35. This changes the phase by ky - m_Hky turns, since kyn
              // is divided by m_NyF.
              if (yj < -m_HyF)
                yj += m_NyF;
              else if (yj > m_HyF)
                yj -= m_NyF;
            }
            const float phi = static_cast<float>(2 * M_PI * static_cast<double>((xi * kxn + yj * kyn) + phase));
            const float weighted = value * scale;
            re += weighted * std::cos(phi);
            im += weighted * std::sin(phi);
          }
        sum = Complex(re, im);
      }

      const Complex r(sum.real() / m_N, sum.imag() / m_N);
      if (m_NumberOfSpikes != 0)
      {
        std::lock_guard<std::mutex> lock(m_SpikeMutex);
        const float magnitude = std::abs(r), largest = std::abs(m_SpikeValue);
        // Ties go to the earlier tick, so the chosen spike value does not depend on which thread
        // arrives first. The comparison uses the signal before noise is added.
        if (magnitude > largest || (magnitude == largest && originalTick < m_SpikeTick))
        {
          m_SpikeValue = r;
          m_SpikeTick = originalTick;
        }
      }
      const Complex sample = output->GetPixel(position) + r;
      output->SetPixel(position, sample);
      m_KspaceMagnitudeImage->SetPixel(position, std::abs(sample));
    }
  }

  // Completes the skipped lines before placing spikes, so that no spike is copied into a mirror
  // line. It runs after all workers, because a mirror sample may come from any of them.
  template <class TScalar>
  void KspaceImageFilter<TScalar>::AfterThreadedGenerateData()
  {
    OutputImageType *output = this->GetOutput();
    const long nx = m_Sequence->GetNumColumns(), ny = m_Sequence->GetNumLines();
    const auto largest = output->GetLargestPossibleRegion();
    for (long y = 0; y < static_cast<long>(largest.GetSize(1)); ++y)
      for (long x = 0; x < static_cast<long>(largest.GetSize(0)); ++x)
      {
        const Index<2> position = m_Sequence->GetKspacePosition(static_cast<int>(static_cast<long>(m_Nkx) * y + x));
        if (!IsSkipped(position[1]))
          continue;
        // Reflects the position through the k-space centre. For 8 x 8 samples (3, 1) maps to (5,
        // 7), and index 0 maps to itself through the final modulo; for 9 x 9 the result is also
        // (5, 7), but 0 maps to 8.
        const Index<2> mirror{{(nx - nx % 2 - position[0]) % nx, (ny - ny % 2 - position[1]) % ny}};
        const Complex source = output->GetPixel(mirror);
        output->SetPixel(position, std::conj(source));
        m_KspaceMagnitudeImage->SetPixel(position, std::abs(source));
      }

    m_SpikeValue *= m_Parameters->m_SignalGen.m_SpikesScale;
    // A spike replaces the sample instead of adding to it, and all spikes share one value.
    // Positions are drawn independently, so the same one can come up twice and is then logged
    // twice.
    for (unsigned int spike = 0; spike < m_NumberOfSpikes; ++spike)
    {
      const unsigned int x = m_RandomGenerator->GetIntegerVariate() % static_cast<unsigned int>(m_Nkx);
      const unsigned int y = m_RandomGenerator->GetIntegerVariate() % static_cast<unsigned int>(m_Nky);
      output->SetPixel({{static_cast<IndexValueType>(x), static_cast<IndexValueType>(y)}}, m_SpikeValue);
      // The text holds the real and imaginary parts with a fixed plus sign, so a negative
      // imaginary part reads like 0.5+-0.25i.
      m_SpikeLog += "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(m_SliceIndex) +
                    "] Magnitude: " + KspaceDetail::Format9(m_SpikeValue.real()) + "+" +
                    KspaceDetail::Format9(m_SpikeValue.imag()) + "i\n";
    }
    m_Sequence.reset();
  }
} // namespace itk

#endif
