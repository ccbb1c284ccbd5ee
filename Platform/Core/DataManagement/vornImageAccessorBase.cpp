/*
 * Settles once, at construction, which bytes an accessor exposes: those of a given data item, or
 * else channel 0 of the image.
 */
#include "vornImageAccessorBase.h"

#include "vornException.h"

vorn::ImageAccessorBase::ImageAccessorBase(itk::SmartPointer<const Image> image,
                                           const ImageDataItem *item,
                                           int options,
                                           bool forWriting)
    : m_Image(image), m_Item(item), m_Options(options)
{
  if (item != nullptr)
  {
    m_Data = item->GetData();
    m_Size = item->GetSize();
    return;
  }
  if (image.IsNull() || !image->IsInitialized())
    return;
  const Image::ChannelMemory &channel = image->m_Channels[0];
  // A reader takes the channel pointer as it stands, and if that is null the size becomes 0; a
  // writer has missing memory allocated first.
  m_Data = forWriting ? image->GetWritableChannel(0) : channel.data;
  m_Size = m_Data ? image->GetChannelSizeInBytes() : 0;
}

vorn::ImageAccessorBase::ImageAccessorBase(void *data, std::size_t size) : m_Data(data), m_Size(size) {}

vorn::ImageAccessorBase::~ImageAccessorBase() = default;
