/*
 * Runs the inherited steps in a fixed order, both public tag passes and then the gradient
 * transform, and reads no private element itself; with no file names it returns before touching
 * the output.
 */
#include "vornPhilipsDicomDiffusionImageHeaderReader.h"

#include "vornDiffusionHeaderHelpers.h"

vorn::PhilipsDicomDiffusionImageHeaderReader::PhilipsDicomDiffusionImageHeaderReader() = default;

vorn::PhilipsDicomDiffusionImageHeaderReader::~PhilipsDicomDiffusionImageHeaderReader() = default;

std::vector<std::string> vorn::PhilipsDicomDiffusionImageHeaderReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("PhilipsDicomDiffusionImageHeaderReader", Superclass::GetClassHierarchy());
}

void vorn::PhilipsDicomDiffusionImageHeaderReader::Update()
{
  if (m_DicomFilenames.empty())
    return;
  this->ReadPublicTags();
  this->ReadPublicTags2();
  this->TransformGradients();
}
