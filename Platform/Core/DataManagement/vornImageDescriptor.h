#ifndef vornImageDescriptor_h
#define vornImageDescriptor_h

#include "vornCommon.h"
#include "vornPixelType.h"

#include <itkObject.h>

#include <vector>

namespace vorn
{
  /** The layout of an image: its extents and the pixel type of each channel. */
  class ImageDescriptor : public itk::Object
  {
  public:
    vornClassMacroItkParent(ImageDescriptor, itk::Object);
    itkFactorylessNewMacro(Self);

    void
    Initialize(unsigned int dimension, const unsigned int *dimensions, const PixelType &type, unsigned int channels);

    unsigned int GetNumberOfDimensions() const { return m_Dimension; }
    /** Four extents; axes beyond the dimension have extent 1. */
    const unsigned int *GetDimensions() const { return m_Dimensions; }
    unsigned int GetNumberOfChannels() const { return static_cast<unsigned int>(m_ChannelTypes.size()); }
    /** The pixel type of channel n; throws vorn::Exception for a channel that does not exist. */
    PixelType GetChannelTypeById(unsigned int n) const;

  protected:
    ImageDescriptor();
    ~ImageDescriptor() override;

  private:
    unsigned int m_Dimension = 0;
    unsigned int m_Dimensions[4] = {1, 1, 1, 1};
    std::vector<PixelType> m_ChannelTypes;
  };
} // namespace vorn

#endif
