#ifndef vornGuardedRun_h
#define vornGuardedRun_h

// What the apps share around their work: the common handlers, the memory
// policy of a one-job program, and loading an image that must be one.

#include "vornAppFailure.h"
#include "vornCommandLineLoadHelpers.h"
#include "vornImage.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace vorn
{
  /** An app runs one job and ends: memory it frees is kept for its next
   *  allocations instead of going back to the system, to be faulted in again
   *  page by page (a large share of the run time for tractograms and images
   *  of tens of megabytes). Blocks up to 32 MiB come from the heap, which is
   *  grown 64 MiB at a time and never trimmed. The heap's fresh part is
   *  advised for transparent huge pages, so that it is mapped 2 MiB at a time
   *  as it is first used rather than 4 KiB at a time. (Worker threads keep
   *  their own arenas: trackers allocate in their hot loops.) */
  inline void KeepFreedMemoryForReuse()
  {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_TOP_PAD, 64 << 20);

    // A block taken from the heap and given back grows the heap by itself and
    // the pad; the part not yet touched is then advised. Where the block does
    // not come from the heap's growth (another allocator, a heap that had room),
    // nothing is advised.
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    constexpr std::size_t blockSize = std::size_t(24) << 20;
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void *block = std::malloc(blockSize);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (block && before < after && address < before + blockSize && address + blockSize <= after)
    {
      const std::uintptr_t begin = (address + hugePage - 1) / hugePage * hugePage;
      const std::uintptr_t end = after / hugePage * hugePage;
      if (begin < end)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
    std::free(block);
  }

  /** Runs the app's work and returns its exit code; what it throws is
   *  reported in one line on standard error (ReportFailure) and gives 1. */
  template <typename TWork>
  int GuardedRun(TWork &&work)
  {
    KeepFreedMemoryForReuse();
    return RunReportingFailure(std::forward<TWork>(work), "ERROR!?!");
  }

  /** The first object of the file as an image, read with the readers the
   *  functor prefers (any reader without one); anything else is an error
   *  naming the file. */
  inline Image::Pointer LoadImageFile(const std::string &path,
                                      const IOUtil::ReaderOptionsFunctorBase *functor = nullptr)
  {
    Image::Pointer image = LoadAs<Image>(path, functor);
    if (image.IsNull())
      throw std::invalid_argument("File " + path + " does not hold an image.");
    return image;
  }
} // namespace vorn

#endif
