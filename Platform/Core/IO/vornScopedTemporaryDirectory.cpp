/*
 * Ties a folder's lifetime to an object: created and staged on construction, deleted on
 * destruction.
 */
#include "vornScopedTemporaryDirectory.h"

#include "vornIOUtil.h"
#include "vornLog.h"

#include <filesystem>
#include <system_error>

// m_Path is declared before m_Staged, so the folder exists before its path is staged.
vorn::ScopedTemporaryDirectory::ScopedTemporaryDirectory(const std::string &templateName, const std::string &path)
  : m_Path(IOUtil::CreateTemporaryDirectory(templateName, path)), m_Staged(m_Path, StagedPath::Kind::Folder)
{
}

vorn::ScopedTemporaryDirectory::~ScopedTemporaryDirectory()
{
  std::error_code error;
  // Runs before m_Staged releases its slot, so a signal during removal still finds the folder
  // staged. The error_code overload reports failures without throwing from the destructor.
  std::filesystem::remove_all(m_Path, error);
  if (error)
    VORN_WARN << "Cannot remove the temporary folder " << m_Path << ": " << error.message();
}
