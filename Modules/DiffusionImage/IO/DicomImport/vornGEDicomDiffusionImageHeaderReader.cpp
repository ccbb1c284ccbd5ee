/*
 * Walks a GE series volume by volume and puts the b-value and unit gradient of each volume's first
 * file into the shared output record. The base class steps must run first, because they supply the
 * slice count and the slice locations that give the volume length. The gradient transform runs
 * once, after the loop, on what the last volume left.
 */
#include "vornGEDicomDiffusionImageHeaderReader.h"

#include "vornDiffusionHeaderHelpers.h"
#include "vornLocaleSwitch.h"

#include <iostream>

vorn::GEDicomDiffusionImageHeaderReader::GEDicomDiffusionImageHeaderReader() = default;

vorn::GEDicomDiffusionImageHeaderReader::~GEDicomDiffusionImageHeaderReader() = default;

std::vector<std::string> vorn::GEDicomDiffusionImageHeaderReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("GEDicomDiffusionImageHeaderReader", Superclass::GetClassHierarchy());
}

void vorn::GEDicomDiffusionImageHeaderReader::Update()
{
  if (m_DicomFilenames.empty())
    return;
  LocaleSwitch localeSwitch("C");
  this->ReadPublicTags();

  std::cout << "Slice 0: " << this->DictionaryValue(0, "0020|0032") << std::endl;
  if (m_SliceCount > 1)
    std::cout << "Slice 1: " << this->DictionaryValue(1, "0020|0032") << std::endl;
  this->TestSliceOrder();
  this->ReadPublicTags2();

  // With 60 files and 20 distinct locations there are 3 volumes, and the loop reads files 0, 20
  // and 40.
  const int slicesPerVolume = static_cast<int>(m_SliceLocations.size());
  std::cout << "Number of Slices: " << m_SliceCount << std::endl
            << "Number of Volume: " << (slicesPerVolume > 0 ? m_SliceCount / slicesPerVolume : 0) << std::endl
            << "Number of Slices in each volume: " << slicesPerVolume << std::endl;

  DiffusionImageHeaderInformation &output = *m_Output;
  // The test for a positive step also prevents an endless loop when no location was found.
  for (int i = 0; slicesPerVolume > 0 && i < m_SliceCount; i += slicesPerVolume)
  {
    const std::string b = this->DictionaryValue(i, "0043|1039");
    output.bValue = static_cast<float>(diffusionheader::ParseNumberPrefix(b));
    // Baselines leave early with a zero gradient, which has no length to normalise by.
    if (b.empty() || output.bValue == 0)
    {
      output.gradientDirection.fill(0.0);
      continue;
    }
    const char *keys[3] = {"0019|10bb", "0019|10bc", "0019|10bd"};
    for (unsigned int k = 0; k < 3; ++k)
      output.gradientDirection[k] = diffusionheader::ParseNumberPrefix(this->DictionaryValue(i, keys[k]));
    output.gradientDirection.normalize();
  }
  this->TransformGradients();
}
