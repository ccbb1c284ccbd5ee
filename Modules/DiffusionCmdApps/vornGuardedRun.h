#ifndef vornGuardedRun_h
#define vornGuardedRun_h

// What the apps share around their work: the common handlers and loading an
// image that must be one.

#include "vornCommandLineLoadHelpers.h"
#include "vornImage.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace vorn
{
  /** Runs the app's work and returns its exit code; what it throws is printed
   *  on standard output without a line end and gives 1. */
  template <typename TWork>
  int GuardedRun(TWork &&work)
  {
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
