/*
 * Stores an image's extents and one pixel type per channel, both replaced by Initialize, with a
 * range check on channel lookup.
 */
#include "vornImageDescriptor.h"

#include "vornException.h"

vorn::ImageDescriptor::ImageDescriptor() = default;

vorn::ImageDescriptor::~ImageDescriptor() = default;

void vorn::ImageDescriptor::Initialize(unsigned int dimension,
                                       const unsigned int *dimensions,
                                       const PixelType &type,
                                       unsigned int channels)
{
  m_Dimension = dimension;
  // Unused axes get 1, so a product over all four extents stays right: dimension 2 with {256, 128}
  // gives {256, 128, 1, 1}.
  for (unsigned int i = 0; i < 4; ++i)
    m_Dimensions[i] = i < dimension ? dimensions[i] : 1;
  m_ChannelTypes.assign(channels, type);
  this->Modified();
}

vorn::PixelType vorn::ImageDescriptor::GetChannelTypeById(unsigned int n) const
{
  if (n >= m_ChannelTypes.size())
    vornThrow() << "Channel " << n << " does not exist: the image has " << m_ChannelTypes.size() << " channels.";
  return m_ChannelTypes[n];
}
