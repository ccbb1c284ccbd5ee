/*
 * Takes the slice order and slice count of a mosaic series from its first file, then goes through
 * the files for a b-value and gradient direction. Both Update steps search the CSA text that
 * ReadSiemensHeader returns, and the results go into the shared record m_Output and the flag
 * m_SliceOrderAlongNormal. ReadPublicTags runs before the mosaic values are read, ReadPublicTags2
 * after the slice count is set.
 */
#include "vornSiemensMosaicDicomDiffusionImageHeaderReader.h"

#include "vornDiffusionHeaderHelpers.h"
#include "vornException.h"
#include "vornLog.h"

#include <gdcmImageReader.h>

#include <cmath>
#include <iostream>

vorn::SiemensMosaicDicomDiffusionImageHeaderReader::SiemensMosaicDicomDiffusionImageHeaderReader() = default;

vorn::SiemensMosaicDicomDiffusionImageHeaderReader::~SiemensMosaicDicomDiffusionImageHeaderReader() = default;

std::vector<std::string> vorn::SiemensMosaicDicomDiffusionImageHeaderReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("SiemensMosaicDicomDiffusionImageHeaderReader",
                                           Superclass::GetClassHierarchy());
}

int vorn::SiemensMosaicDicomDiffusionImageHeaderReader::ExtractSiemensDiffusionInformation(
    std::string tagString, std::string nameString, std::vector<double> &valueArray)
{
  return this->ExtractCsaValues(tagString, nameString, valueArray, 0);
}

void vorn::SiemensMosaicDicomDiffusionImageHeaderReader::Update()
{
  // File 0 is opened unconditionally further down, so an empty list must end here; the record
  // stays untouched.
  if (m_DicomFilenames.empty())
    return;
  this->ReadPublicTags();
  std::cout << "Siemens SliceMosaic......" << std::endl;
  m_SliceOrderAlongNormal = false;

  DiffusionImageHeaderInformation &output = *m_Output;
  gdcm::ImageReader firstReader;
  const std::string first = this->ReadSiemensHeader(0, firstReader);
  std::vector<double> values;
  // Only the sign of the third component counts: a normal of (0, 0, -1) leaves the flag false, as
  // does an incomplete normal, which costs a warning but not the read.
  if (this->ExtractSiemensDiffusionInformation(first, "SliceNormalVector", values) == 3)
  {
    if (values[2] > 0)
      m_SliceOrderAlongNormal = true;
  }
  else
    std::cout << "Warning: Cannot find complete information on SliceNormalVector in 0029|1010\n"
              << "         Slice order may be wrong.\n";

  // Emptied so that values[0] below cannot be a component of the normal.
  values.clear();
  this->ExtractSiemensDiffusionInformation(first, "NumberOfImagesInMosaic", values);
  std::uint32_t slices = 0;
  if (values.empty() || !diffusionheader::ToUnsigned(std::trunc(values[0]), slices))
  {
    VORN_ERROR << "MOSAIC Image has no valid tag (0029,1010). ABORTING";
    vornThrow() << "MOSAIC Image has no valid tag (0029,1010). ABORTING";
  }
  // Capped at the largest int, since a larger count would not survive the cast.
  output.slicesPerVolume = static_cast<int>(std::min<std::uint32_t>(slices, 0x7fffffff));
  // The smallest square grid that holds the slices: 48 gives ceil(6.93) = 7, a 7 x 7 grid. It
  // serves the log line alone.
  const int tiles = static_cast<int>(std::ceil(std::sqrt(values[0])));
  std::cout << "Mosaic in " << tiles << " X " << tiles << " blocks (total number of blocks = " << values[0] << ").\n";

  this->ReadPublicTags2();
  std::cout << "Data in Siemens Mosaic Format\n"
            << "Number of Slices in each volume: " << output.slicesPerVolume << std::endl;

  for (std::size_t file = 0; file < static_cast<std::size_t>(m_SliceCount); ++file)
  {
    gdcm::ImageReader reader;
    const std::string csa = this->ReadSiemensHeader(file, reader);
    values.clear();
    float bValue = 0;
    vnl_vector_fixed<double, 3> direction(0.0);
    bool found = false;
    // A B_value of 0 counts like a missing one and leads to the private elements. With a non-zero
    // B_value but no complete direction, found stays false and the file is recorded as a baseline.
    if (this->ExtractSiemensDiffusionInformation(csa, "B_value", values) == 1 && values[0] != 0)
    {
      VORN_INFO << "Reading diffusion info from 0029|1010 tags";
      bValue = static_cast<float>(values[0]);
      values.clear();
      found = this->ExtractSiemensDiffusionInformation(csa, "DiffusionGradientDirection", values) == 3;
      if (found)
        direction.copy_in(values.data());
    }
    else
    {
      VORN_INFO << "Reading diffusion info from 0019|100c and 0019|100e tags";
      found = ReadPrivateDiffusion(reader.GetFile().GetDataSet(), false, bValue, direction);
    }

    if (found)
      this->SetDiffusion(bValue, direction);
    else
    {
      VORN_ERROR << "No diffusion info found, assuming BASELINE";
      output.bValue = 0;
      output.gradientDirection.fill(0.0);
    }
  }
}
