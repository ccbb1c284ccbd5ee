#ifndef vornInflateStream_h
#define vornInflateStream_h

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vorn
{
  /** A compressed stream in a file, inflated in pieces into the caller's
   *  buffers: a gzip stream (its members one after the other, as gzip reads
   *  them) or a zlib stream, from an offset of the file. Each member's check
   *  sums are verified as it ends: CRC-32 and length for gzip, Adler-32 for
   *  zlib. It tells a stream that ended whole from a file that ends early and
   *  from a damaged stream (with the reason). Inflates with Intel's ISA-L, at
   *  several times zlib's speed. Not thread-safe: one reader at a time. */
  class InflateStream
  {
  public:
    enum class Format
    {
      Detect, ///< gzip when the stream begins with gzip's magic bytes, else zlib
      Gzip,
      Zlib
    };

    enum class Status
    {
      Reading,  ///< more may follow
      Complete, ///< the stream ended whole, its check sums right
      CutShort, ///< the file (or the given length) ends before the stream does
      Damaged   ///< the stream cannot be read on: GetDamage() says why
    };

    /** Opens the file at path; the stream begins at `offset` and takes at most
     *  `length` bytes of it (0: to the end of the file). Throws vorn::Exception
     *  naming the file when it cannot be opened. */
    InflateStream(const std::string &path, std::uint64_t offset = 0, std::uint64_t length = 0,
                  Format format = Format::Detect);
    ~InflateStream();
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;

    /** Inflates up to `bytes` bytes into target and returns how many it gave:
     *  fewer only when the stream has stopped (GetStatus() is no longer
     *  Reading). Throws vorn::Exception naming the file when reading fails. */
    std::size_t Read(void *target, std::size_t bytes);

    /** Inflates and drops up to `bytes` bytes; returns how many. */
    std::uint64_t Skip(std::uint64_t bytes);

    /** Reads the stream to its end, dropping what it inflates, and returns
     *  the status it ends with (never Reading). */
    Status ReadToEnd();

    Status GetStatus() const { return m_Status; }
    /** Why the stream is damaged ("incorrect data check", ...); empty otherwise. */
    const std::string &GetDamage() const { return m_Damage; }
    /** Bytes inflated so far, over every member. */
    std::uint64_t GetBytesOut() const { return m_BytesOut; }

    /** True when the file holds gzip's two magic bytes at offset. */
    static bool IsGzip(const std::string &path, std::uint64_t offset = 0);

  private:
    struct State;

    /** Moves the unread input to the front of the buffer and reads more
     *  after it, while the length allows. */
    void Refill();
    /** After a member's end: true when another gzip member follows. */
    bool NextMember();
    void Fail(int code);

    std::string m_Path;
    int m_File = -1;
    std::unique_ptr<State> m_State;
    Format m_Format;
    Status m_Status = Status::Reading;
    std::string m_Damage;
    std::uint64_t m_BytesOut = 0;
    std::uint64_t m_Left = 0; // bytes of the file the stream may still take
    bool m_More = true;       // input may follow
  };
} // namespace vorn

#endif
