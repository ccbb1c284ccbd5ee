#ifndef vornGuardedRun_h
#define vornGuardedRun_h

// What the apps share around their work: the common handlers, the memory
// policy of a one-job program, and loading an image that must be one.

#include "vornCommandLineLoadHelpers.h"
#include "vornImage.h"

#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

namespace vorn
{
  /** An app runs one job and ends: memory it frees is kept for its next
   *  allocations instead of going back to the system, to be faulted in again
   *  page by page (a large share of the run time for tractograms and images
   *  of tens of megabytes). Blocks up to 32 MiB come from the heap, which is
   *  grown 64 MiB at a time and never trimmed. */
  inline void KeepFreedMemoryForReuse()
  {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_TOP_PAD, 64 << 20);
  }

  /** Runs the app's work and returns its exit code; what it throws is printed
   *  on standard output without a line end and gives 1. */
  template <typename TWork>
  int GuardedRun(TWork &&work)
  {
    KeepFreedMemoryForReuse();
    try
    {
      return work();
    }
    catch (const itk::ExceptionObject &e)
    {
      std::cout << e.what();
    }
    catch (const std::exception &e)
    {
      std::cout << e.what();
    }
    catch (...)
    {
      std::cout << "ERROR!?!";
    }
    return EXIT_FAILURE;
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
