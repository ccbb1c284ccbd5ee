#ifndef vornFiberBundleDicomCodec_h
#define vornFiberBundleDicomCodec_h

#include "vornBaseData.h"

#include <functional>
#include <string>
#include <vector>

namespace vorn
{
  class FiberBundle;

  /** The DCMTK side of the DICOM tractogram reader, writer and mime type.
   *  It lives in the companion library VornFiberBundleDicom, which installs it
   *  when it loads, so that programs that never look at a DICOM file do not
   *  load DCMTK. */
  struct FiberBundleDicomCodec
  {
    /** Reads the Tractography Results object at the path: one bundle per track
     *  set. Throws vorn::Exception naming the file when it cannot. */
    std::function<std::vector<BaseData::Pointer>(const std::string &path)> read;

    /** Writes the bundle as a Tractography Results object into writePath;
     *  path is the output location, for messages. Throws vorn::Exception when
     *  DCMTK refuses the object or the file. */
    std::function<void(const FiberBundle &bundle, const std::string &path, const std::string &writePath)> write;

    /** Whether the DICOM file at the path is of the SOP class Tractography
     *  Results Storage. */
    std::function<bool(const std::string &path)> isTractogram;
  };

  /** The companion's codec: loads VornFiberBundleDicom on first use. Throws
   *  vorn::Exception naming the library when it cannot be loaded or gives no
   *  codec. */
  const FiberBundleDicomCodec &GetFiberBundleDicomCodec();
} // namespace vorn

/** VornFiberBundleDicom's entry point: its codec, made once. */
extern "C" const vorn::FiberBundleDicomCodec *vornFiberBundleDicomCodec();

#endif
