/*
 * Builds the module's mime types and their names. Four kinds are plain CustomMimeType values made
 * by MakeMimeType and described by their extensions, while the DICOM kind is a class of its own
 * whose AppliesTo looks into the file. The functions return new values on each call, and Get turns
 * one of each kind into a heap copy for registration.
 */
#include "vornFiberBundleMimeTypes.h"

#include "vornFiberBundleDicomCodec.h"
#include "vornIOMimeTypes.h"
#include "vornLog.h"
#include "vornTckStreamReader.h"

#include <cstring>
#include <exception>
#include <fstream>

namespace
{
  // Fills in a type that already exists, so that MakeMimeType and the constructor of the DICOM
  // type can share it. One text serves as both comment and category.
  void Describe(vorn::CustomMimeType &mimeType,
                const std::string &categoryAndComment,
                std::initializer_list<const char *> extensions)
  {
    mimeType.SetComment(categoryAndComment);
    mimeType.SetCategory(categoryAndComment);
    for (const char *extension : extensions)
      mimeType.AddExtension(extension);
  }

  vorn::CustomMimeType MakeMimeType(const std::string &name,
                                    const std::string &categoryAndComment,
                                    std::initializer_list<const char *> extensions)
  {
    vorn::CustomMimeType mimeType(name);
    Describe(mimeType, categoryAndComment, extensions);
    return mimeType;
  }

  // The prefix follows a 128-byte preamble, so 128 + 4 = 132 bytes are read. A file that is
  // missing or shorter, say 131 bytes, fails the read and gives false before head is compared.
  bool HasDicomPrefix(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    char head[132];
    if (!file.read(head, sizeof head))
      return false;
    return std::memcmp(head + 128, "DICM", 4) == 0;
  }
} // namespace

vorn::FiberBundleMimeTypes::FiberBundleDicomMimeType::FiberBundleDicomMimeType()
  : CustomMimeType(FIBERBUNDLE_DICOM_MIMETYPE_NAME())
{
  // AppliesTo does not consult these extensions: a tractogram with another ending still applies,
  // and a ".dcm" file of another kind does not.
  Describe(*this, "DICOM Fibers", {"dcm", "DCM", "gdcm", "dc3", "DC3", "ima", "img"});
}

bool vorn::FiberBundleMimeTypes::FiberBundleDicomMimeType::AppliesTo(const std::string &path) const
{
  if (!HasDicomPrefix(path))
    return false;
  // Only a file that looks like DICOM loads the DCMTK side. A companion that
  // cannot be loaded throws: the mime type registry reports it for the file
  // and takes the type as not applying.
  const FiberBundleDicomCodec &codec = GetFiberBundleDicomCodec();
  // Covers the parse alone: a file the codec throws on is logged and then falls through to false.
  try
  {
    return codec.isTractogram(path);
  }
  catch (const std::exception &e)
  {
    VORN_INFO << e.what();
  }
  return false;
}

// Copies as the concrete class, so a clone held through a CustomMimeType pointer keeps the content
// check of AppliesTo.
vorn::FiberBundleMimeTypes::FiberBundleDicomMimeType *vorn::FiberBundleMimeTypes::FiberBundleDicomMimeType::Clone() const
{
  return new FiberBundleDicomMimeType(*this);
}

vorn::CustomMimeType vorn::FiberBundleMimeTypes::PLANARFIGURECOMPOSITE_MIMETYPE()
{
  return MakeMimeType(PLANARFIGURECOMPOSITE_MIMETYPE_NAME(), "Planar Figure Composite", {"pfc"});
}

vorn::CustomMimeType vorn::FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE()
{
  return MakeMimeType(FIBERBUNDLE_VTK_MIMETYPE_NAME(), "VTK Fibers", {"fib", "vtk"});
}

vorn::CustomMimeType vorn::FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE()
{
  return MakeMimeType(FIBERBUNDLE_TRK_MIMETYPE_NAME(), "TrackVis Fibers", {"trk"});
}

vorn::CustomMimeType vorn::FiberBundleMimeTypes::FIBERBUNDLE_TCK_MIMETYPE()
{
  // The extension comes from the stream reader, so the mime type and the parser cannot drift
  // apart.
  return MakeMimeType(FIBERBUNDLE_TCK_MIMETYPE_NAME(), "MRtrix Fibers", {TckStreamReader::FileExtension()});
}

// Returned as its own class: as a plain CustomMimeType value it would be sliced and lose the
// AppliesTo override.
vorn::FiberBundleMimeTypes::FiberBundleDicomMimeType vorn::FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE()
{
  return FiberBundleDicomMimeType();
}

// Function-local statics: built once, safely under concurrent first calls.
std::string vorn::FiberBundleMimeTypes::PLANARFIGURECOMPOSITE_MIMETYPE_NAME()
{
  // The base name is asked for on the first call only; later calls return copies of the stored
  // string.
  static const std::string name = IOMimeTypes::DEFAULT_BASE_NAME() + ".pfc";
  return name;
}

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

std::string vorn::FiberBundleMimeTypes::FIBERBUNDLE_TCK_MIMETYPE_NAME()
{
  static const std::string name = IOMimeTypes::DEFAULT_BASE_NAME() + ".FiberBundle.tck";
  return name;
}

std::string vorn::FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE_NAME()
{
  static const std::string name = IOMimeTypes::DEFAULT_BASE_NAME() + ".FiberBundle.dcm";
  return name;
}

std::string vorn::FiberBundleMimeTypes::PLANARFIGURECOMPOSITE_MIMETYPE_DESCRIPTION()
{
  // The same text is a separate literal in PLANARFIGURECOMPOSITE_MIMETYPE, so a change to one does
  // not reach the other.
  return "Planar Figure Composite";
}

std::string vorn::FiberBundleMimeTypes::FIBERBUNDLE_MIMETYPE_DESCRIPTION()
{
  return "Fiberbundles";
}

std::vector<vorn::CustomMimeType *> vorn::FiberBundleMimeTypes::Get()
{
  // The functions return temporaries that end with this statement, hence the clones.
  return {PLANARFIGURECOMPOSITE_MIMETYPE().Clone(),
          FIBERBUNDLE_VTK_MIMETYPE().Clone(),
          FIBERBUNDLE_TRK_MIMETYPE().Clone(),
          FIBERBUNDLE_TCK_MIMETYPE().Clone(),
          FIBERBUNDLE_DICOM_MIMETYPE().Clone()};
}
