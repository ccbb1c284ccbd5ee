#include "vornFiberBundleTckReader.h"

#include "vornFileExtension.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornLargeArray.h"
#include "vornLog.h"
#include "vornTckStreamReader.h"
#include "vornTractogramLocaleGuard.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace
{
  const char *const TCK_EXTENSION = ".tck";
} // namespace

vorn::FiberBundleTckReader::FiberBundleTckReader()
    : AbstractFileReader(FiberBundleMimeTypes::FIBERBUNDLE_TCK_MIMETYPE(), "tck Fiber Bundle Reader (MRtrix format)")
{
  m_ServiceRegistration = this->RegisterService();
}

vorn::FiberBundleTckReader::FiberBundleTckReader(const FiberBundleTckReader &other) : AbstractFileReader(other) {}

vorn::FiberBundleTckReader::~FiberBundleTckReader() = default;

vorn::FiberBundleTckReader *vorn::FiberBundleTckReader::Clone() const
{
  return new FiberBundleTckReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::FiberBundleTckReader::DoRead()
{
  TractogramLocaleGuard locale;
  std::vector<BaseData::Pointer> result;
  const std::string path = this->GetInputLocation();
  if (LowerCaseFileExtension(path) != TCK_EXTENSION)
  {
    VORN_INFO << "Fiber bundle read";
    return result;
  }
  TckStreamReader stream(path);

  // Coordinates go straight into a point array sized for every triple the
  // file can hold (shrunk at the end); points are numbered in file order, so
  // a track's point ids are the run between two offsets.
  auto pointArray = fibers::NewLargeArray<vtkFloatArray>(3, stream.PointCapacity());
  float *coordinates = pointArray->GetPointer(0);
  std::vector<vtkIdType> offsets(1, 0);
  vtkIdType decoded = 0;
  while (stream.ReadBlock(coordinates, decoded, offsets))
  {
  }
  stream.CheckEnd(decoded - offsets.back());

  // The points of an unclosed last track are not kept.
  const vtkIdType pointCount = offsets.back();
  pointArray->SetNumberOfTuples(pointCount);
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetData(pointArray);

  auto offsetArray = vtkSmartPointer<vtkIdTypeArray>::New();
  offsetArray->SetNumberOfValues(static_cast<vtkIdType>(offsets.size()));
  std::copy(offsets.begin(), offsets.end(), offsetArray->GetPointer(0));
  auto connectivity = fibers::NewLargeArray<vtkIdTypeArray>(1, pointCount);
  std::iota(connectivity->GetPointer(0), connectivity->GetPointer(0) + pointCount, vtkIdType(0));
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  lines->SetData(offsetArray, connectivity);

  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  // Nothing else holds the poly data: the bundle takes it over uncopied.
  result.push_back(FiberBundle::New(std::move(polyData)).GetPointer());
  VORN_INFO << "Fiber bundle read";
  return result;
}
