#ifndef vornCustomMimeType_h
#define vornCustomMimeType_h

#include "usServiceInterface.h"

#include <string>
#include <vector>

namespace vorn
{
  /** A kind of file: a name, a category (the kind of data, "Tensor Image"), a
   *  comment and file-name extensions. A module registers its mime types as
   *  services; readers and writers name theirs. Subclasses refine AppliesTo
   *  with a look at the file's content. */
  class CustomMimeType
  {
  public:
    CustomMimeType() = default;
    explicit CustomMimeType(const std::string &name);
    CustomMimeType(const CustomMimeType &other) = default;
    CustomMimeType &operator=(const CustomMimeType &other) = default;
    virtual ~CustomMimeType();

    const std::string &GetName() const { return m_Name; }
    const std::string &GetCategory() const { return m_Category; }
    const std::string &GetComment() const { return m_Comment; }
    /** In the order they were added. */
    const std::vector<std::string> &GetExtensions() const { return m_Extensions; }

    void SetCategory(const std::string &category) { m_Category = category; }
    void SetComment(const std::string &comment) { m_Comment = comment; }
    /** An extension without its leading dot ("nii.gz"); a leading dot given
     *  anyway is dropped, an empty extension is ignored. */
    void AddExtension(const std::string &extension);

    /** Whether the file at path is of this type. The base test is
     *  MatchesExtension; subclasses call it and refine it. */
    virtual bool AppliesTo(const std::string &path) const;

    /** Whether the file name of path ends in one of the extensions (after a
     *  dot, ignoring case). Never looks at the file. */
    bool MatchesExtension(const std::string &path) const;

    /** The extension that ends the file name, as the path spells it, with its
     *  dot (".NII.gz"); the longest wins; "" when none does. */
    std::string GetExtension(const std::string &path) const;

    /** The file name without its folder and without GetExtension(path). */
    std::string GetFilenameWithoutExtension(const std::string &path) const;

    /** A new copy of the same class; the caller owns it. */
    virtual CustomMimeType *Clone() const;

  private:
    std::string m_Name;
    std::string m_Category;
    std::string m_Comment;
    std::vector<std::string> m_Extensions;
  };
} // namespace vorn

// The registry keeps a clone: a module may delete its mime types in Unload
// without withdrawing them first.
US_DECLARE_CLONED_SERVICE_INTERFACE(vorn::CustomMimeType, "org.vorn.CustomMimeType")

#endif
