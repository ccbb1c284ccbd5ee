/*
 * Reads the registered services afresh on each call and turns them into a sorted list of handles.
 * The lookups by file, extension and name all filter that list, so they share its order and its
 * one handle per name. Nothing is cached between calls.
 */
#include "vornMimeTypeProvider.h"

#include "usGetModuleContext.h"
#include "usModuleContext.h"
#include "vornCustomMimeType.h"
#include "vornLog.h"

#include <algorithm>
#include <exception>
#include <set>

std::vector<vorn::MimeType> vorn::MimeTypeProvider::GetMimeTypes()
{
  us::ModuleContext *context = us::GetModuleContext();
  auto references = context->GetServiceReferences<CustomMimeType>();

  // The first registration of a name is the one in force.
  std::vector<std::pair<long, MimeType>> byId;
  for (const auto &reference : references)
  {
    auto mimeType = context->GetSharedService(reference);
    if (!mimeType)
      continue; // withdrawn meanwhile
    const us::Any ranking = reference.GetProperty(us::ServiceConstants::SERVICE_RANKING());
    // The pointer form yields null instead of throwing where the ranking is absent or no int; it
    // then counts as 0.
    const int *rank = us::any_cast<int>(&ranking);
    const long id = us::any_cast<long>(reference.GetProperty(us::ServiceConstants::SERVICE_ID()));
    byId.emplace_back(id, MimeType(mimeType, rank ? *rank : 0, id));
  }
  // Must come before the name filter, which keeps the first it meets: ids 5 and 9 under one name
  // leave 5, even if 9 ranks higher.
  std::sort(byId.begin(), byId.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::set<std::string> seen;
  std::vector<MimeType> result;
  for (const auto &[id, mimeType] : byId)
    if (seen.insert(mimeType.GetName()).second)
      result.push_back(mimeType);
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<vorn::MimeType> vorn::MimeTypeProvider::GetMimeTypesForFile(const std::string &path)
{
  std::vector<MimeType> result;
  for (const MimeType &mimeType : GetMimeTypes())
  {
    try
    {
      if (mimeType.AppliesTo(path))
        result.push_back(mimeType);
    }
    catch (const std::exception &e)
    {
      VORN_WARN << "Mime type " << mimeType.GetName() << " failed to test " << path << ": " << e.what();
    }
    catch (...)
    {
      VORN_WARN << "Mime type " << mimeType.GetName() << " failed to test " << path;
    }
  }
  return result;
}

std::vector<vorn::MimeType> vorn::MimeTypeProvider::GetMimeTypesForExtension(const std::string &path)
{
  std::vector<MimeType> result;
  // GetCustomMimeType needs a valid handle, which holds here because GetMimeTypes skips null
  // services.
  for (const MimeType &mimeType : GetMimeTypes())
    if (mimeType.GetCustomMimeType().MatchesExtension(path))
      result.push_back(mimeType);
  return result;
}

vorn::MimeType vorn::MimeTypeProvider::GetMimeTypeForName(const std::string &name)
{
  // Names are unique in this list, so the first match is the only one.
  for (const MimeType &mimeType : GetMimeTypes())
    if (mimeType.GetName() == name)
      return mimeType;
  return MimeType();
}
