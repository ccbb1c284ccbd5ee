#include "vornPeakImage.h"

#include "vornException.h"
#include "vornImageToItk.h"
#include "vornLog.h"

#include <itkImage.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
  /** A colour array for every point of the poly-data, all zero. */
  vtkSmartPointer<vtkUnsignedCharArray> NewColourArray(vtkPolyData *polyData)
  {
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(4);
    colours->SetName("FIBER_COLORS");
    colours->SetNumberOfTuples(polyData->GetNumberOfPoints());
    colours->FillValue(0);
    return colours;
  }

  /** x truncated toward zero, its lowest 8 bits (two's complement); 0 for NaN
   *  and infinities. */
  unsigned char LowByte(float x)
  {
    if (!std::isfinite(x))
      return 0;
    double low = std::fmod(std::trunc(static_cast<double>(x)), 256.0);
    if (low < 0)
      low += 256.0;
    return static_cast<unsigned char>(low);
  }
} // namespace

vorn::PeakImage::PeakImage() = default;

vorn::PeakImage::~PeakImage() = default;

vtkSmartPointer<vtkPolyData> vorn::PeakImage::GetPolyData() const
{
  return m_PolyData;
}

void vorn::PeakImage::ConstructPolydata()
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
            if (!centreKnown)
            {
              const ItkPeakImageType::IndexType index = {{x, y, z, 0}};
              itkImage->TransformIndexToPhysicalPoint(index, centre);
              centreKnown = true;
            }
            for (double sign : {-0.5, 0.5})
              for (unsigned int c = 0; c < 3; ++c)
                mine.push_back(centre[c] + sign * scale * v[c]);
          }
        }
  }

  std::size_t numSegments = 0;
  for (const auto &list : ends)
    numSegments += list.size() / 6;
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  points->SetNumberOfPoints(static_cast<vtkIdType>(2 * numSegments));
  lines->AllocateExact(static_cast<vtkIdType>(numSegments), static_cast<vtkIdType>(2 * numSegments));
  vtkIdType id = 0;
  for (const auto &list : ends)
    for (std::size_t i = 0; i < list.size(); i += 6, id += 2)
    {
      points->SetPoint(id, list[i], list[i + 1], list[i + 2]);
      points->SetPoint(id + 1, list[i + 3], list[i + 4], list[i + 5]);
      const vtkIdType cell[2] = {id, id + 1};
      lines->InsertNextCell(2, cell);
    }

  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  m_PolyData = polyData;
  VORN_INFO << "PeakImage finished constructing polydata";

  this->ColorByOrientation();
  this->Modified();
}

void vorn::PeakImage::ColorByOrientation()
{
  if (m_PolyData == nullptr)
    return;
  const vtkSmartPointer<vtkUnsignedCharArray> colours = NewColourArray(m_PolyData);
  vtkCellArray *lines = m_PolyData->GetLines();
  if (lines == nullptr || lines->GetNumberOfCells() == 0)
    return;

  const vtkIdType numPoints = m_PolyData->GetNumberOfPoints();
  auto cells = vtk::TakeSmartPointer(lines->NewIterator());
  for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell())
  {
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    cells->GetCurrentCell(count, ids);
    if (count != 2)
    {
      VORN_INFO << "Peak with point number!=2 detected!";
      continue;
    }
    if (ids[0] < 0 || ids[0] >= numPoints || ids[1] < 0 || ids[1] >= numPoints)
      continue;
    double a[3], b[3];
    m_PolyData->GetPoint(ids[0], a);
    m_PolyData->GetPoint(ids[1], b);
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0)
      for (double &c : d)
        c /= length;
    const unsigned char colour[4] = {static_cast<unsigned char>(std::abs(d[0]) * 255.0),
                                     static_cast<unsigned char>(std::abs(d[1]) * 255.0),
                                     static_cast<unsigned char>(std::abs(d[2]) * 255.0), 255};
    colours->SetTypedTuple(ids[0], colour);
    colours->SetTypedTuple(ids[1], colour);
  }
  m_PolyData->GetPointData()->AddArray(colours);
  this->Modified();
}

void vorn::PeakImage::SetCustomColor(float r, float g, float b)
{
  if (m_PolyData == nullptr)
    return;
  const vtkSmartPointer<vtkUnsignedCharArray> colours = NewColourArray(m_PolyData);
  const unsigned char colour[4] = {LowByte(r), LowByte(g), LowByte(b), 255};
  for (vtkIdType i = 0; i < colours->GetNumberOfTuples(); ++i)
    colours->SetTypedTuple(i, colour);
  m_PolyData->GetPointData()->AddArray(colours);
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
