/*
 * Joins the components of several vector images into one longer pixel and builds the matching list
 * of rescaled directions. GenerateData first validates the inputs, then computes the directions,
 * then stores the results and fills a new image voxel by voxel in the calling thread. Image i,
 * container i and b-value i belong together. The container's size decides how many components of
 * an image are copied, so output component c and direction c describe the same volume.
 */
#ifndef itkMergeDiffusionImagesFilter_hxx
#define itkMergeDiffusionImagesFilter_hxx

#include "itkMergeDiffusionImagesFilter.h"

#include "vornLog.h"

#include <boost/timer/progress_display.hpp>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <cmath>
#include <iostream>
#include <sstream>

namespace itk
{
  template <class TScalarType>
  MergeDiffusionImagesFilter<TScalarType>::MergeDiffusionImagesFilter()
    : m_NumberOfVolumes(0), m_ReferenceBValue(0.0)
  {
  }

  template <class TScalarType>
  void MergeDiffusionImagesFilter<TScalarType>::GenerateData()
  {
    // Every check runs before the outputs or the run's results change.
    const auto fail = [](const std::string &message) {
      throw ExceptionObject(__FILE__, __LINE__, message, "Unknown");
    };
    if (m_InputImages.size() < 2)
      fail("Error: cannot combine less than two DWIs.");
    if (m_InputImages.size() != m_InputGradientContainers.size() ||
        m_InputGradientContainers.size() != m_InputBValues.size())
      fail("Error: need same number of b-values, image volumes and gradient containers.");

    const std::size_t numInputs = m_InputImages.size();
    for (std::size_t i = 0; i < numInputs; ++i)
    {
      if (m_InputImages[i].IsNull() || m_InputGradientContainers[i].IsNull())
      {
        std::ostringstream message;
        message << "Error: image " << i << " or its gradient container is not set.";
        fail(message.str());
      }
    }

    const typename DwiImageType::RegionType region = m_InputImages[0]->GetLargestPossibleRegion();
    unsigned int numberOfVolumes = 0;
    for (std::size_t i = 0; i < numInputs; ++i)
    {
      // Directions are counted, not components: an image with 7 components and 6 directions adds 6
      // volumes, and its last component is left out of the result.
      numberOfVolumes += m_InputGradientContainers[i]->Size();
      if (m_InputImages[i]->GetLargestPossibleRegion() != region)
        fail("Error: images are not of same size.");
    }

    // The voxel loop reads every listed component of every input over the whole region.
    for (std::size_t i = 0; i < numInputs; ++i)
    {
      const DwiImageType *image = m_InputImages[i];
      std::ostringstream message;
      if (image->GetBufferedRegion() != region)
        message << "Error: image " << i << " holds no voxels for part of its region.";
      else if (image->GetNumberOfComponentsPerPixel() < m_InputGradientContainers[i]->Size())
        message << "Error: image " << i << " has " << image->GetNumberOfComponentsPerPixel()
                << " volumes but " << m_InputGradientContainers[i]->Size() << " gradient directions.";
      else if (!std::isfinite(m_InputBValues[i]) || m_InputBValues[i] < 0)
        message << "Error: b-value " << m_InputBValues[i] << " of image " << i << " is negative or not finite.";
      if (!message.str().empty())
        fail(message.str());
    }

    // Stays 0 when all b-values are 0. That is accepted as long as no direction is longer than the
    // threshold below, since the division by this value is then never reached.
    double referenceBValue = 0.0;
    for (const double b : m_InputBValues)
      if (b > referenceBValue)
        referenceBValue = b;

    // The merged directions depend on the inputs only: compute them once.
    typename GradientDirectionContainerType::Pointer directions = GradientDirectionContainerType::New();
    for (std::size_t i = 0; i < numInputs; ++i)
    {
      for (const GradientDirectionType &input : m_InputGradientContainers[i]->CastToSTLConstContainer())
      {
        GradientDirectionType g(0.0);
        const double norm = input.two_norm();
        // Directions no longer than 0.0001 become exact zero vectors, which also keeps the
        // division by the norm away from zero.
        if (norm > 0.0001)
        {
          if (referenceBValue <= 0)
          {
            std::ostringstream message;
            message << "Error: image " << i << " has diffusion-weighted directions, but all b-values are 0.";
            fail(message.str());
          }
          // The effective b-value grows with the squared length, so the new length is the root of
          // the ratio. A unit direction at b = 1000 under a reference of 3000 gets length
          // sqrt(1/3), about 0.577, and 3000 times its square is 1000 again.
          const double scale = m_InputBValues[i] * norm * norm / referenceBValue;
          g = input / norm * std::sqrt(scale);
        }
        directions->InsertElement(directions->Size(), g);
      }
    }

    m_NumberOfVolumes = numberOfVolumes;
    m_ReferenceBValue = referenceBValue;
    m_OutputGradientContainer = directions;

    const DwiImageType *first = m_InputImages[0];
    typename DwiImageType::Pointer output = DwiImageType::New();
    output->SetSpacing(first->GetSpacing());
    output->SetOrigin(first->GetOrigin());
    output->SetDirection(first->GetDirection());
    output->SetRegions(region);
    // Must precede Allocate, which sizes the buffer as voxels times vector length.
    output->SetVectorLength(m_NumberOfVolumes);
    output->Allocate();
    this->SetNumberOfRequiredOutputs(1);
    // This puts a new image object in place of the previous output, so callers have to take
    // GetOutput after the update to see the merged volumes.
    this->SetNthOutput(0, output);

    VORN_INFO << "MergeDiffusionImagesFilter: merging images";

    std::vector<ImageRegionConstIterator<DwiImageType>> inputs;
    // All iterators cover the same region in the same order as the output iterator; one step of
    // each per output voxel keeps them on the same voxel.
    for (std::size_t i = 0; i < numInputs; ++i)
      inputs.emplace_back(m_InputImages[i].GetPointer(), region);

    boost::timer::progress_display progress(region.GetNumberOfPixels(), std::cout);
    // One pixel is reused for the whole image. No value of the previous voxel survives, because c
    // runs on across the inputs until all components are rewritten: with 3 and 2 directions, the
    // second input fills components 3 and 4.
    typename DwiImageType::PixelType pixel(m_NumberOfVolumes);
    for (ImageRegionIterator<DwiImageType> out(output, region); !out.IsAtEnd(); ++out)
    {
      ++progress;
      unsigned int c = 0;
      for (std::size_t i = 0; i < numInputs; ++i)
      {
        const typename DwiImageType::PixelType source = inputs[i].Get();
        const unsigned int count = m_InputGradientContainers[i]->Size();
        for (unsigned int j = 0; j < count; ++j)
          pixel[c++] = source[j];
        ++inputs[i];
      }
      out.Set(pixel);
    }
  }
} // namespace itk

#endif
