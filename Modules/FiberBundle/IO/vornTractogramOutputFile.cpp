#include "vornTractogramOutputFile.h"

#include "vornAbstractFileWriter.h"
#include "vornException.h"

#include <itksys/SystemTools.hxx>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

vorn::TractogramOutputFile::TractogramOutputFile(AbstractFileWriter &writer, const std::string &defaultExtension)
  : m_Path(writer.GetOutputLocation())
{
  if (m_Path.empty())
    vornThrow() << "No output file given: " << writer.GetDescription()
                << " writes to a file location only, never to a stream.";
  if (itksys::SystemTools::GetFilenameLastExtension(m_Path).empty())
  {
    m_Path += defaultExtension;
    writer.SetOutputLocation(m_Path);
  }
  m_Check.open(m_Path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!m_Check.good())
  {
    const int error = errno;
    vornThrow() << "Stream not good. Cannot open '" << m_Path
                << "' for writing: " << (error ? std::strerror(error) : "unknown error");
  }
  m_Check.imbue(std::locale::classic());
}

vorn::TractogramOutputFile::~TractogramOutputFile()
{
  m_Check.close();
  if (m_Committed)
    return;
  // Only a regular file is removed: an output such as /dev/null stays.
  struct stat status;
  if (::stat(m_Path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
    std::remove(m_Path.c_str());
}
