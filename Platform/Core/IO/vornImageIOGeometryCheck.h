#ifndef vornImageIOGeometryCheck_h
#define vornImageIOGeometryCheck_h

#include "vornImageIOCheckSupport.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace itk
{
  class ImageIOBase;
}

namespace vorn
{
  class InflateStream;
  class NrrdHeaderFields;
  struct NiftiHeaderBytes;

  /** The checks every image read passes before anything computes with its
   *  grid. ITK inverts the index-to-world matrix of each image it makes, and
   *  its numerics library aborts the process (nothing a caller can catch) on
   *  a matrix with non-finite elements; its NIfTI IO does the same while it
   *  reads the header of a file whose q-form or s-form holds NaN or inf.
   *  So a file is refused, naming it and the field, before that can happen. */
  class ImageIOGeometryCheck
  {
  public:
    /** io->ReadImageInformation() for path, made safe: a NIfTI or NRRD
     *  header is checked first, the grid and the data size the IO reports
     *  afterwards. The MetaImage IO (CheckedMetaImageIO) checks its files
     *  itself. */
    static void ReadImageInformation(itk::ImageIOBase *io, const std::string &path);

    /** The same for a NIfTI IO, with the header record of the file already
     *  read: the checks take it, and so does the toolkit's NIfTI IO
     *  (OnePassNiftiImageIO), so that our code does not open the file again. */
    static void ReadImageInformation(itk::ImageIOBase *io, const std::string &path, const NiftiHeaderBytes &read);

    /** The same for ITK's NRRD IO, with the header record of the file already
     *  read (ITK's NRRD library opens the file once itself for its header). */
    static void ReadImageInformation(itk::ImageIOBase *io, const std::string &path, const NrrdHeaderFields &header);

    /** Refuses a NIfTI-1 or NIfTI-2 file (".nii", ".nii.gz", ".hdr") whose
     *  pixel spacing, q-form or s-form (where their codes say they count)
     *  holds a value that is not finite, or whose s-form is degenerate.
     *  Files that are no NIfTI are left to the IO to refuse. `read` is the
     *  file's header record (ReadNiftiHeader). */
    static void CheckNiftiHeader(const std::string &path, const NiftiHeaderBytes &read);

    /** Refuses, from the header text before ITK's NRRD library parses it
     *  (vornNrrdHeaderCheck.cpp): an attached-data NRRD whose "sizes" and
     *  "type" describe more pixel bytes than the file can hold; a field too
     *  long for that library's buffers; a data file that is no regular file;
     *  text-encoded pixels that are not the promised count of numbers of
     *  bounded length; a measurement frame that is no rotation, or given as
     *  field and key that differ; space directions that are sheared or not
     *  one per axis with "none" on exactly the non-grid axes. Other files are
     *  left to the IO. */
    static void CheckNrrdHeader(const std::string &path);
    /** The same for the header record of the file at path. */
    static void CheckNrrdHeader(const std::string &path, const NrrdHeaderFields &header);

    /** Refuses a scanner 2dseq file whose parameter files ("visu_pars" and
     *  "reco" beside it, "method" and "acqp" of its scan) would make ITK's
     *  parameter parser run on past the end of the file (it reads on until a
     *  value's bracket closes): a record whose parentheses or angle brackets
     *  do not close before the next record, or a file without its closing
     *  "##END=" line. */
    static void CheckBrukerParameterFile(const std::string &path);

    /** Reads the header with io in a child process first, for IOs of outside
     *  libraries that cannot be made safe from here (the scanner's 2dseq IO
     *  reads its parameter files without checks): a child that dies or hangs
     *  means a damaged file, refused naming it. A header the child refuses
     *  cleanly is left to the real read, which names the reason. */
    static void ProbeInChildProcess(itk::ImageIOBase *io, const std::string &path);

    /** Refuses spacing that is not finite or not > 0, an origin that is not
     *  finite, and a direction matrix that is not finite or has no usable
     *  inverse (together with the spacing). */
    static void CheckGeometry(const itk::ImageIOBase *io, const std::string &path);

    /** Refuses a NRRD whose space directions are no rotation times the
     *  spacing ITK's NRRD IO read from them: where a direction's length is
     *  no spacing (its square overflows, say) the IO takes spacing 1 and an
     *  axis direction of its own, which would place the voxels elsewhere.
     *  `header` is the file's header record. */
    static void CheckNrrdDirections(const itk::ImageIOBase *io, const std::string &path, const NrrdHeaderFields &header);

    /** Refuses a NRRD, NIfTI or MetaImage file whose header describes more
     *  pixel bytes than the file can hold (raw, or compressed at deflate's best
     *  ratio; a MetaImage's data files each their share), so that no buffer is
     *  sized by a count the file cannot back. */
    static void CheckDataSize(const itk::ImageIOBase *io, const std::string &path);
    /** CheckDataSize for ITK's NRRD IO, with the header record of the file. */
    static void CheckNrrdDataSize(const itk::ImageIOBase *io, const std::string &path, const NrrdHeaderFields &header);

    /** Refuses a file that holds fewer bytes of pixels than its header
     *  promises, naming the file and where its data ends ("the image data
     *  ends in volume 4 of 10 ..."). Decided by the file's content, whatever
     *  its name: a NIfTI-1 or NIfTI-2 file, plain or gzip; a NRRD with its data
     *  attached or in one data file, raw or gzip; a MetaImage with its data in
     *  the file or in one data file, raw or compressed. Compressed data is
     *  inflated to the end of its stream, counted and its check sums verified:
     *  ITK's NIfTI and MetaImage IOs fill what a cut stream lacks with zeros or
     *  leave it as it was, and report success. Other files, and layouts that
     *  only the IO understands (byte skips, lists of data files), are left to
     *  the IO. */
    static void CheckDataComplete(const std::string &path);

    /** Runs `read`, the read of a NRRD through ITK's NRRD IO. That IO
     *  verifies a gzip stream's CRC but not the length in its trailer, so a
     *  compressed file is checked whole beside the read (ReadComplete). Raw
     *  data is checked only when `read` throws (CheckDataComplete), so that a
     *  file cut short is refused as such; otherwise what `read` threw is
     *  passed on. */
    static void ReadVerifiedByIo(const std::string &path, const std::function<void()> &read);
    /** The same with the header record of the NRRD at path. */
    static void ReadVerifiedByIo(const std::string &path,
                                 const NrrdHeaderFields &header,
                                 const std::function<void()> &read);

    /** For readers that inflate a single-file NIfTI themselves and check it
     *  on the same pass (instead of CheckDataComplete, which inflates it once
     *  more): throws the refusal CheckDataComplete would give. `have`: bytes
     *  of pixels the stream gave; `damage`: the decompressor's reason when the
     *  stream is damaged, else empty, and `ending` says how it ended. */
    enum class DataEnding
    {
      CutShort,       ///< the file ends early
      StreamEnds,     ///< a whole compressed stream that holds too few pixels
      BeforeCheckSum  ///< every pixel is there, the compressed stream ends before its check sum
    };
    [[noreturn]] static void RefuseNiftiDataEnd(const std::string &path,
                                                std::uint64_t have,
                                                const std::string &damage,
                                                DataEnding ending);

    /** Runs `read`, the read of the pixels of the file at path, while
     *  CheckDataComplete(path) runs on a thread of its own, so that the check
     *  costs no time where a core is free. A file that is cut short is refused
     *  with the check's message whether `read` succeeded or threw; otherwise
     *  what `read` threw is passed on. */
    static void ReadComplete(const std::string &path, const std::function<void()> &read);

    /** Runs `read`, the read of the pixels of the file at path through io,
     *  with its completeness checked: ITK's NRRD IO as ReadVerifiedByIo
     *  says; OnePassNiftiImageIO and CheckedMetaImageIO read and check in one
     *  pass (their refusals are passed on as they are). Any other IO is read
     *  while the check runs beside it (ReadComplete). */
    static void ReadOnce(const itk::ImageIOBase *io, const std::string &path, const std::function<void()> &read);

    /** Where the pixels of a NRRD with its data attached or in one data file,
     *  raw or gzip, without skips, lie and what its header promises of them,
     *  as CheckDataComplete weighs them (NrrdPixelStream reads them so). */
    struct NrrdPixels
    {
      std::string file;                 ///< the file that holds the data: the header's own or its data file
      std::uint64_t offset = 0;         ///< where the data, or its gzip stream, begins in that file
      bool compressed = false;          ///< gzip
      std::uint64_t pixelBytes = 0;     ///< bytes of pixels the header promises
      std::string type;                 ///< "type", as the header gives it
      std::vector<std::uint64_t> sizes; ///< "sizes", fastest axis first
      std::vector<std::string> kinds;   ///< "kinds", where the header gives them
      IOCheck::FileIdentity identity;   ///< the header's file as its record was read
    };
    /** False for any other file (text, hex or bzip2 data, skips, lists of data
     *  files, no NRRD). */
    static bool NrrdPixelPromise(const std::string &path, NrrdPixels &pixels);
    /** The same from the header record of the NRRD at path. */
    static bool NrrdPixelPromise(const std::string &path, const NrrdHeaderFields &header, NrrdPixels &pixels);

    /** Throws the refusal CheckDataComplete gives for the file at path whose
     *  pixels, as `data` describes them, ended after `got` bytes (inflated,
     *  where they are compressed); `damage` and `ending` as for
     *  RefuseNiftiDataEnd. */
    [[noreturn]] static void RefuseDataEnd(const std::string &path,
                                           const IOCheck::PromisedData &data,
                                           std::uint64_t got,
                                           const std::string &damage,
                                           DataEnding ending);

    /** For readers that take a NRRD's pixels from NrrdPixelStream: throws the
     *  refusal CheckDataComplete would give when the data (inflated, where it
     *  is compressed) ended after `got` bytes; `damage` and `ending` as for
     *  RefuseNiftiDataEnd. */
    [[noreturn]] static void RefuseNrrdDataEnd(const std::string &path,
                                               std::uint64_t got,
                                               const std::string &damage,
                                               DataEnding ending);
  };

  /** The pixels of a single-file NIfTI-1 or NIfTI-2 image (".nii", plain or
   *  gzip), read in one pass: a reader that takes them from here inflates the
   *  file once, and the checks of CheckDataComplete run on that same pass
   *  (Read refuses pixels that end early or a damaged stream, Finish reads on
   *  to the end of the stream, verifying each member's check sum and length;
   *  InflateStream inflates it). Not thread-safe: one reader at a time. */
  class NiftiPixelStream
  {
  public:
    /** Opens the file whose header record is `read` and skips to its pixels
     *  at `voxOffset`; throws vorn::Exception naming the file when it cannot,
     *  or when the file at path is no longer the one the record was read
     *  from. */
    NiftiPixelStream(const std::string &path, std::uint64_t voxOffset, const NiftiHeaderBytes &read);
    ~NiftiPixelStream();
    NiftiPixelStream(const NiftiPixelStream &) = delete;
    NiftiPixelStream &operator=(const NiftiPixelStream &) = delete;

    /** The next `bytes` bytes of pixels. */
    void Read(void *target, std::size_t bytes);
    /** After the last pixel: the rest of the stream, verified. */
    void Finish();

    /** Where the pixels of a single-file NIfTI-1 or NIfTI-2 begin and how
     *  many bytes of them its header promises; false for any other file. */
    static bool Promise(const std::string &path, std::uint64_t &voxOffset, std::uint64_t &pixelBytes);

  private:
    [[noreturn]] void RefuseEnd();

    std::string m_Path;
    std::unique_ptr<InflateStream> m_Stream; // a compressed file
    std::unique_ptr<std::ifstream> m_Plain;  // a plain one
    std::uint64_t m_Read = 0;
  };
} // namespace vorn

#endif
