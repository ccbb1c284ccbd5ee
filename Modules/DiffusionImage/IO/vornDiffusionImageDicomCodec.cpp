#include "vornDiffusionImageDicomCodec.h"

#include "vornCompanionLibrary.h"
#include "vornException.h"

#include <atomic>

namespace
{
  const char *const CompanionLibrary = "VornDiffusionImageDicom";

  // Installed once per process, as the companion library loads, and never
  // freed: callers keep references to it.
  std::atomic<const vorn::DiffusionImageDicomCodec *> installed{nullptr};
} // namespace

const vorn::DiffusionImageDicomCodec &vorn::GetDiffusionImageDicomCodec()
{
  if (const DiffusionImageDicomCodec *codec = installed.load(std::memory_order_acquire))
    return *codec;
  LoadCompanionLibrary(CompanionLibrary);
  const DiffusionImageDicomCodec *codec = installed.load(std::memory_order_acquire);
  if (!codec)
    vornThrow() << "The library lib" << CompanionLibrary << ".so was loaded but installed no DICOM diffusion codec";
  return *codec;
}

void vorn::InstallDiffusionImageDicomCodec(const DiffusionImageDicomCodec &codec)
{
  installed.store(new DiffusionImageDicomCodec(codec), std::memory_order_release);
}
