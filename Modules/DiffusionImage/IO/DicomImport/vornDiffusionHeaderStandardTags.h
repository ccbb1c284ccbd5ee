#ifndef vornDiffusionHeaderStandardTags_h
#define vornDiffusionHeaderStandardTags_h

#include "vornDiffusionImageDICOMHeaderInformation.h"

#include <gdcmDataSet.h>

#include <string>

namespace vorn
{
  namespace diffusionheader
  {
    /** A copy of the data set of the first item of the sequence element tag
     *  of dataset; false when there is none. The DICOM library may parse the
     *  sequence afresh for the call, so nothing of it may be referred to
     *  after it: the item is copied. */
    bool FirstItem(const gdcm::DataSet &dataset, const gdcm::Tag &tag, gdcm::DataSet &item);

    /** Fills the record from the standard diffusion elements: Diffusion
     *  b-value (0018,9087), Diffusion Gradient Orientation (0018,9089, patient
     *  LPS) and Diffusion Directionality (0018,9075), looked up at top level,
     *  in the MR Diffusion Sequence (0018,9117) and in the first frame of the
     *  Per-frame and the Shared Functional Groups. False, record untouched,
     *  when the file has no b-value there. A volume with b > 0 whose
     *  directionality is ISOTROPIC, or whose orientation is missing or zero,
     *  is marked isotropic: it has no direction to fit. The b-value is
     *  rounded to the nearest integer, or up with roundUp (as Siemens'
     *  enhanced files are read). */
    bool ReadStandardDiffusionTags(const gdcm::DataSet &dataset,
                                   const std::string &filename,
                                   DiffusionImageDICOMHeaderInformation &record,
                                   bool roundUp = false);
  } // namespace diffusionheader
} // namespace vorn

#endif
