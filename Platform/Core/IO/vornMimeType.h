#ifndef vornMimeType_h
#define vornMimeType_h

#include <memory>
#include <string>

namespace vorn
{
  class CustomMimeType;

  /** A registered mime type as the registry hands it out: the registry's copy
   *  of the CustomMimeType (kept alive by this handle), its ranking and its
   *  registration id. Handles order as lookups list them: higher ranking
   *  first, then earlier registration. A default handle is invalid. */
  class MimeType
  {
  public:
    MimeType() = default;
    MimeType(std::shared_ptr<const CustomMimeType> mimeType, int ranking, long id);

    bool IsValid() const { return m_MimeType != nullptr; }

    /** The registered mime type; the handle must be valid. */
    const CustomMimeType &GetCustomMimeType() const { return *m_MimeType; }

    /** Name and category; "" for an invalid handle. */
    std::string GetName() const;
    std::string GetCategory() const;

    int GetRanking() const { return m_Ranking; }
    long GetId() const { return m_Id; }

    /** The mime type's own test; exceptions of a subclass pass through. False
     *  for an invalid handle. */
    bool AppliesTo(const std::string &path) const;

    bool operator<(const MimeType &other) const;
    bool operator==(const MimeType &other) const { return m_Id == other.m_Id && m_MimeType == other.m_MimeType; }
    bool operator!=(const MimeType &other) const { return !(*this == other); }

  private:
    std::shared_ptr<const CustomMimeType> m_MimeType;
    int m_Ranking = 0;
    long m_Id = -1;
  };
} // namespace vorn

#endif
