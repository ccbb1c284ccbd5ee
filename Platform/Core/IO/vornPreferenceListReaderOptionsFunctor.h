#ifndef vornPreferenceListReaderOptionsFunctor_h
#define vornPreferenceListReaderOptionsFunctor_h

#include "vornIOUtil.h"

#include <string>
#include <vector>

namespace vorn
{
  /** Chooses the reader of IOUtil::Load by lists of names. An entry names a
   *  reader by its description ("Diffusion Tensor Image") or by its mime
   *  type's category ("Tensor Image").
   *  - Candidates that an ignore entry names are removed.
   *  - The first preference entry that names a remaining candidate picks the
   *    first candidate it names.
   *  - Without such an entry the first remaining candidate reads. */
  class PreferenceListReaderOptionsFunctor : public IOUtil::ReaderOptionsFunctorBase
  {
  public:
    using ListType = std::vector<std::string>;

    PreferenceListReaderOptionsFunctor() = default;
    explicit PreferenceListReaderOptionsFunctor(const ListType &preference, const ListType &ignore = ListType());

    bool operator()(IOUtil::LoadInfo &loadInfo) const override;

  private:
    ListType m_Preference;
    ListType m_Ignore;
  };
} // namespace vorn

#endif
