#ifndef vornOnePassNiftiImageIO_h
#define vornOnePassNiftiImageIO_h

#include <itkNiftiImageIO.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vorn
{
  struct NiftiHeaderBytes;
  struct NiftiLayout;

  /** ITK's NIfTI IO, reading each file once: the pixels of a single-file
   *  NIfTI of plain scalars (what ITK's IO copies as stored), or of plain
   *  vectors along the fifth axis (which ITK's IO interleaves), come from one
   *  pass over the file (NiftiPixelStream), which also checks that the file
   *  is whole; a compressed file is inflated once. Scaled values are scaled
   *  here by the header's scl_slope and scl_inter, however small the slope.
   *  Other layouts (tensor intent, RGB and complex values, streamed regions)
   *  are read by ITK's IO while the completeness check runs beside it. NIfTI-2
   *  files, which ITK's IO does not read, are read here alone. A file cut
   *  short or damaged is refused naming the file, as
   *  ImageIOGeometryCheck::CheckDataComplete words it. */
  class OnePassNiftiImageIO : public itk::NiftiImageIO
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(OnePassNiftiImageIO);
    using Self = OnePassNiftiImageIO;
    using Superclass = itk::NiftiImageIO;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    // Its class name stays "NiftiImageIO": every check that asks for the
    // NIfTI IO by name applies to it.

    /** ITK's test, and a single-file NIfTI-2 (".nii", ".nii.gz"), which
     *  ITK's IO does not read: this IO reads those itself. */
    bool CanReadFile(const char *path) override;

    /** CanReadFile decided from the header record `read` of the file at path
     *  where the record settles it (a NIfTI-1 or NIfTI-2 magic in a file named
     *  ".nii" or ".nii.gz"), so that the file is not opened again; else
     *  CanReadFile(path). */
    bool CanReadFile(const std::string &path, const NiftiHeaderBytes &read);

    /** The header record of the file this IO is to read, read once by the
     *  caller: ReadImageInformation and Read take it instead of reading the
     *  header again, while the file name is the one it was given for. */
    void SetHeaderRecord(const NiftiHeaderBytes &read);

    /** ITK's header read, with a sheared sform without qform placed as
     *  every NIfTI IO of the process places it (NiftiSformGeometry). A
     *  NIfTI-2 header is read from its record (NiftiLayout, the qform as the
     *  definition reads it): scalars of the plain number types, or vectors of
     *  them along the fifth axis, scaled to float (double for double data)
     *  where scl_slope says so; other NIfTI-2 layouts are refused naming the
     *  file. */
    void ReadImageInformation() override;

    void Read(void *buffer) override;

    /** The IO that ITK's factory gives for reading the file at path, with
     *  its NIfTI IO replaced by this one; null when no IO reads the file. */
    static itk::ImageIOBase::Pointer CreateForReading(const std::string &path);

    /** Reads the `bytes` bytes of pixels of the NIfTI file at path into
     *  buffer in one pass, verified, when io (its header read) describes
     *  plain, unscaled scalars, or vectors of them along the fifth axis, that
     *  fill exactly that many bytes (vectors interleaved as ITK's IO gives
     *  them); byte order
     *  swapped as the file asks. False, with nothing read, for any other file
     *  or layout. */
    static bool ReadPlainPixels(const itk::ImageIOBase *io, const std::string &path, char *buffer, std::size_t bytes);

  protected:
    OnePassNiftiImageIO() = default;

  private:
    /** The header record for the current file name: the one given, or one
     *  read now. */
    NiftiHeaderBytes HeaderRecord() const;

    void ReadNifti2Information(const NiftiHeaderBytes &read);

    /** The whole image of a single-file NIfTI whose header scales its values
     *  (as float, or double for double data), read in one pass and scaled;
     *  false, nothing read, for any other file or layout. */
    bool ReadScaledPixels(const std::string &path, const NiftiHeaderBytes &read, char *buffer, std::size_t bytes);

    /** ReadPlainPixels with the header record already read. */
    static bool ReadPlainPixels(const itk::ImageIOBase *io,
                                const std::string &path,
                                const NiftiHeaderBytes &read,
                                char *buffer,
                                std::size_t bytes);

    /** Whether io's pixels are the file's stored values as they lie: a
     *  single file, one value a pixel or vectors along the fifth axis. */
    static bool StoredAsPixels(const itk::ImageIOBase *io, const NiftiHeaderBytes &read, const NiftiLayout &layout);

    /** The stored values of a single-file NIfTI from voxOffset, in one
     *  verified pass, vectors interleaved, byte order as the host's. */
    static void ReadStored(const std::string &path,
                           const NiftiHeaderBytes &read,
                           std::uint64_t voxOffset,
                           std::size_t size,
                           std::size_t components,
                           bool swap,
                           char *buffer,
                           std::size_t bytes);

    ~OnePassNiftiImageIO() override;

    std::shared_ptr<const NiftiHeaderBytes> m_Record;
    std::string m_RecordFile;
  };
} // namespace vorn

#endif
