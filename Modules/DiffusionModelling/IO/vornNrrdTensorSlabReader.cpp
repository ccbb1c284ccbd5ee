/*
 * Opens an NRRD tensor file and decides from its header which of two ways it is read. For the
 * streamed layout the constructor prepares geometry, frame and pixel stream; for another it leaves
 * them unset, and the caller reads through the IO. A streamed file is read front to back by
 * successive ReadSlices calls, then closed by Finish.
 */
#include "vornNrrdTensorSlabReader.h"

#include "vornImageIOGeometryCheck.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornNrrdHeaderCheck.h"
#include "vornNrrdPixelStream.h"
#include "vornTensorFileLayout.h"

#include <itkByteSwapper.h>
#include <itkImageFileReader.h>
#include <itkNrrdImageIO.h>

namespace
{
  using Check = vorn::ImageIOGeometryCheck;

  /** The writer's layout: six float values first, then the three grid axes. */
  bool StreamedLayout(const Check::NrrdPixels &pixels)
  {
    // Sizes 6 128 128 60 can pass; 128 128 60 6 cannot, as its values are not stored first.
    return pixels.type == "float" && pixels.sizes.size() == 4 && pixels.sizes[0] == 6 && !pixels.kinds.empty() &&
           pixels.kinds[0] == "3D-symmetric-matrix";
  }
} // namespace

bool vorn::NrrdTensorSlabReader::Streams(const std::string &path)
{
  Check::NrrdPixels pixels;
  return Check::NrrdPixelPromise(path, pixels) && StreamedLayout(pixels);
}

vorn::NrrdTensorSlabReader::NrrdTensorSlabReader(const std::string &path) : m_Path(path)
{
  LocaleSwitch localeSwitch("C");
  VORN_INFO << "Trying to load dti as nrrd ...";
  m_IO = itk::NrrdImageIO::New();
  // The one reading of the header: every check of a NRRD image read, and the
  // layout decided from the same record.
  const NrrdHeaderFields header = NrrdHeaderFields::Read(path);
  Check::ReadImageInformation(m_IO, path, header);
  Check::NrrdPixels pixels;
  // ITK counts the value axis as components, so the four NRRD axes appear here as three dimensions
  // of six components.
  if (m_IO->GetNumberOfDimensions() != 3 || m_IO->GetNumberOfComponents() != 6 ||
      m_IO->GetComponentType() != itk::IOComponentEnum::FLOAT || !Check::NrrdPixelPromise(path, header, pixels) ||
      !StreamedLayout(pixels))
    return;

  // The geometry as ITK's reader gives it to the image it reads.
  auto reader = itk::ImageFileReader<TensorImageType>::New();
  reader->SetFileName(path);
  reader->SetImageIO(m_IO);
  reader->UpdateOutputInformation();
  m_Information = reader->GetOutput();
  m_Information->DisconnectPipeline();
  m_HasFrame = TensorFileLayout::FrameFromDictionary(m_Information->GetMetaDataDictionary(), path, m_Frame);
  // Made last: IsStreamed tests this pointer, so geometry and frame are ready once it is set.
  m_Stream = std::make_unique<NrrdPixelStream>(path, pixels);
}

vorn::NrrdTensorSlabReader::~NrrdTensorSlabReader() = default;

void vorn::NrrdTensorSlabReader::ReadSlices(TensorType *target, unsigned int slices)
{
  const auto size = m_Information->GetLargestPossibleRegion().GetSize();
  // Four slices of 128 x 128 are 65536 tensors, 24 bytes each: 1572864 bytes, for which target
  // must have room.
  const std::size_t tensors = std::size_t(size[0]) * size[1] * slices;
  m_Stream->Read(target, tensors * sizeof(TensorType));
  float *values = target[0].GetDataPointer();
  // The swap changes nothing when file and machine agree; it must come before the frame, whose
  // arithmetic needs native floats.
  if (m_IO->GetByteOrder() == itk::IOByteOrderEnum::BigEndian)
    itk::ByteSwapper<float>::SwapRangeFromSystemToBigEndian(values, tensors * 6);
  else
    itk::ByteSwapper<float>::SwapRangeFromSystemToLittleEndian(values, tensors * 6);
  if (m_HasFrame)
    for (std::size_t t = 0; t < tensors; ++t)
      target[t] = TensorFileLayout::ApplyFrame(target[t], m_Frame);
}

void vorn::NrrdTensorSlabReader::Finish()
{
  m_Stream->Finish();
}
