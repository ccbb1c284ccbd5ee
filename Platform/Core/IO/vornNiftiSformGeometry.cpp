#include "vornNiftiSformGeometry.h"

#include "vornLog.h"
#include "vornNiftiHeader.h"

#include <algorithm>
#include <cmath>

bool vorn::NiftiSformGeometry::Place(const std::string &path, Grid &grid)
{
  const NiftiHeaderBytes read = ReadNiftiHeader(path);
  if (read.fields == nullptr)
    return false;
  const NiftiHeader header = read.Header();
  if (header.Code(read.fields->sformCode) <= 0)
    return false; // no sform: the qform (or ITK's fallback) is what every reader takes

  // srow_x, srow_y, srow_z map voxel indices to RAS; LPS negates the first two rows.
  Grid sform;
  for (unsigned int c = 0; c < 3; ++c)
  {
    double norm = 0;
    for (unsigned int r = 0; r < 3; ++r)
      norm += header.Value(read.fields->srow, 4 * r + c) * header.Value(read.fields->srow, 4 * r + c);
    sform.spacing[c] = std::sqrt(norm);
    if (!(sform.spacing[c] > 0) || !std::isfinite(sform.spacing[c]))
      return false; // a degenerate sform places nothing
    for (unsigned int r = 0; r < 3; ++r)
      sform.direction[r][c] = (r < 2 ? -1 : 1) * header.Value(read.fields->srow, 4 * r + c) / sform.spacing[c];
  }
  for (unsigned int r = 0; r < 3; ++r)
    sform.origin[r] = (r < 2 ? -1 : 1) * header.Value(read.fields->srow, 4 * r + 3);

  bool sheared = false;
  for (unsigned int a = 0; a < 3; ++a)
    for (unsigned int b = 0; b < 3; ++b)
    {
      double dot = 0;
      for (unsigned int r = 0; r < 3; ++r)
        dot += sform.direction[r][a] * sform.direction[r][b];
      sheared = sheared || std::abs(dot - (a == b ? 1.0 : 0.0)) > 1e-4;
    }

  double difference = 0;
  for (unsigned int r = 0; r < 3; ++r)
  {
    difference = std::max(difference, std::abs(sform.origin[r] - grid.origin[r]));
    difference = std::max(difference, std::abs(sform.spacing[r] - grid.spacing[r]));
    for (unsigned int c = 0; c < 3; ++c)
      difference = std::max(difference, std::abs(sform.direction[r][c] - grid.direction[r][c]));
  }
  if (!(difference >= 1e-4))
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
