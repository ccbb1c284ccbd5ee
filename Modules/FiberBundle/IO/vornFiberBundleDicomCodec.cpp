#include "vornFiberBundleDicomCodec.h"

#include "vornCompanionLibrary.h"

namespace
{
  vorn::CompanionSlot<vorn::FiberBundleDicomCodec> &DicomCodecSlot()
  {
    static vorn::CompanionSlot<vorn::FiberBundleDicomCodec> slot("VornFiberBundleDicom", "DICOM tractogram codec");
    return slot;
  }
} // namespace

const vorn::FiberBundleDicomCodec &vorn::GetFiberBundleDicomCodec()
{
  return DicomCodecSlot().Get();
}

void vorn::InstallFiberBundleDicomCodec(FiberBundleDicomCodec codec)
{
  DicomCodecSlot().Install(codec);
}
