#include "vornTractogramOutputFile.h"

#include "vornFileExtension.h"
#include "vornAbstractFileWriter.h"
#include "vornException.h"
#include "vornScopedTemporaryDirectory.h"
#include "vornWriteBesideTarget.h"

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
  if (FileExtension(m_Path).empty())
  {
    m_Path += defaultExtension;
    writer.SetOutputLocation(m_Path);
  }
  this->Stage();
}

vorn::TractogramOutputFile::TractogramOutputFile(const std::string &path)
  : m_Path(path)
{
  if (m_Path.empty())
    vornThrow() << "No output file given.";
  this->Stage();
}

void vorn::TractogramOutputFile::Stage()
{
  // Through a symbolic link to the file it names; a device or pipe gets the
  // bytes of a file staged in the temporary folder (PutInPlace).
  m_Landing = WriteLanding(m_Path);
  struct stat status;
  if (::stat(m_Landing.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    vornThrow() << "Stream not good. Cannot open '" << m_Path << "' for writing: it is a folder";

  const std::string folder = StagingFolderFor(m_Landing);
  const std::string name = itksys::SystemTools::GetFilenameName(m_Path);
  try
  {
    m_Staging = CreateStagingFolder(folder);
  }
  catch (const std::exception &e)
  {
    vornThrow() << "Stream not good. Cannot open '" << m_Path << "' for writing: " << e.what();
  }
  m_WritePath = m_Staging->GetPath() + "/" + name;
  // Created here, so that a folder that takes no files is reported now.
  std::FILE *probe = std::fopen(m_WritePath.c_str(), "wb");
  if (!probe)
  {
    const int error = errno;
    m_Staging.reset();
    vornThrow() << "Stream not good. Cannot open '" << m_Path << "' for writing: " << std::strerror(error);
  }
  std::fclose(probe);
}

void vorn::TractogramOutputFile::Commit()
{
  // A good file is replaced only by one that is on the device.
  struct stat status;
  const bool replacing = ::stat(m_Landing.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  try
  {
    RequireCompleteFile(m_WritePath, m_Path, replacing);
  }
  catch (...)
  {
    this->Rethrow();
  }
  PutInPlace(m_WritePath, m_Landing, m_Path);
  m_Committed = true;
}

void vorn::TractogramOutputFile::Rethrow() const
{
  if (!m_Staging)
    throw;
  RethrowWriteFailure(m_Path, m_Staging->GetPath());
}

vorn::TractogramOutputFile::~TractogramOutputFile() = default;
