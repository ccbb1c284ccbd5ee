#include "vornDICOMDCMTKTagScanner.h"

#include "vornDICOMParallel.h"

#include <gdcmScanner.h>

#include <algorithm>
#include <memory>

namespace
{
  /** DICOM pads values with spaces (text) or a zero byte (UIDs); neither is
   *  part of the value. */
  std::string Unpadded(const char *value)
  {
    std::string text = value;
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    if (end == std::string::npos)
      return std::string();
    const std::size_t begin = text.find_first_not_of(' ');
    return text.substr(begin, end + 1 - begin);
  }
} // namespace

vorn::DICOMDCMTKTagScanner::DICOMDCMTKTagScanner() : m_Cache(DICOMTagCache::New()) {}

vorn::DICOMDCMTKTagScanner::~DICOMDCMTKTagScanner() = default;

void vorn::DICOMDCMTKTagScanner::AddTag(const DICOMTag &tag)
{
  m_Tags.insert(tag);
  this->Modified();
}

void vorn::DICOMDCMTKTagScanner::AddTags(const std::vector<DICOMTag> &tags)
{
  m_Tags.insert(tags.begin(), tags.end());
  this->Modified();
}

void vorn::DICOMDCMTKTagScanner::SetInputFiles(const std::vector<std::string> &files)
{
  m_InputFiles = files;
  this->Modified();
}

void vorn::DICOMDCMTKTagScanner::Scan()
{
  // The files in consecutive chunks, one scanner each, side by side; the
  // results are taken in the input order.
  const std::size_t files = m_InputFiles.size();
  const unsigned int threads = DICOMReadingThreads();
  const std::size_t chunks = std::max<std::size_t>(1, std::min<std::size_t>(files, threads > 1 ? 4 * threads : 1));
  std::vector<std::unique_ptr<gdcm::Scanner>> scanners(chunks);
  auto firstOf = [files, chunks](std::size_t chunk) { return chunk * files / chunks; };
  DICOMParallelFor(chunks, threads, [this, &scanners, &firstOf](std::size_t chunk) {
    auto scanner = std::make_unique<gdcm::Scanner>();
    // SOP Class UID is in every DICOM file: the scan then parses every file
    // at least that far, even when no tag was asked for.
    scanner->AddTag(gdcm::Tag(0x0008, 0x0016));
    for (const DICOMTag &tag : m_Tags)
      scanner->AddTag(gdcm::Tag(tag.GetGroup(), tag.GetElement()));
    scanner->Scan(std::vector<std::string>(m_InputFiles.begin() + static_cast<std::ptrdiff_t>(firstOf(chunk)),
                                           m_InputFiles.begin() + static_cast<std::ptrdiff_t>(firstOf(chunk + 1))));
    scanners[chunk] = std::move(scanner);
  });

  m_Cache = DICOMTagCache::New();
  m_SkippedFiles.clear();
  std::size_t chunk = 0;
  for (std::size_t i = 0; i < files; ++i)
  {
    while (i >= firstOf(chunk + 1))
      ++chunk;
    const gdcm::Scanner &scanner = *scanners[chunk];
    const std::string &file = m_InputFiles[i];
    if (!scanner.IsKey(file.c_str()))
    {
      m_SkippedFiles.push_back(file);
      continue;
    }
    DICOMTagCache::TagValues values;
    for (const DICOMTag &tag : m_Tags)
    {
      const char *value = scanner.GetValue(file.c_str(), gdcm::Tag(tag.GetGroup(), tag.GetElement()));
      if (value != nullptr)
        values[tag] = Unpadded(value);
    }
    m_Cache->AddFrame(DICOMImageFrameInfo::New(file, 0), values);
  }
  this->Modified();
}
