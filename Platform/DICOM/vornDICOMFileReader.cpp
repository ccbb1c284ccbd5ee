#include "vornDICOMFileReader.h"

#include "vornDICOMFileStructure.h"
#include "vornDICOMParallel.h"
#include "vornException.h"
#include "vornIOUtil.h"
#include "vornLog.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <system_error>

vorn::DICOMFileReader::DICOMFileReader() = default;

vorn::DICOMFileReader::DICOMFileReader(const Self &other)
  : itk::Object(), m_InputFiles(other.m_InputFiles), m_InputFileProblems(other.m_InputFileProblems),
    m_DamagedInputFiles(other.m_DamagedInputFiles), m_Outputs(other.m_Outputs)
{
}

vorn::DICOMFileReader::~DICOMFileReader() = default;

std::vector<std::string> vorn::DICOMFileReader::GetClassHierarchy() const
{
  return {"DICOMFileReader"};
}

void vorn::DICOMFileReader::SetInputFiles(const std::vector<std::string> &files)
{
  // A damaged file would end the process inside the DICOM library: it is
  // left out, as a file that holds no DICOM is.
  m_InputFiles.clear();
  m_InputFileProblems.clear();
  m_DamagedInputFiles.clear();
  // The walks run side by side; what they found is taken in the files' order.
  std::vector<std::string> reasons(files.size());
  std::vector<std::string> irregular(files.size());
  std::vector<char> sound(files.size(), 0);
  // Each check holds its file's bytes whole: the checks at once are bounded
  // by bytes too (about 8 MiB of files like the first, one at least), so
  // that large files (mosaics) on many threads keep the peak of one thread.
  const std::size_t byBytes = files.empty() ? 1 : DICOMFilesWithinBytes(files.front(), std::uintmax_t(8) << 20);
  const auto threads = static_cast<unsigned int>(std::clamp<std::size_t>(byBytes, 1, DICOMReadingThreads()));
  DICOMParallelFor(files.size(), threads, [&files, &reasons, &irregular, &sound](std::size_t i) {
    irregular[i] = IOUtil::IrregularFileReason(files[i]);
    sound[i] = irregular[i].empty() && DICOMFileStructure::IsSound(files[i], reasons[i]) ? 1 : 0;
  });
  for (std::size_t i = 0; i < files.size(); ++i)
  {
    const std::string &file = files[i];
    if (sound[i] != 0)
      m_InputFiles.push_back(file);
    else if (!irregular[i].empty())
    {
      // A FIFO or device beside the files of a series is no file of it; it
      // is never opened (nor searched for a series' UID as a damaged file is).
      m_InputFileProblems.push_back("Skipping " + file + ": " + irregular[i]);
      VORN_WARN << m_InputFileProblems.back();
    }
    else if (DICOMFileStructure::IsNoDICOMFile(file))
    {
      // A text or picture file beside the series (a README, a preview) is
      // said to be what it is, and no warning. It stays among the files
      // searched for a series' UID: a member whose start was damaged holds
      // its series' UID, and its series is then refused, not read short.
      m_InputFileProblems.push_back("Skipping " + file + ": it is no DICOM file (neither \"DICM\" at byte 128 nor a "
                                    "data set at its start)");
      m_DamagedInputFiles.emplace_back(file, m_InputFileProblems.back());
      VORN_INFO << m_InputFileProblems.back();
    }
    else
    {
      m_InputFileProblems.push_back("Skipping the DICOM file " + file + ": it is damaged or cut short (" + reasons[i] +
                                    ")");
      m_DamagedInputFiles.emplace_back(file, m_InputFileProblems.back());
      VORN_WARN << m_InputFileProblems.back();
    }
  }
  this->Modified();
}

void vorn::DICOMFileReader::CheckOutputIndex(std::size_t index) const
{
  if (index >= m_Outputs.size())
    vornThrow() << "DICOM reader output " << index << " requested, but the reader has " << m_Outputs.size()
                << " outputs";
}

const vorn::DICOMImageBlockDescriptor &vorn::DICOMFileReader::GetOutput(std::size_t index) const
{
  this->CheckOutputIndex(index);
  return m_Outputs[index];
}

vorn::DICOMImageBlockDescriptor &vorn::DICOMFileReader::InternalGetOutput(std::size_t index)
{
  this->CheckOutputIndex(index);
  return m_Outputs[index];
}

void vorn::DICOMFileReader::SetOutput(std::size_t index, const DICOMImageBlockDescriptor &block)
{
  this->CheckOutputIndex(index);
  m_Outputs[index] = block;
}

void vorn::DICOMFileReader::PrintConfiguration(std::ostream &os) const
{
  os << "---- Configuration of " << this->GetNameOfClass() << " ----\n";
  this->InternalPrintConfiguration(os);
}

void vorn::DICOMFileReader::InternalPrintConfiguration(std::ostream &os) const
{
  os << "Input files: " << m_InputFiles.size() << "\n";
}
