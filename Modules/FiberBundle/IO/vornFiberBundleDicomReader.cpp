/*
 * Turns a DICOM tractogram into fiber bundles: the codec parses the file, and the points of each
 * bundle are checked before the list is returned.
 */
#include "vornFiberBundleDicomReader.h"

#include "vornFiberBundleDicomCodec.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornFiberPointCheck.h"

#include <vtkPolyData.h>

vorn::FiberBundleDicomReader::FiberBundleDicomReader()
  : AbstractFileReader(FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE(), "DICOM Fiber Bundle Reader")
{
  m_ServiceRegistration = this->RegisterService();
}

vorn::FiberBundleDicomReader::FiberBundleDicomReader(const FiberBundleDicomReader &other) : AbstractFileReader(other) {}

vorn::FiberBundleDicomReader::~FiberBundleDicomReader() = default;

vorn::FiberBundleDicomReader *vorn::FiberBundleDicomReader::Clone() const
{
  return new FiberBundleDicomReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::FiberBundleDicomReader::DoRead()
{
  // Kept in a variable because both the codec and the message of the point check need it.
  const std::string location = this->GetInputLocation();
  // May load the companion library, so a library that cannot be loaded shows up here as an
  // exception, just like an unreadable file.
  std::vector<BaseData::Pointer> result = GetFiberBundleDicomCodec().read(location);
  // Points that are no place are refused as every tractogram reader refuses them.
  for (const BaseData::Pointer &data : result)
    if (auto *bundle = dynamic_cast<FiberBundle *>(data.GetPointer()))
      CheckFiberPoints(bundle->GetFiberPolyData(), "Cannot read DICOM tractogram '" + location + "'");
  return result;
}
