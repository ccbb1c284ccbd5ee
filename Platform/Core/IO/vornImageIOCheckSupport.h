#ifndef vornImageIOCheckSupport_h
#define vornImageIOCheckSupport_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** What the per-format header checks of ImageIOGeometryCheck share: the
 *  figures a grid is weighed by, where a file's pixels lie and what its
 *  header promises of them, and the reading of the file's first bytes. */
namespace vorn::IOCheck
{
  // Coordinates, spacings and matrix elements beyond this are refused: the
  // NIfTI library and ITK compute in float, where squaring them overflows.
  constexpr double LargestCoordinate = 1e18;

  // Below this |determinant| of the direction matrix with unit columns, the
  // axes are (nearly) parallel or zero: no usable inverse.
  constexpr double SmallestNormalizedDeterminant = 1e-6;

  /** The determinant of an n x n matrix (row-major) by elimination with
   *  partial pivoting; long double so that only absurd inputs overflow. */
  long double Determinant(std::vector<long double> m, unsigned int n);

  /** |det| of the matrix whose columns are those of m scaled to unit length;
   *  0 when a column is zero. */
  double NormalizedDeterminant(std::vector<long double> m, unsigned int n);

  bool Usable(double value);

  /** Where the pixels of a file lie and how many bytes of them its header
   *  promises, as CheckDataComplete weighs them. */
  struct PromisedData
  {
    std::string file;                   // the file that holds the data: the header's own or its data file
    std::uint64_t offset = 0;           // where the data, or its compressed stream, begins in that file
    std::uint64_t streamLength = 0;     // bytes of the compressed stream; 0: up to the end of the file
    bool compressed = false;            // zlib or gzip, inflated before it is counted
    std::uint64_t skip = 0;             // bytes of the (inflated) data before the pixels
    std::uint64_t pixelBytes = 0;       // bytes of pixels the header promises
    std::vector<std::uint64_t> extents; // the grid's axes, fastest first (component axes left out)
    std::string header;                 // a NRRD's header lines, its fields read from them
  };

  constexpr std::size_t HeaderLimit = std::size_t(1) << 20;

  /** The product of the extents and the bytes per element, or false when it
   *  overflows what a file can hold. */
  bool PixelBytes(const std::vector<std::uint64_t> &sizes, long double elementBytes, std::uint64_t &bytes);

  std::uint64_t FileSize(const std::string &path);

  /** Which file an open descriptor or a path stands for, and its size and
   *  last change: a header read from one file and pixels read from another
   *  (the path replaced or rewritten between the two) tell apart by it. */
  struct FileIdentity
  {
    bool known = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;

    static FileIdentity OfDescriptor(int descriptor);
    static FileIdentity OfPath(const std::string &path);
    bool Same(const FileIdentity &other) const;
  };

  /** Refuses the file at path (naming it) when it is no longer the file
   *  `identity` was taken of: the pixels would come from another file than
   *  the header every check judged. An unknown identity passes. */
  void RequireUnchanged(const std::string &path, const FileIdentity &identity);

  /** The first bytes of the file, at most `count`. */
  std::string FileStart(const std::string &path, std::size_t count);

  /** A whole number of the header text; false for anything else. */
  bool WholeNumber(const std::string &text, std::uint64_t &value);
  bool WholeNumbers(const std::string &text, std::vector<std::uint64_t> &values);

  /** A data file named in a header, beside the header unless its path is absolute. */
  std::string BesideHeader(const std::string &header, const std::string &name);

  /** How a compressed stream ended. */
  struct Inflated
  {
    std::uint64_t bytes = 0; // bytes it inflated to
    bool complete = false;   // it reached its end mark, its check sums right
    std::string damage;      // why the stream cannot be read, when it is damaged
  };

  /** Inflates the zlib or gzip stream (gzip members one after the other) of
   *  `length` bytes (0: to the end) from `offset` of the file, counting its
   *  bytes and keeping only the first `headSize` of them in `head`. */
  Inflated Inflate(const std::string &path,
                   std::uint64_t offset,
                   std::uint64_t length,
                   std::string *head = nullptr,
                   std::size_t headSize = 0);

  /** "in volume 4 of 10" (the slowest of at least four axes counted together),
   *  "in slice 12 of 40" or "in row 3 of 8" for the pixels that end after
   *  `have` of their bytes; "" for a line of pixels. */
  std::string WhereDataEnds(const PromisedData &data, std::uint64_t have);
} // namespace vorn::IOCheck

#endif
