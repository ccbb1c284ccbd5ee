#include "vornNiftiSformGeometry.h"

#include "vornException.h"
#include "vornLog.h"
#include "vornMutedCerr.h"
#include "vornNiftiHeader.h"
#include "vornOnePassNiftiImageIO.h"

#include <itkCreateObjectFunction.h>
#include <itkNiftiImageIO.h>
#include <itkObjectFactoryBase.h>
#include <itkVersion.h>
#include <vnl/algo/vnl_svd.h>
#include <vnl/vnl_matrix_fixed.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace
{
  using Grid = vorn::NiftiSformGeometry::Grid;

  /** A direction element as a grid holds it: values whose squares are no
   *  normal numbers (a NIfTI-2 header's doubles can hold them) as 0, on
   *  which the numerics library's decompositions of the grid (ITK inverts
   *  it) fail. */
  double DirectionElement(double value)
  {
    return std::abs(value) < std::sqrt(std::numeric_limits<double>::min()) ? 0.0 : value;
  }

  /** The sform of the header as a grid in LPS (its direction's columns of
   *  unit length, not necessarily orthogonal); false when it has no code or
   *  a column of no length. */
  bool SformGrid(const vorn::NiftiHeaderBytes &read, Grid &sform)
  {
    const vorn::NiftiHeader header = read.Header();
    if (header.Code(read.fields->sformCode) <= 0)
      return false;
    // srow_x, srow_y, srow_z map voxel indices to RAS; LPS negates the first two rows.
    for (unsigned int c = 0; c < 3; ++c)
    {
      double norm = 0;
      for (unsigned int r = 0; r < 3; ++r)
        norm += header.Value(read.fields->srow, 4 * r + c) * header.Value(read.fields->srow, 4 * r + c);
      sform.spacing[c] = std::sqrt(norm);
      if (!(sform.spacing[c] > 0) || !std::isfinite(sform.spacing[c]))
        return false; // a degenerate sform places nothing
      for (unsigned int r = 0; r < 3; ++r)
        sform.direction[r][c] =
          DirectionElement((r < 2 ? -1 : 1) * header.Value(read.fields->srow, 4 * r + c) / sform.spacing[c]);
    }
    for (unsigned int r = 0; r < 3; ++r)
      sform.origin[r] = (r < 2 ? -1 : 1) * header.Value(read.fields->srow, 4 * r + 3);
    return true;
  }

  bool IsSheared(const Grid &grid)
  {
    for (unsigned int a = 0; a < 3; ++a)
      for (unsigned int b = 0; b < 3; ++b)
      {
        double dot = 0;
        for (unsigned int r = 0; r < 3; ++r)
          dot += grid.direction[r][a] * grid.direction[r][b];
        if (std::abs(dot - (a == b ? 1.0 : 0.0)) > 1e-4)
          return true;
      }
    return false;
  }

  /** The largest of the differences of origin, spacing and direction. */
  double Difference(const Grid &a, const Grid &b)
  {
    double difference = 0;
    for (unsigned int r = 0; r < 3; ++r)
    {
      difference = std::max(difference, std::abs(a.origin[r] - b.origin[r]));
      difference = std::max(difference, std::abs(a.spacing[r] - b.spacing[r]));
      for (unsigned int c = 0; c < 3; ++c)
        difference = std::max(difference, std::abs(a.direction[r][c] - b.direction[r][c]));
    }
    return difference;
  }

  /** Makes every itk::NiftiImageIO::New() of the process give the toolkit's
   *  NIfTI IO (OnePassNiftiImageIO): it places a file whose sform holds a
   *  shear and has no qform (ITK's refuses it), applies the header's scaling
   *  as the toolkit reads it, and reads NIfTI-2, which ITK's IO does not. It
   *  keeps ITK's class name, which the IO checks go by. */
  class NiftiImageIOOverride : public itk::ObjectFactoryBase
  {
  public:
    using Pointer = itk::SmartPointer<NiftiImageIOOverride>;
    itkFactorylessNewMacro(NiftiImageIOOverride);
    const char *GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }
    const char *GetDescription() const override { return "the toolkit's NIfTI IO"; }

  protected:
    NiftiImageIOOverride()
    {
      RegisterOverride(typeid(itk::NiftiImageIO).name(),
                       typeid(vorn::OnePassNiftiImageIO).name(),
                       "the toolkit's NIfTI IO",
                       true,
                       itk::CreateObjectFunction<vorn::OnePassNiftiImageIO>::New());
    }
  };

  [[maybe_unused]] const bool NiftiImageIOOverrideRegistered = [] {
    return itk::ObjectFactoryBase::RegisterFactory(NiftiImageIOOverride::New(),
                                                   itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_FRONT);
  }();
} // namespace

vorn::NiftiSformGeometry::Grid vorn::NiftiSformGeometry::HeaderGrid(const NiftiHeaderBytes &read)
{
  const NiftiHeader header = read.Header();
  const NiftiFields &fields = *read.fields;
  Grid grid;
  for (unsigned int c = 0; c < 3; ++c)
  {
    const double value = header.Dim(0) > static_cast<long long>(c) ? header.Value(fields.pixdim, c + 1) : 1.0;
    grid.spacing[c] = value > 0 && std::isfinite(value) ? value : 1.0;
    grid.origin[c] = 0;
    for (unsigned int r = 0; r < 3; ++r)
      grid.direction[r][c] = r == c ? 1.0 : 0.0;
  }
  if (header.QformPlaces())
  {
    // The rotation of the unit quaternion (a, b, c, d), a from the other three.
    const double b = header.Value(fields.quatern, 0), c = header.Value(fields.quatern, 1),
                 d = header.Value(fields.quatern, 2);
    double a = 1.0 - (b * b + c * c + d * d), qb = b, qc = c, qd = d;
    if (a < 1e-7)
    {
      // Not quite unit: a 180 degree turn, the vector part normalised.
      const double norm = std::sqrt(b * b + c * c + d * d);
      a = 0;
      qb = b / norm;
      qc = c / norm;
      qd = d / norm;
    }
    else
      a = std::sqrt(a);
    const double rotation[3][3] = {
      {a * a + qb * qb - qc * qc - qd * qd, 2 * (qb * qc - a * qd), 2 * (qb * qd + a * qc)},
      {2 * (qb * qc + a * qd), a * a + qc * qc - qb * qb - qd * qd, 2 * (qc * qd - a * qb)},
      {2 * (qb * qd - a * qc), 2 * (qc * qd + a * qb), a * a + qd * qd - qc * qc - qb * qb}};
    const double qfac = header.Value(fields.pixdim, 0) < 0 ? -1.0 : 1.0;
    // RAS to LPS: the first two rows negated.
    for (unsigned int r = 0; r < 3; ++r)
    {
      for (unsigned int col = 0; col < 3; ++col)
        grid.direction[r][col] = DirectionElement((r < 2 ? -1 : 1) * rotation[r][col] * (col == 2 ? qfac : 1.0));
      grid.origin[r] = (r < 2 ? -1 : 1) * header.Value(fields.quatern, 3 + r);
    }
    return grid;
  }
  Grid sform;
  if (SformGrid(read, sform))
    return sform;
  return grid;
}

bool vorn::NiftiSformGeometry::NearestRotationOfShearedSform(const std::string &path, Grid &grid, double &displacement)
{
  return NearestRotationOfShearedSform(ReadNiftiHeader(path), grid, displacement);
}

bool vorn::NiftiSformGeometry::NearestRotationOfShearedSform(const NiftiHeaderBytes &read,
                                                             Grid &grid,
                                                             double &displacement)
{
  if (read.fields == nullptr)
    return false;
  const NiftiHeader header = read.Header();
  Grid sform;
  if (header.QformPlaces() || !SformGrid(read, sform) || !IsSheared(sform))
    return false;

  // The nearest rotation (in the least-squares sense) of the unit columns:
  // the orthogonal factor of their polar decomposition, U V^T.
  vnl_matrix_fixed<double, 3, 3> direction;
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      direction(r, c) = sform.direction[r][c];
  // The numerics library explains on std::cerr where the decomposition
  // fails; an sform it fails on gets no nearest rotation, and the file is
  // refused as ITK refuses it.
  const vnl_svd<double> svd = [&direction] {
    const MutedCerr muted;
    return vnl_svd<double>(direction.as_ref());
  }();
  if (!svd.valid() || svd.rank() < 3)
    return false; // no rotation near a degenerate sform; the IO refuses it
  const vnl_matrix<double> rotation = svd.U() * svd.V().transpose();
  grid = sform;
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      grid.direction[r][c] = rotation(r, c);

  // Both share the origin: a corner moves by (sform - grid) times its index.
  displacement = 0;
  for (unsigned int corner = 0; corner < 8; ++corner)
  {
    double index[3];
    for (unsigned int a = 0; a < 3; ++a)
    {
      const long long extent = header.Dim(0) > static_cast<long long>(a) ? header.Dim(a + 1) : 1;
      index[a] = (corner >> a) & 1 ? static_cast<double>(std::max(1LL, extent) - 1) : 0.0;
    }
    double squared = 0;
    for (unsigned int r = 0; r < 3; ++r)
    {
      double d = 0;
      for (unsigned int c = 0; c < 3; ++c)
        d += (sform.direction[r][c] - grid.direction[r][c]) * sform.spacing[c] * index[c];
      squared += d * d;
    }
    displacement = std::max(displacement, std::sqrt(squared));
  }
  return true;
}

double vorn::NiftiSformGeometry::ShearTolerance(const Grid &grid)
{
  return 0.5 * std::min({grid.spacing[0], grid.spacing[1], grid.spacing[2]});
}

void vorn::NiftiSformGeometry::ReadImageInformationPlacingShear(itk::ImageIOBase *io,
                                                                const NiftiHeaderBytes &read,
                                                                const std::function<void()> &readHeader)
{
  try
  {
    readHeader();
    return;
  }
  catch (const itk::ExceptionObject &e)
  {
    // ITK has read everything but the orientation when it gives up there.
    if (std::string(e.GetDescription()).find("orthonormal") == std::string::npos)
      throw;
    Grid grid;
    if (!PlaceShearedSform(io->GetFileName(), read, grid) && !OrthogonalSformWithoutQform(read, grid))
      throw;
    for (unsigned int c = 0; c < 3 && c < io->GetNumberOfDimensions(); ++c)
    {
      io->SetSpacing(c, grid.spacing[c]);
      io->SetOrigin(c, grid.origin[c]);
      std::vector<double> axis(io->GetNumberOfDimensions(), 0.0);
      for (unsigned int r = 0; r < 3 && r < axis.size(); ++r)
        axis[r] = grid.direction[r][c];
      io->SetDirection(c, axis);
    }
  }
}

bool vorn::NiftiSformGeometry::OrthogonalSformWithoutQform(const NiftiHeaderBytes &read, Grid &grid)
{
  if (read.fields == nullptr || read.Header().QformPlaces())
    return false;
  Grid sform;
  if (!SformGrid(read, sform) || IsSheared(sform))
    return false;
  grid = sform;
  return true;
}

bool vorn::NiftiSformGeometry::PlaceShearedSform(const std::string &path, const NiftiHeaderBytes &read, Grid &grid)
{
  Grid rotated;
  double displacement = 0;
  if (!NearestRotationOfShearedSform(read, rotated, displacement))
    return false;
  const double tolerance = ShearTolerance(rotated);
  // No qform, or one whose quaternion is no rotation.
  const char *const qform =
    read.Header().Code(read.fields->qformCode) > 0 ? "its qform is no rotation" : "it has no qform";
  if (!(displacement <= tolerance))
    vornThrow() << "Cannot read \"" << path << "\": its sform holds a shear and " << qform
                << "; the nearest rotation of the sform would move the image's corners by up to " << displacement
                << " mm, more than half its smallest voxel spacing (" << tolerance
                << " mm); other tools keep the shear, which no image direction can hold";
  // One warning per file, however many IOs of the process read its header.
  static std::mutex warnedLock;
  static std::set<std::string> warned;
  std::lock_guard<std::mutex> lock(warnedLock);
  if (warned.insert(path).second)
    VORN_WARN << path << ": its sform holds a shear and " << qform << "; it is placed by the nearest rotation of the "
              << "sform, which moves the image's corners by up to " << displacement << " mm (at most half its "
              << "smallest voxel spacing, " << tolerance << " mm)";
  grid = rotated;
  return true;
}

bool vorn::NiftiSformGeometry::Place(const std::string &path, Grid &grid)
{
  return Place(path, ReadNiftiHeader(path), grid);
}

bool vorn::NiftiSformGeometry::Place(const std::string &path, const NiftiHeaderBytes &read, Grid &grid)
{
  if (read.fields == nullptr)
    return false;
  Grid sform;
  if (!SformGrid(read, sform))
    return false; // no sform: the qform (or ITK's fallback) is what every reader takes

  const bool sheared = IsSheared(sform);
  if (sheared && !read.Header().QformPlaces())
  {
    // ITK's NIfTI IO of this process has placed it so already; a reader of
    // its own (VTK's) has not.
    Grid rotated;
    double displacement = 0;
    if (!NearestRotationOfShearedSform(read, rotated, displacement) || !(Difference(rotated, grid) >= 1e-4))
      return false;
    return PlaceShearedSform(path, read, grid);
  }
  if (!(Difference(sform, grid) >= 1e-4))
    return false;
  if (sheared)
  {
    VORN_WARN << path << ": its sform holds a shear, which an image direction cannot; its qform, which differs, "
              << "places the image (other NIfTI readers may take the sform)";
    return false;
  }
  VORN_INFO << path << ": the sform and the qform differ; the image lies where its sform puts it";
  grid = sform;
  return true;
}

void vorn::NiftiSformGeometry::Place(itk::ImageIOBase *io)
{
  if (!IsNifti(io) || io->GetNumberOfDimensions() < 3)
    return;
  Grid grid;
  for (unsigned int c = 0; c < 3; ++c)
  {
    grid.spacing[c] = io->GetSpacing(c);
    grid.origin[c] = io->GetOrigin(c);
    const std::vector<double> axis = io->GetDirection(c);
    for (unsigned int r = 0; r < 3; ++r)
      grid.direction[r][c] = r < axis.size() ? axis[r] : 0.0;
  }
  if (!Place(io->GetFileName(), grid))
    return;
  for (unsigned int c = 0; c < 3; ++c)
  {
    io->SetSpacing(c, grid.spacing[c]);
    io->SetOrigin(c, grid.origin[c]);
    std::vector<double> axis = io->GetDirection(c);
    for (unsigned int r = 0; r < 3 && r < axis.size(); ++r)
      axis[r] = grid.direction[r][c];
    io->SetDirection(c, axis);
  }
}
