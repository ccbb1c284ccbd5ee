/*
 * Builds reference-counted views of pixel memory, whose size is 0 whenever the data pointer is
 * null.
 */
#include "vornImageDataItem.h"

vorn::ImageDataItem::Pointer
vorn::ImageDataItem::New(void *data, std::size_t size, const PixelType &type, std::shared_ptr<void> keepAlive)
{
  Pointer item = new ImageDataItem(data, size, type, std::move(keepAlive));
  // A new ITK object starts with one reference and the smart pointer adds a second; dropping the
  // first leaves the pointer as sole owner.
  item->UnRegister();
  return item;
}

vorn::ImageDataItem::ImageDataItem(void *data, std::size_t size, const PixelType &type, std::shared_ptr<void> keepAlive)
    : m_Data(data), m_Size(data ? size : 0), m_PixelType(type), m_KeepAlive(std::move(keepAlive))
{
}

vorn::ImageDataItem::~ImageDataItem() = default;
