#ifndef vornDiffusionImageDicomCodec_h
#define vornDiffusionImageDicomCodec_h

#include "vornBaseData.h"

#include <functional>
#include <string>
#include <vector>

namespace vorn
{
  /** What the DWI DICOM reader asks the DICOM library to read. */
  struct DiffusionImageDicomReadRequest
  {
    /** The file the DWI DICOM mime type accepted; the series of its folder
     *  are read. */
    std::string path;
    bool applyRotationToGradients = true;
    /** Also the files of the folder's direct subfolders. */
    bool loadRecursive = false;
    bool splitMosaic = true;
    /** Called with every file gathered for the read. */
    std::function<void(const std::string &)> addReadFile;
  };

  /** The DWI library's work that needs the DICOM toolkits (GDCM, DCMTK,
   *  libVornDICOM). It lives in the companion library VornDiffusionImageDicom,
   *  which gives it through its entry point; the DWI DICOM mime type and reader call
   *  through it, so programs load the toolkits only when a DICOM file is
   *  actually looked at or read. */
  struct DiffusionImageDicomCodec
  {
    /** The DWI DICOM mime type's content test: a DICOM file with an Image
     *  Type and a Series Description, the first containing "DIFFUSION" or the
     *  second "diff" or "DWI". */
    std::function<bool(const std::string &path)> isDiffusionDicomFile;
    /** The DWI DICOM reader's read: one DWI per sorted block of the folder's
     *  DICOM diffusion series, named and labelled; throws when none loads. */
    std::function<std::vector<BaseData::Pointer>(const DiffusionImageDicomReadRequest &request)> readSeries;
  };

  /** The companion's codec; loads the companion library VornDiffusionImageDicom
   *  on first use. Throws vorn::Exception when the library cannot be loaded
   *  or gives no codec. */
  const DiffusionImageDicomCodec &GetDiffusionImageDicomCodec();
} // namespace vorn

/** The companion's entry point: its codec, made once. */
extern "C" const vorn::DiffusionImageDicomCodec *vornDiffusionImageDicomCodec();

#endif
