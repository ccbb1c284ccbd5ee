#ifndef vornDiffusionImageNrrdHeader_h
#define vornDiffusionImageNrrdHeader_h

#include "vornDiffusionPropertyTypes.h"

#include <string>
#include <vector>

namespace vorn
{
  class NrrdHeaderFields;

  /** The diffusion keys of a DWI NRRD header: how their values are written and
   *  read. Parsing is independent of the process locale; every refusal is a
   *  vorn::Exception naming the key. */
  class DiffusionImageNrrdHeader
  {
  public:
    /** "DWMRI_gradient_%04d": four digits at least, five from 10000 on. */
    static std::string GradientKey(unsigned int index);
    /** "%1f %1f %1f". */
    static std::string FormatGradient(const GradientDirectionType &g);
    /** "%1f". */
    static std::string FormatBValue(double b);
    /** " (%lf,%lf,%lf) (%lf,%lf,%lf) (%lf,%lf,%lf)", rows in order. */
    static std::string FormatMeasurementFrame(const MeasurementFrameType &frame);

    /** Whether the key names a gradient (it contains "DWMRI_gradient"). Its
     *  volume index is the decimal number after the last "DWMRI_gradient_",
     *  which must end the key; a key without one is refused. */
    static bool IsGradientKey(const std::string &key);
    static unsigned int ParseGradientIndex(const std::string &key);
    /** Three finite numbers, else refused. */
    static GradientDirectionType ParseGradient(const std::string &key, const std::string &value);
    /** A finite number >= 0, else refused. */
    static float ParseBValue(const std::string &key, const std::string &value);
    /** Nine finite numbers as "(a,b,c) (d,e,f) (g,h,i)", triple k being row k.
     *  Returns false (frame untouched) when every |m| <= 1e-9: no frame. */
    static bool ParseMeasurementFrame(const std::string &key, const std::string &value, MeasurementFrameType &frame);
    /** The NRRD "measurement frame" field as ITK exposes it: vector k is row k.
     *  Same rules as the text key. */
    static bool MeasurementFrameFromField(const std::vector<std::vector<double>> &field, MeasurementFrameType &frame);
    /** The field form of a frame, vector k = row k. */
    static std::vector<std::vector<double>> MeasurementFrameToField(const MeasurementFrameType &frame);

    /** The frame taking directions of the file's "space" to LPS: a sign flip
     *  of x and y for "right-anterior-superior", of y for
     *  "left-anterior-superior" (and their "-time" forms), else the identity.
     *  Taken from the header record of the file. */
    static MeasurementFrameType SpaceToLps(const NrrdHeaderFields &header);

    /** Orders the gradients read with their indices by volume; the indices
     *  must cover 0..volumes-1 once each. fileName names the file in errors. */
    static GradientDirectionsContainerType::Pointer
    OrderGradients(const std::vector<std::pair<unsigned int, GradientDirectionType>> &gradients,
                   unsigned int volumes,
                   const std::string &fileName);
  };
} // namespace vorn

#endif
