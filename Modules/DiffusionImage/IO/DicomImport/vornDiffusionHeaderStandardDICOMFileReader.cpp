/*
 * Parses a DICOM file and appends one record, built from its standard diffusion elements, to
 * m_HeaderInformationList. The entry that takes only a file name does the parsing and then hands
 * the data set to the other one, so a caller that already holds a parsed data set can start there.
 */
#include "vornDiffusionHeaderStandardDICOMFileReader.h"

#include "vornDiffusionHeaderDicomFile.h"
#include "vornDiffusionHeaderHelpers.h"
#include "vornDiffusionHeaderStandardTags.h"

#include <gdcmReader.h>

vorn::DiffusionHeaderStandardDICOMFileReader::DiffusionHeaderStandardDICOMFileReader() = default;

vorn::DiffusionHeaderStandardDICOMFileReader::~DiffusionHeaderStandardDICOMFileReader() = default;

std::vector<std::string> vorn::DiffusionHeaderStandardDICOMFileReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("DiffusionHeaderStandardDICOMFileReader", Superclass::GetClassHierarchy());
}

bool vorn::DiffusionHeaderStandardDICOMFileReader::ReadDiffusionHeader(std::string filename)
{
  gdcm::Reader reader;
  if (!diffusionheader::ReadDicomFile(filename, reader))
    return false;
  return this->ReadDiffusionHeaderOf(filename, reader.GetFile().GetDataSet());
}

bool vorn::DiffusionHeaderStandardDICOMFileReader::ReadDiffusionHeaderOf(const std::string &filename,
                                                                          const gdcm::DataSet &dataset)
{
  DiffusionImageDICOMHeaderInformation headerInformation;
  // The push comes after this check, so a file without a usable b-value leaves the list as it was.
  if (!diffusionheader::ReadStandardDiffusionTags(dataset, filename, headerInformation))
    return false;
  m_HeaderInformationList.push_back(headerInformation);
  return true;
}
