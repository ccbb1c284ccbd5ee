#ifndef vornDICOMFileBytes_h
#define vornDICOMFileBytes_h

#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorn
{
  /** An allocator whose resize leaves new elements uninitialised: for
   *  buffers that a read or a decoding overwrites whole, where a zero fill
   *  first would touch every page twice. */
  template <typename T>
  struct DefaultInitAllocator : std::allocator<T>
  {
    static_assert(std::is_trivial<T>::value, "left uninitialised: trivial elements only");

    template <typename U>
    struct rebind
    {
      using other = DefaultInitAllocator<U>;
    };

    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U> &) noexcept
    {
    }

    template <typename U>
    void construct(U *p) noexcept
    {
      ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
      ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
  };

  /** The bytes of one DICOM file, read whole. */
  using DICOMFileBytes = std::vector<unsigned char, DefaultInitAllocator<unsigned char>>;

  /** Reads the whole file at path into bytes (resized to its length, no
   *  zero fill). False with the reason ("it cannot be opened", "it cannot be
   *  read") otherwise. */
  bool ReadDICOMFileBytes(const std::string &path, DICOMFileBytes &bytes, std::string &reason);

  /** A read-only, seekable std::istream over bytes in memory (not copied):
   *  the DICOM library parses a file from the bytes already read for its
   *  structure check rather than reading the file again. */
  class DICOMMemoryStream : public std::istream
  {
  public:
    DICOMMemoryStream(const unsigned char *bytes, std::size_t length);

  private:
    class Buffer : public std::streambuf
    {
    public:
      Buffer(const unsigned char *bytes, std::size_t length);

    protected:
      pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
      pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    };

    Buffer m_Buffer;
  };
} // namespace vorn

#endif
