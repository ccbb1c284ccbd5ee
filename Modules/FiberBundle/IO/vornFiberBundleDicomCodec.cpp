#include "vornFiberBundleDicomCodec.h"

#include "vornCompanionLibrary.h"

namespace
{
  vorn::CompanionSlot<vorn::FiberBundleDicomCodec> &Slot()
  {
    static vorn::CompanionSlot<vorn::FiberBundleDicomCodec> slot("VornFiberBundleDicom", "DICOM tractogram codec");
    return slot;
  }
} // namespace

const vorn::FiberBundleDicomCodec &vorn::GetFiberBundleDicomCodec()
{
  return Slot().Get();
}

void vorn::InstallFiberBundleDicomCodec(FiberBundleDicomCodec codec)
{
  Slot().Install(codec);
}
