/*
 * Loads the DICOM companion library through one function-local static, shared by all callers of
 * the accessor.
 */
#include "vornDiffusionImageDicomCodec.h"

#include "vornCompanionLibrary.h"

const vorn::DiffusionImageDicomCodec &vorn::GetDiffusionImageDicomCodec()
{
  static auto codec = VORN_COMPANION_INTERFACE(
      DiffusionImageDicomCodec, "VornDiffusionImageDicom", vornDiffusionImageDicomCodec, "DICOM diffusion codec");
  return codec.Get();
}
