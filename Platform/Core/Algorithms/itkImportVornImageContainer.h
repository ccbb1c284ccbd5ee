#ifndef itkImportVornImageContainer_h
#define itkImportVornImageContainer_h

#include <itkImportImageContainer.h>

#include <cstddef>

namespace vorn
{
  class ImageAccessorBase;
}

namespace itk
{
  /** The pixel container through which an ITK image works on a toolkit
   *  image's memory without copying it. It owns the image accessor that
   *  grants that memory, so the access lasts exactly as long as the
   *  container; it never frees the imported memory itself. */
  template <typename TElementIdentifier, typename TElement>
  class ImportVornImageContainer : public ImportImageContainer<TElementIdentifier, TElement>
  {
  public:
    using Self = ImportVornImageContainer;
    using Superclass = ImportImageContainer<TElementIdentifier, TElement>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using ElementIdentifier = TElementIdentifier;
    using Element = TElement;

    /** Plain construction: no object-factory lookup. */
    itkFactorylessNewMacro(Self);

    const char *GetNameOfClass() const override { return "ImportVornImageContainer"; }

    /** Takes ownership of the accessor and imports its data: memory the
     *  container managed so far is freed first, then size and capacity become
     *  noBytes / sizeof(TElement) and the container stops managing memory.
     *  The accessor must be alive and give data. */
    void SetImageAccessor(vorn::ImageAccessorBase *imageAccess, std::size_t noBytes);

    vorn::ImageAccessorBase *GetImageAccessor() const { return m_ImageAccessor; }

  protected:
    ImportVornImageContainer() = default;
    ~ImportVornImageContainer() override;

    /** The object's lines, then the accessor's address; not the import
     *  container's own lines. */
    void PrintSelf(std::ostream &os, Indent indent) const override;

  private:
    vorn::ImageAccessorBase *m_ImageAccessor = nullptr;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkImportVornImageContainer.hxx"
#endif

#endif
