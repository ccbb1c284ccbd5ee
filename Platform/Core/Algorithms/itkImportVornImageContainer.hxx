/*
 * Ties an image accessor's lifetime to an ITK pixel container: SetImageAccessor takes the accessor
 * over and points the container at its data, and the destructor deletes it. The import passes
 * false for memory management, so the base class does not free the buffer when it is destroyed
 * afterwards.
 */
#ifndef itkImportVornImageContainer_hxx
#define itkImportVornImageContainer_hxx

#include "itkImportVornImageContainer.h"
#include "vornImageAccessorBase.h"

template <typename TElementIdentifier, typename TElement>
itk::ImportVornImageContainer<TElementIdentifier, TElement>::~ImportVornImageContainer()
{
  delete m_ImageAccessor;
  m_ImageAccessor = nullptr;
}

template <typename TElementIdentifier, typename TElement>
void itk::ImportVornImageContainer<TElementIdentifier, TElement>::SetImageAccessor(vorn::ImageAccessorBase *imageAccess,
                                                                                   std::size_t noBytes)
{
  // Handing in the accessor already held must not delete it, since its data is read again just
  // below.
  if (m_ImageAccessor != imageAccess)
    delete m_ImageAccessor;
  m_ImageAccessor = imageAccess;
  // SetImportPointer frees what the container manages before it imports.
  this->SetImportPointer(static_cast<TElement *>(const_cast<void *>(imageAccess->GetData())),
                         static_cast<TElementIdentifier>(noBytes / sizeof(TElement)),
                         false);
}

template <typename TElementIdentifier, typename TElement>
void itk::ImportVornImageContainer<TElementIdentifier, TElement>::PrintSelf(std::ostream &os, Indent indent) const
{
  Object::PrintSelf(os, indent);
  os << indent << "ImageAccessor: " << static_cast<const void *>(m_ImageAccessor) << std::endl;
}

#endif
