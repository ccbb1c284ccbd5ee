#include "vornDiffusionImageDicomCodec.h"

#include "vornCompanionLibrary.h"

namespace
{
  vorn::CompanionSlot<vorn::DiffusionImageDicomCodec> &Slot()
  {
    static vorn::CompanionSlot<vorn::DiffusionImageDicomCodec> slot("VornDiffusionImageDicom",
                                                                     "DICOM diffusion codec");
    return slot;
  }
} // namespace

const vorn::DiffusionImageDicomCodec &vorn::GetDiffusionImageDicomCodec()
{
  return Slot().Get();
}

void vorn::InstallDiffusionImageDicomCodec(const DiffusionImageDicomCodec &codec)
{
  Slot().Install(codec);
}
