/*
 * Filters and ranks the candidates of a load in place: ignored ones are erased first, then the
 * preference list sets the index of the one to read. That order matters, since the index counts
 * positions in the shortened list.
 */
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <algorithm>

namespace
{
  // The match is exact and case-sensitive, against the whole description or category.
  bool Names(const std::string &entry, const vorn::IOUtil::ReaderCandidate &candidate)
  {
    return entry == candidate.description || entry == candidate.category;
  }
} // namespace

vorn::PreferenceListReaderOptionsFunctor::PreferenceListReaderOptionsFunctor(const ListType &preference,
                                                                             const ListType &ignore)
  : m_Preference(preference), m_Ignore(ignore)
{
}

bool vorn::PreferenceListReaderOptionsFunctor::operator()(IOUtil::LoadInfo &loadInfo) const
{
  auto &candidates = loadInfo.candidates;
  candidates.erase(std::remove_if(candidates.begin(),
                                  candidates.end(),
                                  [this](const IOUtil::ReaderCandidate &candidate) {
                                    return std::any_of(m_Ignore.begin(), m_Ignore.end(), [&](const std::string &entry) {
                                      return Names(entry, candidate);
                                    });
                                  }),
                   candidates.end());
  // Any earlier choice is dropped, as erasing may have shifted it. With candidates A, B, C, ignore
  // {A} and preference {C}, the list becomes B, C and selected ends as 1.
  loadInfo.selected = 0;
  for (const std::string &entry : m_Preference)
  {
    auto found = std::find_if(candidates.begin(), candidates.end(), [&](const IOUtil::ReaderCandidate &candidate) {
      return Names(entry, candidate);
    });
    if (found != candidates.end())
    {
      loadInfo.selected = static_cast<std::size_t>(found - candidates.begin());
      break;
    }
  }
  // True is returned even when no candidate is left; selected is then 0 and indexes nothing.
  return true;
}
