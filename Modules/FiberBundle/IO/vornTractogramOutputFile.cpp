#include "vornTractogramOutputFile.h"

#include "vornAbstractFileWriter.h"
#include "vornException.h"

#include <itksys/SystemTools.hxx>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

  struct stat status;
  if (::stat(m_Path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
  {
    if (S_ISDIR(status.st_mode))
      vornThrow() << "Stream not good. Cannot open '" << m_Path << "' for writing: it is a folder";
    m_WritePath = m_Path;
    return;
  }

  std::string folder = itksys::SystemTools::GetFilenamePath(m_Path);
  if (folder.empty())
    folder = ".";
  std::string temporary = folder + "/." + itksys::SystemTools::GetFilenameName(m_Path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0)
  {
    const int error = errno;
    vornThrow() << "Stream not good. Cannot open '" << m_Path << "' for writing: " << std::strerror(error);
  }
  // mkstemp makes the file private; the finished file gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  m_WritePath = temporary;
}

void vorn::TractogramOutputFile::Commit()
{
  if (m_WritePath != m_Path && std::rename(m_WritePath.c_str(), m_Path.c_str()) != 0)
  {
    const int error = errno;
    vornThrow() << "Cannot move the written file into place at '" << m_Path << "': " << std::strerror(error);
  }
  m_Committed = true;
}

vorn::TractogramOutputFile::~TractogramOutputFile()
{
  if (!m_Committed && m_WritePath != m_Path)
    std::remove(m_WritePath.c_str());
}
