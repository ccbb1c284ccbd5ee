#ifndef vornDiffusionImageNiftiVtkRoute_h
#define vornDiffusionImageNiftiVtkRoute_h

// The NIfTI DWI reader's VTK route (files ITK's NIfTI IO does not read, or the
// route forced), in the companion library libVornDiffusionImageVtkNifti: only
// that library links VTK's image IO, so programs that read DWIs load no VTK.

#include "vornDiffusionImageShortConversion.h"

#include <itkVectorImage.h>

#include <string>

namespace vorn
{
  struct NiftiHeaderBytes;

  /** The library that holds the route. */
  constexpr const char *NiftiVtkRouteLibrary = "VornDiffusionImageVtkNifti";
} // namespace vorn

/** The route (a companion entry point): reads the 4-D NIfTI file at the path
 *  into a vector image of shorts (one component per volume; the file's
 *  scl_slope and scl_inter applied, then converted as
 *  DiffusionImageShortConversion says, which `report` tells), with the
 *  geometry ITK's NIfTI IO would give, and throws, naming the file, what it
 *  cannot read. `header` is the file's header record, read by the reader:
 *  the checks take it, and a file that changed since it was read is refused. */
extern "C" itk::VectorImage<short, 3>::Pointer vornDiffusionImageNiftiVtkRoute(
  const std::string &path, const vorn::NiftiHeaderBytes &header, vorn::DiffusionImageShortConversion::Report &report);

#endif
