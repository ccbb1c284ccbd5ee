#ifndef vornImageAccessorBase_h
#define vornImageAccessorBase_h

#include "vornImage.h"

#include <cstddef>

namespace vorn
{
  /** Access to the pixel memory of an image, held as long as the accessor
   *  lives; the accessor keeps the image alive.
   *
   *  Without a data item an accessor covers channel 0 over all time steps
   *  (the whole image in one piece); with one, the memory of that item.
   *  Accessors never block and never lock: any number of readers and writers
   *  may be open at once, in any thread, and the caller orders the writes
   *  (the first write access allocates missing memory: open it before
   *  sharing a fresh image between threads). A
   *  write through an accessor does not mark the image modified; call
   *  Modified() on the image after changing voxels.
   *
   *  `options` is kept for callers that pass it; it changes nothing. */
  class ImageAccessorBase
  {
  public:
    virtual ~ImageAccessorBase();

    ImageAccessorBase(const ImageAccessorBase &) = delete;
    ImageAccessorBase &operator=(const ImageAccessorBase &) = delete;

    /** First byte of the accessed memory, or null when there is none. */
    const void *GetData() const { return m_Data; }
    /** Bytes accessed. */
    std::size_t GetSize() const { return m_Size; }
    int GetOptions() const { return m_Options; }

  protected:
    /** Opens access to an image; `forWriting` allocates missing memory. */
    ImageAccessorBase(itk::SmartPointer<const Image> image, const ImageDataItem *item, int options, bool forWriting);
    /** For accessors of memory that is not an image's (tests). */
    ImageAccessorBase(void *data, std::size_t size);

    void *m_Data = nullptr;

  private:
    itk::SmartPointer<const Image> m_Image;
    ImageDataItem::ConstPointer m_Item;
    std::size_t m_Size = 0;
    int m_Options = 0;
  };
} // namespace vorn

#endif
