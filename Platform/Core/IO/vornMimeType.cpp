/*
 * Forwards name, category and file test to the shared CustomMimeType, answering empty or false
 * where the pointer is null, and orders handles.
 */
#include "vornMimeType.h"

#include "vornCustomMimeType.h"

vorn::MimeType::MimeType(std::shared_ptr<const CustomMimeType> mimeType, int ranking, long id)
  : m_MimeType(std::move(mimeType)), m_Ranking(ranking), m_Id(id)
{
}

std::string vorn::MimeType::GetName() const
{
  return m_MimeType ? m_MimeType->GetName() : std::string();
}

std::string vorn::MimeType::GetCategory() const
{
  return m_MimeType ? m_MimeType->GetCategory() : std::string();
}

bool vorn::MimeType::AppliesTo(const std::string &path) const
{
  return m_MimeType && m_MimeType->AppliesTo(path);
}

bool vorn::MimeType::operator<(const MimeType &other) const
{
  // Ranking 10 sorts before 0; at equal rankings, id 3 before id 7.
  return m_Ranking != other.m_Ranking ? m_Ranking > other.m_Ranking : m_Id < other.m_Id;
}
