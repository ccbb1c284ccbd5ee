/*
 * Hands the reading of NRRD pixels to a DataFileStream built from the promise of a checked header;
 * callers Read the pixels, then Finish.
 */
#include "vornNrrdPixelStream.h"

#include "vornDataFileStream.h"
#include "vornException.h"

// The identity is compared after the stream is constructed, so a file replaced since its header
// was read is refused; a detached data file is not compared here.
vorn::NrrdPixelStream::NrrdPixelStream(const std::string &path, const ImageIOGeometryCheck::NrrdPixels &pixels)
  : m_Stream(std::make_unique<DataFileStream>(
      path,
      pixels.file,
      pixels.offset,
      0,
      pixels.compressed,
      [path](std::uint64_t got, const std::string &damage, ImageIOGeometryCheck::DataEnding ending) {
        // Path is captured by copy because the stream can call this during Read or Finish, after
        // the constructor's argument is gone.
        ImageIOGeometryCheck::RefuseNrrdDataEnd(path, got, damage, ending);
      }))
{
  // Attached pixels must be those of the header that was checked.
  if (pixels.file == path)
    IOCheck::RequireUnchanged(path, pixels.identity);
}

// Defined here, where DataFileStream is complete, as unique_ptr needs to delete it.
vorn::NrrdPixelStream::~NrrdPixelStream() = default;

void vorn::NrrdPixelStream::Read(void *target, std::size_t bytes)
{
  m_Stream->Read(target, bytes);
}

void vorn::NrrdPixelStream::Finish()
{
  m_Stream->Finish();
}

std::uint64_t vorn::NrrdPixelStream::GetBytesRead() const
{
  return m_Stream->GetBytesRead();
}
