#ifndef vornDICOMFileBytes_h
#define vornDICOMFileBytes_h

#include <cstddef>
#include <cstdint>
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

  /** A read-only, seekable std::istream over a file for the DICOM library's
   *  parser. A seek back into what was read last is served from the buffer
   *  (a std::ifstream drops its buffer on every seek, so the parser, which
   *  looks ahead and steps back, read each part of a small file two or
   *  three times); a read larger than the buffer goes straight to its
   *  target. */
  class DICOMFileStream : public std::istream
  {
  public:
    explicit DICOMFileStream(const std::string &path);
    ~DICOMFileStream() override;
    DICOMFileStream(const DICOMFileStream &) = delete;
    DICOMFileStream &operator=(const DICOMFileStream &) = delete;

    /** Whether the file could be opened. */
    bool IsOpen() const;

  private:
    class Buffer : public std::streambuf
    {
    public:
      explicit Buffer(const std::string &path);
      ~Buffer() override;
      Buffer(const Buffer &) = delete;
      Buffer &operator=(const Buffer &) = delete;
      bool IsOpen() const { return m_File >= 0; }

    protected:
      int_type underflow() override;
      std::streamsize xsgetn(char *target, std::streamsize count) override;
      pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
      pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
      /** Reads up to count bytes at the file offset into target; the bytes read. */
      std::streamsize ReadAt(std::uint64_t offset, char *target, std::streamsize count);
      std::uint64_t Position() const { return m_Start + static_cast<std::uint64_t>(this->gptr() - this->eback()); }

      int m_File = -1;
      std::uint64_t m_Size = 0;
      std::uint64_t m_Start = 0; // the file offset of the buffer's first byte
      std::vector<char, DefaultInitAllocator<char>> m_Bytes;
    };

    Buffer m_Buffer;
  };
} // namespace vorn

#endif
