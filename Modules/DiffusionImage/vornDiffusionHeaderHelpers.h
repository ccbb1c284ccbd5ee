#ifndef vornDiffusionHeaderHelpers_h
#define vornDiffusionHeaderHelpers_h

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

namespace vorn
{
  /** Shared by the diffusion-header readers and the DWI header information
   *  classes; nothing here needs a DICOM toolkit (reading a DICOM file is in
   *  vornDiffusionHeaderDicomFile.h of the DICOM companion library). DICOM
   *  and vendor headers write numbers with a decimal point whatever the
   *  locale of the program reading them, so the conversions here never
   *  follow the process locale. */
  namespace diffusionheader
  {
    /** The longest numeric prefix of text after leading white space, as the C
     *  library's string-to-double conversion reads it in the "C" locale; 0 when
     *  there is none. Stops at the first zero byte. */
    double ParseNumberPrefix(const std::string &text);

    /** Stores an already rounded count or b-value; false, value untouched,
     *  when it is not a finite number in 0 .. 2^32-1. */
    bool ToUnsigned(double rounded, std::uint32_t &value);

    /** How the toolkit names a class outside its own hierarchy (itk::Object,
     *  itk::LightObject) in a class hierarchy: its type name. */
    std::string ExternalClassName(const std::type_info &type);

    /** A class's hierarchy: its own name, then its base's hierarchy. */
    std::vector<std::string> PrependClassName(const char *name, std::vector<std::string> baseHierarchy);
  } // namespace diffusionheader
} // namespace vorn

#endif
