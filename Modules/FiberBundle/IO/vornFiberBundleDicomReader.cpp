#include "vornFiberBundleDicomReader.h"

#include "vornFiberBundleDicomCodec.h"
#include "vornFiberBundleMimeTypes.h"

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
  return GetFiberBundleDicomCodec().read(this->GetInputLocation());
}
