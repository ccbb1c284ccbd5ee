#ifndef vornImageMappingInterpolator_h
#define vornImageMappingInterpolator_h

namespace vorn
{
  /** The interpolation of ImageMappingHelper::map. */
  struct ImageMappingInterpolator
  {
    enum Type
    {
      UserDefined = 0, ///< refused: no interpolator can be handed in
      NearestNeighbor = 1,
      Linear = 3
    };
  };
} // namespace vorn

#endif
