# Shared by the tracking benchmarks (sourced, not run): whether two tractograms
# of one scan, ours and the peer's, cover the same voxels.
#
# envelope_dice <ours> <theirs> <reference image> [<limit>]
#   Sets dice to the Dice coefficient of the two tractograms' binary envelopes
#   on the reference image's grid (VornTractDensity --binary, then
#   VornStreamlineBenchData dice); needs $bin. Returns 0 when it is at least
#   the limit (default 0.7, for tractograms seeded alike in every seed voxel):
#   below that the two tracked under different conventions (a mirrored axis,
#   another frame) or one of them went wrong.
envelope_dice() {
  local ours="$1" theirs="$2" reference="$3" limit="${4:-0.7}" name
  for name in ours theirs; do
    local tracts="$ours"
    [[ "$name" == theirs ]] && tracts="$theirs"
    "$bin/VornTractDensity" -i "$tracts" -o "${name}_envelope.nii.gz" --binary --reference_image "$reference" \
      > "${name}_envelope.log" 2>&1 || { cat "${name}_envelope.log" >&2; exit 1; }
  done
  dice=$("$bin/VornStreamlineBenchData" dice ours_envelope.nii.gz theirs_envelope.nii.gz)
  awk -v d="$dice" -v l="$limit" 'BEGIN { exit !(d >= l) }'
}
