/*
 * Reduces a DWI to a subset of its volumes, shell by shell, and gathers the matching gradient
 * directions. GenerateData checks the target map, normalises the directions, splits each shell
 * into selected and candidate indices, and swaps between the two lists as long as
 * ComputeMinimumAngle reports progress. The selections of all shells are then merged, sorted and
 * used for both the voxel data and the directions. The two index lists are members because
 * ComputeMinimumAngle reads the current selection from them, so they hold one shell at a time.
 */
#ifndef itkElectrostaticRepulsionDiffusionGradientReductionFilter_hxx
#define itkElectrostaticRepulsionDiffusionGradientReductionFilter_hxx

#include "itkElectrostaticRepulsionDiffusionGradientReductionFilter.h"

#include "vornException.h"
#include "vornLog.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkMath.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace itk
{
  template <class TInputScalarType, class TOutputScalarType>
  ElectrostaticRepulsionDiffusionGradientReductionFilter<TInputScalarType, TOutputScalarType>::
    ElectrostaticRepulsionDiffusionGradientReductionFilter()
    : m_KeepFirstN(false)
  {
    this->SetNumberOfRequiredInputs(1);
  }

  template <class TInputScalarType, class TOutputScalarType>
  void ElectrostaticRepulsionDiffusionGradientReductionFilter<TInputScalarType,
                                                              TOutputScalarType>::UpdateOutputInformation()
  {
    // The superclass call comes first because it copies the input's information to the output,
    // which would overwrite the component count set below.
    Superclass::UpdateOutputInformation();
    const unsigned int requested =
      std::accumulate(m_DesiredDirectionCounts.begin(), m_DesiredDirectionCounts.end(), 0u);
    this->GetOutput()->SetNumberOfComponentsPerPixel(requested);
  }

  template <class TInputScalarType, class TOutputScalarType>
  double ElectrostaticRepulsionDiffusionGradientReductionFilter<TInputScalarType,
                                                                TOutputScalarType>::ComputeMinimumAngle()
  {
    // Over a pair, min(angle(u, v), angle(-u, v)) = acos(|u·v|): the largest
    // |u·v| of the selection gives the smallest axis angle.
    bool anyPair = false;
    // Directions 170° apart have a cosine of about -0.985; its absolute value gives an axis angle
    // of 10°.
    double largestCosine = 0.0;
    for (std::size_t a = 0; a < m_SelectedIndices.size(); ++a)
    {
      const GradientDirectionType &u = m_UnitDirections.at(m_SelectedIndices[a]);
      for (std::size_t b = a + 1; b < m_SelectedIndices.size(); ++b)
      {
        // Rounding can push the product of two unit vectors slightly above 1, where acos would
        // return NaN; the cap prevents that.
        const double cosine = std::min(1.0, std::abs(dot_product(u, m_UnitDirections.at(m_SelectedIndices[b]))));
        largestCosine = std::max(largestCosine, cosine);
        anyPair = true;
      }
    }
    return anyPair ? std::acos(largestCosine) : 2.0 * Math::pi;
  }

  template <class TInputScalarType, class TOutputScalarType>
  void ElectrostaticRepulsionDiffusionGradientReductionFilter<TInputScalarType, TOutputScalarType>::GenerateData()
  {
    using GeneratorType = Statistics::MersenneTwisterRandomVariateGenerator;
    typename GeneratorType::Pointer generator = GeneratorType::New();

    // Counts and shells are paired by position, the map running in ascending b-value order, so
    // both must have the same length.
    if (m_TargetBValueMap.empty() || m_TargetBValueMap.size() != m_DesiredDirectionCounts.size())
      vornThrow() << "Vector of the number of desired gradient directions contains more elements than the specified "
                     "target b-value map.";

    // The target map decides which components are read: check it against the
    // image and the directions before anything else happens.
    const InputImageType *input = this->GetInput();
    const unsigned int numComponents = input->GetVectorLength();
    if (m_InputGradientDirectionContainer.IsNull())
      vornThrow() << "No input gradient directions set.";
    const unsigned int numDirections = m_InputGradientDirectionContainer->Size();
    for (const auto &shell : m_TargetBValueMap)
      for (const unsigned int index : shell.second)
        if (index >= numComponents || index >= numDirections)
          vornThrow() << "Volume index " << index << " of b-value " << shell.first << " is out of range: the image has "
                      << numComponents << " volumes and " << numDirections << " gradient directions.";

    m_UnitDirections.clear();
    for (const GradientDirectionType &g : m_InputGradientDirectionContainer->CastToSTLConstContainer())
    {
      const double norm = g.two_norm();
      // A zero vector is kept as it is, since dividing it by its norm would give NaN.
      m_UnitDirections.push_back(norm > 0 ? GradientDirectionType(g / norm) : g);
    }

    IndicesVector keptIndices;
    unsigned int shellNumber = 0;
    for (auto shell = m_TargetBValueMap.begin(); shell != m_TargetBValueMap.end(); ++shell, ++shellNumber)
    {
      generator->Initialize();
      m_SelectedIndices.clear();
      m_CandidateIndices.clear();
      VORN_INFO << "Shell number: " << shellNumber;

      // This is a reference into the member, so lowering it further down also changes the stored
      // count.
      unsigned int &desired = m_DesiredDirectionCounts[shellNumber];
      const IndicesVector &indices = shell->second;
      // The first volumes of the shell form the starting selection. For indices 3, 5, 8, 9 and a
      // count of 2, the selection is 3, 5 and the candidates are 8, 9.
      for (std::size_t j = 0; j < indices.size(); ++j)
        (j < desired ? m_SelectedIndices : m_CandidateIndices).push_back(indices[j]);

      // Here the candidate list is empty, so the search, which takes a remainder by its size, must
      // not run.
      if (desired >= indices.size())
      {
        itkWarningMacro(<< "current directions: " << indices.size() << " wanted directions: " << desired);
        desired = static_cast<unsigned int>(indices.size());
      }
      else if (!m_KeepFirstN)
      {
        double minAngle = ComputeMinimumAngle();
        VORN_INFO << "minimum angle: " << 180.0 * minAngle / Math::pi;
        // A requested count of 0 leaves nothing to swap, and the position step below would take a
        // remainder by 0.
        if (!m_SelectedIndices.empty())
        {
          const int numSelected = static_cast<int>(desired);
          // The limit applies to rejections in a row, as each improvement resets the counter:
          // 10000 for up to 10 selected volumes, 20000 for 20.
          const int rejectionLimit = std::max(10000, 1000 * numSelected);
          int position = 0;
          int rejections = 0;
          int smallSteps = 0;
          // The search also stops after 1000 improvements in a row that each gain less than 0.01
          // radians; a larger gain restarts that count.
          while (smallSteps <= 999 && rejections < rejectionLimit)
          {
            const std::size_t candidate = generator->GetIntegerVariate() % m_CandidateIndices.size();
            // Swapping keeps the displaced volume among the candidates, so it can return later,
            // and repeating the same swap undoes a rejected trial exactly.
            std::swap(m_SelectedIndices[position], m_CandidateIndices[candidate]);
            const double angle = ComputeMinimumAngle();
            if (angle > minAngle)
            {
              VORN_INFO << "minimum angle: " << 180.0 * angle / Math::pi;
              smallSteps = angle - minAngle < 0.01 ? smallSteps + 1 : 0;
              rejections = 0;
              minAngle = angle;
            }
            else
            {
              std::swap(m_SelectedIndices[position], m_CandidateIndices[candidate]);
              ++rejections;
            }
            // The position moves on after accepted and rejected trials alike, so the selected
            // slots are tried in turn.
            position = (position + 1) % numSelected;
          }
        }
      }
      keptIndices.insert(keptIndices.end(), m_SelectedIndices.begin(), m_SelectedIndices.end());
    }
    // Shells may interleave in the input, so the merged list is sorted. Voxel components and
    // directions below both follow this list, which keeps component k and direction k together.
    std::sort(keptIndices.begin(), keptIndices.end());
    const unsigned int numKept = static_cast<unsigned int>(keptIndices.size());

    const typename InputImageType::RegionType region = input->GetLargestPossibleRegion();
    typename OutputImageType::Pointer output = OutputImageType::New();
    output->SetSpacing(input->GetSpacing());
    output->SetOrigin(input->GetOrigin());
    output->SetDirection(input->GetDirection());
    output->SetRegions(region);
    // The vector length must be set before Allocate, which sizes the buffer by it.
    output->SetVectorLength(numKept);
    output->Allocate();

    ImageRegionConstIterator<InputImageType> in(input, region);
    ImageRegionIterator<OutputImageType> out(output, region);
    for (; !out.IsAtEnd(); ++in, ++out)
    {
      const typename InputImageType::PixelType source = in.Get();
      // For a VectorImage, Get returns a vector that refers to the image buffer, so the
      // assignments below write into the output without a Set call.
      typename OutputImageType::PixelType target = out.Get();
      for (unsigned int k = 0; k < numKept; ++k)
        target[k] = static_cast<TOutputScalarType>(source[keptIndices[k]]);
    }

    typename GradientDirectionContainerType::Pointer directions = GradientDirectionContainerType::New();
    // The input directions are copied with their original lengths; the unit copies serve only the
    // angle computation.
    for (unsigned int k = 0; k < numKept; ++k)
      directions->InsertElement(k, m_InputGradientDirectionContainer->ElementAt(keptIndices[k]));
    m_OutputGradientDirectionContainer = directions;

    this->SetNumberOfRequiredOutputs(1);
    // The output object itself is replaced, so a pointer taken from GetOutput before the run does
    // not refer to this result.
    this->SetNthOutput(0, output);
    VORN_INFO << "...done";
  }
} // namespace itk

#endif
