/*
 * Reduces a DWI with several b-value shells to one baseline channel followed by one channel per
 * unique gradient direction. BeforeThreadedGenerateData checks the settings, sorts the channels
 * into shells and builds, for each shell, a matrix that carries its signals to the common target
 * directions. DynamicThreadedGenerateData applies these matrices voxel by voxel and passes the
 * resulting table of targets by shells to the functor, whose first result column becomes the
 * output and whose second is averaged into the error image. The b-value map ties the steps
 * together: its first entry is the baseline, and the order of the others fixes the shell index
 * everywhere.
 */
#ifndef itkRadialMultishellToSingleshellImageFilter_hxx
#define itkRadialMultishellToSingleshellImageFilter_hxx

#include "itkRadialMultishellToSingleshellImageFilter.h"

#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornLog.h"
#include "vornBValueShells.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNumericTraits.h>
#include <vnl/algo/vnl_svd.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace itk
{
  template <class TInputScalarType, class TOutputScalarType>
  RadialMultishellToSingleshellImageFilter<TInputScalarType,
                                           TOutputScalarType>::RadialMultishellToSingleshellImageFilter()
  {
    // The DWI is the one pipeline input; directions and functor come through setters, so their
    // presence is checked at the start of a run instead.
    this->SetNumberOfRequiredInputs(1);
  }

  template <class TInputScalarType, class TOutputScalarType>
  void RadialMultishellToSingleshellImageFilter<TInputScalarType, TOutputScalarType>::SetGradientDirections(
      GradientDirectionContainerType *directions)
  {
    // Compares pointers, so the same container edited in place does not mark the filter as
    // modified.
    if (m_GradientDirections != directions)
    {
      m_GradientDirections = directions;
      this->Modified();
    }
  }

  template <class TInputScalarType, class TOutputScalarType>
  void RadialMultishellToSingleshellImageFilter<TInputScalarType, TOutputScalarType>::SetBValueMap(const BValueMap &map)
  {
    // The stored map may be one the filter derived itself; a given map equal to it causes no new
    // run.
    if (map != m_BValueMap)
      this->Modified();
    m_BValueMap = map;
    // From here on the map counts as given and is kept between runs. An empty map still makes the
    // next run derive one.
    m_BValueMapDerived = false;
  }

  template <class TInputScalarType, class TOutputScalarType>
  void RadialMultishellToSingleshellImageFilter<TInputScalarType, TOutputScalarType>::SetReferenceBValue(double bValue)
  {
    // The value enters only the derivation of a b-value map; a map given through SetBValueMap is
    // used as it is.
    if (m_ReferenceBValue != bValue)
    {
      m_ReferenceBValue = bValue;
      this->Modified();
    }
  }

  template <class TInputScalarType, class TOutputScalarType>
  void RadialMultishellToSingleshellImageFilter<TInputScalarType, TOutputScalarType>::SetFunctor(FunctorType *functor)
  {
    if (m_Functor != functor)
    {
      m_Functor = functor;
      this->Modified();
    }
  }

  template <class TInputScalarType, class TOutputScalarType>
  TOutputScalarType
  RadialMultishellToSingleshellImageFilter<TInputScalarType, TOutputScalarType>::ToOutputValue(double value)
  {
    // Models may predict NaN or infinity (the log of a non-positive signal) or values beyond the type.
    if (std::isnan(value))
      return 0;
    // The limits are compared as doubles before the cast, because converting an out-of-range
    // double to an integer type is undefined. With a short output, 40000.0 becomes 32767, -1e9
    // becomes -32768 and 12.9 is cut to 12.
    const double lowest = static_cast<double>(NumericTraits<TOutputScalarType>::NonpositiveMin());
    const double highest = static_cast<double>(NumericTraits<TOutputScalarType>::max());
    if (value <= lowest)
      return NumericTraits<TOutputScalarType>::NonpositiveMin();
    // Inclusive on purpose of range: the maximum of a 64-bit integer rounds up when held as a
    // double, so a value equal to it must not reach the cast.
    if (value >= highest)
      return NumericTraits<TOutputScalarType>::max();
    return static_cast<TOutputScalarType>(value);
  }

  template <class TInputScalarType, class TOutputScalarType>
  void RadialMultishellToSingleshellImageFilter<TInputScalarType, TOutputScalarType>::BeforeThreadedGenerateData()
  {
    const InputImageType *input = this->GetInput();
    const unsigned int channels = input->GetNumberOfComponentsPerPixel();
    // These checks run before any voxel is processed, and the null test has to precede the call to
    // Size() below.
    if (m_Functor == nullptr)
      itkExceptionMacro(<< "No functor: set the signal model with SetFunctor before the update.");
    if (m_GradientDirections.IsNull())
      itkExceptionMacro(<< "No gradient directions: set them with SetGradientDirections before the update.");
    if (m_GradientDirections->Size() != channels)
      itkExceptionMacro(<< "The gradient container holds " << m_GradientDirections->Size()
                        << " directions but the DWI has " << channels << " channels.");

    // A derived table belongs to the directions it came from; a new run derives it again.
    if (m_BValueMap.empty() || m_BValueMapDerived)
    {
      itkWarningMacro(<< "No BValueMap given: create one using GradientDirectionContainer");
      m_BValueMap.clear();
      m_BValueMapDerived = true;
      // Testing each channel first lets the error name the direction; GroupShells is reached only
      // when all b-values are finite.
      for (unsigned int i = 0; i < channels; ++i)
      {
        const double b = vorn::BValueOfDirection(m_GradientDirections->ElementAt(i), m_ReferenceBValue);
        if (!std::isfinite(b))
          itkExceptionMacro(<< "Gradient direction " << i << " gives the b-value " << b
                            << ", which cannot be sorted into a shell.");
      }
      // Baselines and jittered shells as everywhere in the toolkit.
      m_BValueMap = vorn::GroupShells(m_GradientDirections, m_ReferenceBValue);
    }

    // The code below takes the first entry as the baseline and all later ones as shells, so key 0
    // must come first. Its list must not be empty either, since the voxel loop divides by its
    // length.
    if (m_BValueMap.empty() || m_BValueMap.begin()->first != 0 || m_BValueMap.begin()->second.empty())
    {
      VORN_INFO << "No ReferenceSignal (BZeroImages) found!";
      itkExceptionMacro(<< "No ReferenceSignal (BZeroImages) found!");
    }
    // A given map has not been compared with the DWI yet. An index at or above the channel count
    // would read past the end of a pixel.
    for (const auto &shell : m_BValueMap)
    {
      if (shell.second.empty())
        itkExceptionMacro(<< "The b-value map lists no channel under b = " << shell.first << ".");
      for (unsigned int index : shell.second)
        if (index >= channels)
          itkExceptionMacro(<< "The b-value map lists channel " << index << " under b = " << shell.first
                            << ", but the DWI has only " << channels << " channels.");
    }
    // The baseline entry is not a shell: keys 0, 1000 and 2000 make two shells, so the functor
    // must hold two b-values.
    const unsigned int shells = static_cast<unsigned int>(m_BValueMap.size() - 1);
    if (shells == 0)
      itkExceptionMacro(<< "No diffusion-weighted shell: the b-value map lists only baseline channels.");
    // Only the counts are compared; the signal columns follow the map's order of shells.
    if (m_Functor->m_ShellBValues.size() != shells)
      itkExceptionMacro(<< "The functor holds " << m_Functor->m_ShellBValues.size()
                        << " shell b-values, but the DWI has " << shells << " diffusion-weighted shells.");

    // Both lists come from one walk over normalised directions, so they count the same directions.
    m_TargetIndices = vorn::gradients::GetAllUniqueDirections(m_BValueMap, m_GradientDirections);
    m_NumberOfTargetDirections = static_cast<unsigned int>(m_TargetIndices.size());
    m_TargetDirections =
        vorn::gradients::CreateNormalizedUniqueGradientDirectionContainer(m_BValueMap, m_GradientDirections);
    // The direction container has one entry more than the index list, for the baseline. Target t
    // therefore belongs to output channel t + 1.
    if (m_TargetDirections->Size() != m_NumberOfTargetDirections + 1)
      itkExceptionMacro(<< "The target directions (" << m_TargetDirections->Size()
                        << " with the baseline) do not match " << m_NumberOfTargetDirections << " target channels.");

    // Matrices are appended below, so those of an earlier run have to go first.
    m_ShellInterpolationMatrices.clear();
    const vnl_matrix<double> targetAngles =
        vorn::gradients::ComputeSphericalFromCartesian(m_TargetIndices, m_GradientDirections);
    for (auto shell = std::next(m_BValueMap.begin()); shell != m_BValueMap.end(); ++shell)
    {
      // The halving and doubling below rounds an odd order down: a ShOrder result of 7 gives 6,
      // and one of 14 is capped at 12.
      const int n = static_cast<int>(shell->second.size());
      // The largest even order up to 12 whose coefficients the shell's directions determine.
      const int order = std::min(12, vorn::sh::ShOrder(n) / 2 * 2);
      const vnl_matrix<double> Q =
          vorn::sh::ComputeSphericalHarmonicsBasis(targetAngles, static_cast<unsigned int>(order));
      // B samples the basis at the shell's own directions, Q at the targets. Both need the same
      // order, or their columns would stand for different coefficients.
      const vnl_matrix<double> B = vorn::sh::ComputeSphericalHarmonicsBasis(
          vorn::gradients::ComputeSphericalFromCartesian(shell->second, m_GradientDirections),
          static_cast<unsigned int>(order));
      // The pseudo-inverse turns the shell's n signals into least-squares coefficients and Q
      // evaluates them at the targets. The product has one row per target and one column per shell
      // channel, so a voxel needs just one matrix-vector product per shell.
      m_ShellInterpolationMatrices.push_back(Q * vnl_svd<double>(B, 0.0).pinverse());
    }

    // The output has its own channel count; it and the error image cover the whole input.
    OutputImageType *output = this->GetOutput();
    output->CopyInformation(input);
    output->SetRegions(input->GetLargestPossibleRegion());
    // The vector length determines the size of the buffer and so has to be set before Allocate.
    output->SetVectorLength(m_NumberOfTargetDirections + 1);
    output->Allocate();

    auto error = ErrorImageType::New();
    error->CopyInformation(input);
    error->SetRegions(input->GetLargestPossibleRegion());
    error->Allocate();
    // Each run stores a new image, so the one from an earlier run is not written again.
    m_ErrorImage = error;

    VORN_INFO << "Input:" << std::endl
              << std::endl
              << "    GradientDirections: " << static_cast<unsigned int>(m_GradientDirections->Size()) << std::endl
              << "    Shells: " << shells << std::endl
              << "    ReferenceImages: " << static_cast<unsigned int>(m_BValueMap.begin()->second.size());
    VORN_INFO << "Output:" << std::endl
              << std::endl
              << "    OutImageVectorLength: " << m_NumberOfTargetDirections + 1 << std::endl
              << "    TargetDirections: " << m_NumberOfTargetDirections << std::endl;
  }

  template <class TInputScalarType, class TOutputScalarType>
  void RadialMultishellToSingleshellImageFilter<TInputScalarType, TOutputScalarType>::DynamicThreadedGenerateData(
      const OutputImageRegionType &region)
  {
    // The three iterators cover the same region and advance together; the work buffers below are
    // local, so threads do not share them.
    ImageRegionConstIterator<InputImageType> in(this->GetInput(), region);
    ImageRegionIterator<OutputImageType> out(this->GetOutput(), region);
    ImageRegionIterator<ErrorImageType> error(m_ErrorImage, region);

    const std::vector<unsigned int> baseline = m_BValueMap.begin()->second;
    std::vector<std::vector<unsigned int>> shells;
    for (auto shell = std::next(m_BValueMap.begin()); shell != m_BValueMap.end(); ++shell)
      shells.push_back(shell->second);
    const unsigned int T = m_NumberOfTargetDirections;
    // One row per target and one column per shell; the result has two columns, the predicted
    // signal and its error.
    vnl_matrix<double> signal(T, static_cast<unsigned int>(shells.size()));
    vnl_matrix<double> result(T, 2);
    typename OutputImageType::PixelType pixel(T + 1);

    for (; !out.IsAtEnd(); ++in, ++out, ++error)
    {
      const typename InputImageType::PixelType values = in.Get();
      // The functor gets the unrounded mean, while channel 0 gets the converted one: baselines 100
      // and 101 give 100.5 to the functor and 100 to a short output.
      double S0 = 0;
      for (unsigned int index : baseline)
        S0 += static_cast<double>(values[index]);
      S0 /= static_cast<double>(baseline.size());
      pixel[0] = ToOutputValue(S0);

      // Column j: shell j's signals carried to the target directions by its SH fit.
      for (unsigned int j = 0; j < shells.size(); ++j)
      {
        const vnl_matrix<double> &M = m_ShellInterpolationMatrices[j];
        for (unsigned int t = 0; t < T; ++t)
        {
          // Column i of M belongs to the i-th channel in the shell's list, the same list from
          // which B was built; reordering one without the other would mix up the weights.
          double sum = 0;
          for (unsigned int i = 0; i < shells[j].size(); ++i)
            sum += M(t, i) * static_cast<double>(values[shells[j][i]]);
          signal(t, j) = sum;
        }
      }
      (*m_Functor)(result, signal, S0);

      double errorSum = 0;
      for (unsigned int t = 0; t < T; ++t)
      {
        // Shifted by one because channel 0 holds the baseline.
        pixel[t + 1] = ToOutputValue(result(t, 0));
        errorSum += result(t, 1);
      }
      out.Set(pixel);
      // The error image keeps one value per voxel, the mean of the functor's second column over
      // the targets.
      error.Set(static_cast<float>(errorSum / T));
    }
  }
} // namespace itk

#endif
