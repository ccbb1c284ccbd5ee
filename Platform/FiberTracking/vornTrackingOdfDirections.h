#ifndef vornTrackingOdfDirections_h
#define vornTrackingOdfDirections_h

namespace vorn
{
  /** The 252 unit directions on which ODF images are sampled, in the order of
   *  their values in every ODF pixel and file: [i][0..2] is direction i. */
  const double (&TrackingOdfDirections())[252][3];
} // namespace vorn

#endif
