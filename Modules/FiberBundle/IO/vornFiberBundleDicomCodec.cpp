/*
 * Hands out the DICOM codec through one function-local static, so all callers share one companion
 * interface.
 */
#include "vornFiberBundleDicomCodec.h"

#include "vornCompanionLibrary.h"

const vorn::FiberBundleDicomCodec &vorn::GetFiberBundleDicomCodec()
{
  static auto codec = VORN_COMPANION_INTERFACE(
      FiberBundleDicomCodec, "VornFiberBundleDicom", vornFiberBundleDicomCodec, "DICOM tractogram codec");
  return codec.Get();
}
