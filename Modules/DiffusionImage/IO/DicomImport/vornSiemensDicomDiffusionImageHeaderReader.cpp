/*
 * Reads b-value and gradient for each volume of a Siemens series, from the CSA header text if it
 * gives a nonzero b-value and otherwise from private elements. Update runs the inherited tag and
 * slice-order steps first, since they determine how many files make up a volume. It then visits
 * the first file of each volume and writes to the one output record that all volumes share. The
 * two extract methods search the CSA text by name.
 */
#include "vornSiemensDicomDiffusionImageHeaderReader.h"

#include "vornDiffusionHeaderHelpers.h"

#include "vornLocaleSwitch.h"
#include "vornLog.h"

#include <gdcmImageReader.h>

vorn::SiemensDicomDiffusionImageHeaderReader::SiemensDicomDiffusionImageHeaderReader() = default;

vorn::SiemensDicomDiffusionImageHeaderReader::~SiemensDicomDiffusionImageHeaderReader() = default;

std::vector<std::string> vorn::SiemensDicomDiffusionImageHeaderReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("SiemensDicomDiffusionImageHeaderReader", Superclass::GetClassHierarchy());
}

int vorn::SiemensDicomDiffusionImageHeaderReader::ExtractSiemensDiffusionInformation(std::string tagString,
                                                                                     std::string nameString,
                                                                                     std::vector<double> &valueArray,
                                                                                     int startPos)
{
  // A negative start is raised to 0, because the cast to an unsigned type would turn it into a
  // huge offset.
  return this->ExtractCsaValues(tagString, nameString, valueArray, static_cast<std::size_t>(std::max(startPos, 0)));
}

int vorn::SiemensDicomDiffusionImageHeaderReader::ExtractSiemensDiffusionGradientInformation(
    std::string tagString, std::string nameString, std::vector<double> &valueArray)
{
  std::size_t position = tagString.find(nameString);
  int count = 0;
  // The name can occur several times in the text, and not each occurrence need carry values. If
  // the first yields 0 values and the second 3, the second is taken.
  while (position != std::string::npos)
  {
    count = this->ExtractSiemensDiffusionInformation(tagString, nameString, valueArray, static_cast<int>(position));
    if (count == 3)
      break;
    position = tagString.find(nameString, position + 1);
    // Once the occurrences run out, a partial count such as 2 is reset, so callers see either 3 or
    // 0.
    if (position == std::string::npos)
      count = 0;
  }
  return count;
}

void vorn::SiemensDicomDiffusionImageHeaderReader::Update()
{
  if (m_DicomFilenames.empty())
    return;
  LocaleSwitch localeSwitch("C");
  this->ReadPublicTags();
  this->TestSliceOrder();
  this->ReadPublicTags2();

  DiffusionImageHeaderInformation &output = *m_Output;
  const int slicesPerVolume = static_cast<int>(m_SliceLocations.size());
  output.slicesPerVolume = slicesPerVolume;
  VORN_INFO << m_DicomFilenames[0];
  VORN_INFO << "Dims " << output.rowCount << "x" << output.columnCount << "x" << output.slicesPerVolume << " ";

  // With 40 slices per volume this visits files 0, 40, 80 and so on; a volume length of 0 skips
  // the loop, which could not advance.
  for (int i = 0; slicesPerVolume > 0 && i < m_SliceCount; i += slicesPerVolume)
  {
    gdcm::ImageReader reader;
    // The reader is passed in and kept because the fallback below takes its data set from it.
    const std::string csa = this->ReadSiemensHeader(i, reader);
    std::vector<double> values;
    const int count = this->ExtractSiemensDiffusionInformation(csa, "B_value", values, 0);
    float bValue = 0;
    vnl_vector_fixed<double, 3> direction(0.0);
    bool found = false;
    // A b-value of 0 in the CSA text also goes to the private elements, just like a missing one.
    if (count == 1 && values[0] != 0)
    {
      VORN_INFO << "Reading diffusion info from 0029,1010 tag";
      bValue = static_cast<float>(values[0]);
      // Drops the b-value, so that it cannot stand in front of the direction's components.
      values.clear();
      // A tiny nonzero double such as 1e-60 becomes 0 as a float; it then counts as a baseline and
      // needs no direction.
      found = bValue == 0 ||
              this->ExtractSiemensDiffusionGradientInformation(csa, "DiffusionGradientDirection", values) == 3;
      if (found && bValue != 0)
        direction.copy_in(values.data());
    }
    else
    {
      VORN_INFO << "Reading diffusion info from 0019|100c and 0019|100e tags";
      found = ReadPrivateDiffusion(reader.GetFile().GetDataSet(), true, bValue, direction);
    }

    // A nonzero b-value without a full three-component direction in the CSA text also ends here
    // and is recorded as a baseline.
    if (!found)
    {
      VORN_ERROR << "No diffusion info found, forcing to BASELINE image.";
      output.bValue = 0;
      output.gradientDirection.fill(0.0);
    }
    else if (bValue == 0)
    {
      // The gradient keeps what the volume before left there.
      output.bValue = 0;
      VORN_INFO << "BV: 0 (Baseline image)";
    }
    else
      this->SetDiffusion(bValue, direction);
  }
}
