#include "vornFiberBundleMimeTypes.h"

#include "vornIOMimeTypes.h"

namespace
{
  vorn::CustomMimeType MakeMimeType(const std::string &name,
                                    const std::string &categoryAndComment,
                                    std::initializer_list<const char *> extensions)
  {
    vorn::CustomMimeType mimeType(name);
    mimeType.SetComment(categoryAndComment);
    mimeType.SetCategory(categoryAndComment);
    for (const char *extension : extensions)
      mimeType.AddExtension(extension);
    return mimeType;
  }
} // namespace

vorn::CustomMimeType vorn::FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE()
{
  return MakeMimeType(FIBERBUNDLE_VTK_MIMETYPE_NAME(), "VTK Fibers", {"fib", "vtk"});
}

vorn::CustomMimeType vorn::FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE()
{
  return MakeMimeType(FIBERBUNDLE_TRK_MIMETYPE_NAME(), "TrackVis Fibers", {"trk"});
}

// Function-local statics: built once, safely under concurrent first calls.
std::string vorn::FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE_NAME()
{
  static const std::string name = IOMimeTypes::DEFAULT_BASE_NAME() + ".FiberBundle.vtk";
  return name;
}

std::string vorn::FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE_NAME()
{
  static const std::string name = IOMimeTypes::DEFAULT_BASE_NAME() + ".FiberBundle.trk";
  return name;
}
