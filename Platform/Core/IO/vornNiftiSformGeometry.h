#ifndef vornNiftiSformGeometry_h
#define vornNiftiSformGeometry_h

#include <itkImageBase.h>
#include <itkImageIOBase.h>

#include <cstring>
#include <functional>
#include <string>

namespace vorn
{
  struct NiftiHeaderBytes;

  /** Places a NIfTI image by its sform, as nibabel and MRtrix3 do. ITK's
   *  NIfTI IO takes the qform whenever its code is set (unless the sform is
   *  "scanner" and the qform is not), so a file whose two forms differ would
   *  lie elsewhere here than in those tools, and a mask or FA map elsewhere
   *  than the DWI it was made from. The rule, for every NIfTI read: the sform
   *  places the image when its code is > 0 and it holds no shear; otherwise
   *  ITK's geometry stands. An sform with shear cannot be an image direction:
   *  where it differs from ITK's geometry, a warning says which form places
   *  the image. A file whose sform holds a shear and which has no qform that
   *  places it (its code 0, or a quaternion that is no rotation; ITK's NIfTI
   *  IO refuses the first outright) is placed by the nearest rotation of its
   *  sform, with the sform's column lengths as spacing and its offset, when
   *  that moves no corner of the image by more than half its smallest voxel
   *  spacing, with a warning naming the file and the largest displacement;
   *  beyond that it is refused with that figure. Every NIfTI IO the process
   *  creates (`itk::NiftiImageIO::New()` included) is one that does so. Of an
   *  image with more than three axes, the first three are placed; the others
   *  keep ITK's grid. */
  class NiftiSformGeometry
  {
  public:
    /** Spacing, origin and direction (columns: the axes) of three image axes,
     *  in world LPS coordinates as ITK holds them. */
    struct Grid
    {
      double spacing[3];
      double origin[3];
      double direction[3][3];
    };

    /** The grid of a NIfTI header's qform as the NIfTI definition reads it
     *  (quaternion, qfac from pixdim[0], spacing pixdim[1] to pixdim[3]),
     *  when it places the image (NiftiHeader::QformPlaces); else that of its sform (code > 0, unit columns,
     *  possibly sheared); else the spacing pixdim[1] to pixdim[3] along the
     *  index axes from the origin, as ITK's NIfTI IO gives a NIfTI-1 file.
     *  Spacings that are not > 0 count as 1. */
    static Grid HeaderGrid(const NiftiHeaderBytes &read);

    /** For a NIfTI file whose sform (code > 0) holds a shear and whose qform
     *  does not place it: the grid of the nearest rotation (see above) and the largest
     *  distance in mm between where the sform and that grid put the image's
     *  corners. False for every other file. */
    static bool NearestRotationOfShearedSform(const std::string &path, Grid &grid, double &displacement);
    static bool NearestRotationOfShearedSform(const NiftiHeaderBytes &read, Grid &grid, double &displacement);

    /** The largest corner displacement NearestRotationOfShearedSform may
     *  give for a grid to be used: half its smallest spacing. */
    static double ShearTolerance(const Grid &grid);

    /** NearestRotationOfShearedSform, refused (vorn::Exception naming the
     *  file and the figure) beyond ShearTolerance; the warning is logged once
     *  per file and process. */
    static bool PlaceShearedSform(const std::string &path, const NiftiHeaderBytes &read, Grid &grid);

    /** For a NIfTI file whose sform (code > 0) holds no shear and whose
     *  qform does not place it: the sform's grid. False for every other file. */
    static bool OrthogonalSformWithoutQform(const NiftiHeaderBytes &read, Grid &grid);

    /** Runs readHeader, a NIfTI IO's own ReadImageInformation. Where ITK
     *  refuses the file for its sform without qform ("ITK only supports
     *  orthonormal direction cosines", having read everything but the
     *  orientation: a sheared sform, or one of a left-handed grid), io's grid
     *  is set by PlaceShearedSform or OrthogonalSformWithoutQform instead;
     *  every other refusal passes. Each NIfTI IO class of the toolkit reads its
     *  header through this. */
    static void ReadImageInformationPlacingShear(itk::ImageIOBase *io,
                                                 const NiftiHeaderBytes &read,
                                                 const std::function<void()> &readHeader);

    /** Replaces grid, ITK's geometry of the NIfTI-1 or NIfTI-2 file at path,
     *  by the file's sform where the rule says so; true when it did. Files
     *  that are no NIfTI, or cannot be read, leave the grid as it is. */
    static bool Place(const std::string &path, Grid &grid);
    /** The same for the header record `read` of the file at path. */
    static bool Place(const std::string &path, const NiftiHeaderBytes &read, Grid &grid);

    /** The rule applied to the geometry a NIfTI IO has read (after its
     *  ReadImageInformation); other IOs are left alone. */
    static void Place(itk::ImageIOBase *io);

    /** The rule applied to an image read from the NIfTI file at path. */
    template <unsigned int D>
    static void Place(const std::string &path, itk::ImageBase<D> *image)
    {
      PlaceImage(image, [&path](Grid &grid) { return Place(path, grid); });
    }

    /** The same for the header record `read` of the file at path. */
    template <unsigned int D>
    static void Place(const std::string &path, const NiftiHeaderBytes &read, itk::ImageBase<D> *image)
    {
      PlaceImage(image, [&path, &read](Grid &grid) { return Place(path, read, grid); });
    }

    /** The rule applied to an image that io read; images read by any other
     *  IO (or none) are left alone. */
    template <unsigned int D>
    static void Place(const itk::ImageIOBase *io, itk::ImageBase<D> *image)
    {
      if (IsNifti(io))
        Place(io->GetFileName(), image);
    }

    static bool IsNifti(const itk::ImageIOBase *io)
    {
      return io != nullptr && std::strcmp(io->GetNameOfClass(), "NiftiImageIO") == 0;
    }

  private:
    /** The image's grid replaced by what place(grid) makes of it. */
    template <unsigned int D, typename TPlace>
    static void PlaceImage(itk::ImageBase<D> *image, TPlace place)
    {
      if constexpr (D >= 3)
      {
        Grid grid;
        for (unsigned int c = 0; c < 3; ++c)
        {
          grid.spacing[c] = image->GetSpacing()[c];
          grid.origin[c] = image->GetOrigin()[c];
          for (unsigned int r = 0; r < 3; ++r)
            grid.direction[r][c] = image->GetDirection()[r][c];
        }
        if (!place(grid))
          return;
        auto spacing = image->GetSpacing();
        auto origin = image->GetOrigin();
        auto direction = image->GetDirection();
        for (unsigned int c = 0; c < 3; ++c)
        {
          spacing[c] = grid.spacing[c];
          origin[c] = grid.origin[c];
          for (unsigned int r = 0; r < 3; ++r)
            direction[r][c] = grid.direction[r][c];
        }
        image->SetSpacing(spacing);
        image->SetOrigin(origin);
        image->SetDirection(direction);
      }
    }
  };
} // namespace vorn

#endif
