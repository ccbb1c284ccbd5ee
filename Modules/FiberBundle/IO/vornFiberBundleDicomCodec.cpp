#include "vornFiberBundleDicomCodec.h"

#include "vornCompanionLibrary.h"
#include "vornException.h"

namespace
{
  const char *const COMPANION = "VornFiberBundleDicom";

  vorn::FiberBundleDicomCodec &Installed()
  {
    static vorn::FiberBundleDicomCodec codec;
    return codec;
  }
} // namespace

const vorn::FiberBundleDicomCodec &vorn::GetFiberBundleDicomCodec()
{
  // The companion installs the codec from its static initialiser, inside this
  // call's load (or before main, in a program that links it): once the load
  // has returned, the codec is set and never changes.
  LoadCompanionLibrary(COMPANION);
  const FiberBundleDicomCodec &codec = Installed();
  if (!codec.read || !codec.write || !codec.isTractogram)
    vornThrow() << "The library lib" << COMPANION << ".so installed no DICOM tractogram codec";
  return codec;
}

void vorn::InstallFiberBundleDicomCodec(FiberBundleDicomCodec codec)
{
  Installed() = std::move(codec);
}
