/*
 * Turns the peak vectors of a 4-D float image into coloured line segments and lets go of those
 * lines when they are replaced or the image is destroyed. ConstructPolydata() builds at once and
 * marks the image modified. Lines() does a build the reader put off, on the first request, and the
 * two colouring calls go through it, so they work on a freshly read image as well. BuildLines()
 * does the work for both paths: it views the voxels through ITK, gathers end points in parallel,
 * has the VTK companion make the poly-data and colours it.
 */
#include "vornPeakImage.h"

#include "vornDiffusionModellingVtk.h"
#include "vornException.h"
#include "vornImageToItk.h"
#include "vornLog.h"

#include <itkImage.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
  /** x truncated toward zero, its lowest 8 bits (two's complement); 0 for NaN
   *  and infinities. */
  unsigned char LowByte(float x)
  {
    if (!std::isfinite(x))
      return 0;
    // A float outside the range of the target integer type has no defined cast, so the reduction
    // is done in double first: 300.7 becomes 300, then 44; -1.5 becomes -1, then 255.
    double low = std::fmod(std::trunc(static_cast<double>(x)), 256.0);
    if (low < 0)
      low += 256.0;
    return static_cast<unsigned char>(low);
  }
} // namespace

vorn::PeakImage::PeakImage() = default;

vorn::PeakImage::~PeakImage()
{
  // Lines exist only where the companion made them, so it is loaded.
  if (m_PolyData != nullptr)
    DiffusionModellingVtk::Get().release(m_PolyData);
}

vtkPolyData *vorn::PeakImage::Lines() const
{
  if (m_LinesOnFirstUse)
  {
    // Cleared before the attempt, so a failed build is logged once and not repeated at each later
    // call; a retry then takes ConstructPolydata().
    m_LinesOnFirstUse = false;
    try
    {
      // BuildLines() rather than ConstructPolydata(): asking for the lines must not mark the image
      // modified.
      const_cast<PeakImage *>(this)->BuildLines();
    }
    catch (const std::exception &e)
    {
      // The voxels were changed after the read into ones that make no lines.
      VORN_ERROR << "PeakImage: no lines for the peaks: " << e.what();
    }
  }
  return m_PolyData;
}

void vorn::PeakImage::ConstructPolydata()
{
  this->BuildLines();
  // Reached only when the build succeeded; it keeps the next Lines() from building the same lines
  // again.
  m_LinesOnFirstUse = false;
  this->Modified();
}

void vorn::PeakImage::BuildLines()
{
  VORN_INFO << "PeakImage constructing polydata";
  if (this->GetDimension(3) % 3 != 0)
    vornThrow() << "Fourth dimension needs to be a multiple of 3";

  auto toItk = ImageToItk<ItkPeakImageType>::New();
  toItk->SetInput(static_cast<const Image *>(this));
  toItk->Update();
  const ItkPeakImageType *itkImage = toItk->GetOutput();

  const auto size = itkImage->GetLargestPossibleRegion().GetSize();
  const long sizeX = static_cast<long>(size[0]), sizeY = static_cast<long>(size[1]), sizeZ = static_cast<long>(size[2]);
  const long numPeaks = static_cast<long>(size[3] / 3);
  const std::size_t volume = static_cast<std::size_t>(sizeX) * sizeY * sizeZ;
  const auto &spacing = itkImage->GetSpacing();
  const double scale = std::min({spacing[0], spacing[1], spacing[2]});
  const float *voxels = itkImage->GetBufferPointer();

  // Each thread gathers the end points of its segments; with the static
  // schedule thread t holds the t-th block of voxels, so joining the lists in
  // thread order gives the segments in voxel order whatever the thread count.
  const int numThreads = omp_get_max_threads();
  std::vector<std::vector<double>> ends(static_cast<std::size_t>(numThreads));
#pragma omp parallel num_threads(numThreads)
  {
    std::vector<double> &mine = ends[static_cast<std::size_t>(omp_get_thread_num())];
#pragma omp for collapse(3) schedule(static)
    for (long x = 0; x < sizeX; ++x)
      for (long y = 0; y < sizeY; ++y)
        for (long z = 0; z < sizeZ; ++z)
        {
          // In memory x runs fastest, and each component is a whole volume apart. With size 10 x
          // 20 x 5, voxel (1, 2, 3) is 1 + 10 * (2 + 20 * 3) = 621, and component 2 of peak 1 lies
          // at 621 + 1000 * 5 = 5621. The segments are gathered with z fastest instead, as the
          // loops nest.
          const std::size_t voxel = static_cast<std::size_t>(x + sizeX * (y + sizeY * z));
          itk::Point<double, 4> centre;
          bool centreKnown = false;
          for (long p = 0; p < numPeaks; ++p)
          {
            float v[3];
            for (long c = 0; c < 3; ++c)
              v[c] = voxels[voxel + volume * static_cast<std::size_t>(3 * p + c)];
            if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < 0.001f)
              continue;
            // The centre is worked out for the first drawn peak of a voxel and reused for its
            // others; voxels without peaks skip the transform.
            if (!centreKnown)
            {
              const ItkPeakImageType::IndexType index = {{x, y, z, 0}};
              itkImage->TransformIndexToPhysicalPoint(index, centre);
              centreKnown = true;
            }
            // Start point, then end point: six doubles per peak. With spacing (2, 2, 3) the scale
            // is 2, so v = (0, 0, 1) runs from 1 below the centre to 1 above it in z.
            for (double sign : {-0.5, 0.5})
              for (unsigned int c = 0; c < 3; ++c)
                mine.push_back(centre[c] + sign * scale * v[c]);
          }
        }
  }

  // The new lines are made before the old ones are released, so an exception up to here leaves the
  // earlier poly-data in place.
  vtkPolyData *lines = DiffusionModellingVtk::Get().peakLines(ends);
  if (m_PolyData != nullptr)
    DiffusionModellingVtk::Get().release(m_PolyData);
  m_PolyData = lines;
  VORN_INFO << "PeakImage finished constructing polydata";
  this->ColourLinesByOrientation();
}

bool vorn::PeakImage::ColourLinesByOrientation()
{
  // Uses the member, not Lines(), because BuildLines() calls this while it is itself running on
  // behalf of Lines().
  return m_PolyData != nullptr && DiffusionModellingVtk::Get().colourByOrientation(m_PolyData);
}

void vorn::PeakImage::ColorByOrientation()
{
  if (this->Lines() != nullptr && this->ColourLinesByOrientation())
    this->Modified();
}

void vorn::PeakImage::SetCustomColor(float r, float g, float b)
{
  if (this->Lines() == nullptr)
    return;
  const unsigned char colour[4] = {LowByte(r), LowByte(g), LowByte(b), 255};
  DiffusionModellingVtk::Get().setColour(m_PolyData, colour);
  this->Modified();
}

itk::SmartPointer<vorn::PeakImage::ItkPeakImageType> vorn::PeakImage::GetItkPeakImage() const
{
  auto toItk = ImageToItk<ItkPeakImageType>::New();
  toItk->SetInput(this);
  toItk->SetCopyMemFlag(true);
  toItk->Update();
  return toItk->GetOutput();
}
