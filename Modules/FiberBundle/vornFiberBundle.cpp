/*
 * Keeps a tractogram as the line cells of a VTK poly data, with a weight per fiber, an RGBA colour
 * per point, fiber lengths with their statistics, and a TrackVis header. Poly data given to it
 * normally goes through CleanFibers, which numbers points by first use and drops unusable lines;
 * DeriveFromCleanFibers then fits count, colours, weights, lengths, geometry and header to the
 * result. GenerateFiberIds has to follow a change of the fibers, because extraction by id reads
 * its output and not the poly data itself. The colouring methods map a property to point colours
 * and mark the update times as modified.
 */
#include "vornFiberBundle.h"
#include "vornFiberBundleSummary.h"

#include "vornFiberPolyDataAccess.h"
#include "vornLargeArray.h"
#include "vornTrackVisSpace.h"

#include "vornGeometry3D.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornTractogramGeometry.h"

#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdFilter.h>
#include <vtkIdTypeArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <boost/timer/progress_display.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

// Name of the cell array that GenerateFiberIds fills with running cell numbers.
const char *vorn::FiberBundle::FIBER_ID_ARRAY = "Fiber_IDs";

using namespace vorn::fibers;

namespace
{
  /** The attribute arrays that hold a tuple for each of `count` elements;
   *  shorter ones would be read past their end when copied, so they stay
   *  behind (logged). */
  template <typename TAttributes>
  vtkSmartPointer<TAttributes> CopyableArrays(TAttributes *attributes, vtkIdType count, const char *what)
  {
    // With nothing too short, the given attributes are returned themselves and no new object is
    // made. More tuples than needed are fine: for 10 points, an array of 12 tuples is kept and one
    // of 9 is left out.
    bool complete = true;
    for (int a = 0; a < attributes->GetNumberOfArrays(); ++a)
      complete = complete && attributes->GetAbstractArray(a)->GetNumberOfTuples() >= count;
    if (complete)
      return attributes;
    auto copyable = vtkSmartPointer<TAttributes>::New();
    for (int a = 0; a < attributes->GetNumberOfArrays(); ++a)
    {
      vtkAbstractArray *array = attributes->GetAbstractArray(a);
      if (array->GetNumberOfTuples() >= count)
        copyable->AddArray(array);
      else
        VORN_WARN << "The " << what << " array \"" << (array->GetName() ? array->GetName() : "")
                  << "\" holds fewer tuples than the fibers have " << what << "s (" << array->GetNumberOfTuples()
                  << " vs " << count << "); it is not kept.";
    }
    return copyable;
  }

  /** Whether the poly data's fibers already are what CleanFibers makes of
   *  them: line cells only, none empty, point ids 0, 1, 2, ... in cell order
   *  covering the point set, and no point or cell arrays to carry along. */
  bool IsCleanSequence(vtkPolyData *input, vtkIdType numberOfPoints)
  {
    // Expects line cells to be present; the callers check for a null cell array first. As many ids
    // as points, together with ids equal to their position, means that no point is shared or
    // unused.
    vtkCellArray *lines = input->GetLines();
    if (input->GetNumberOfVerts() != 0 || input->GetNumberOfPolys() != 0 || input->GetNumberOfStrips() != 0 ||
        input->GetPointData()->GetNumberOfArrays() != 0 || input->GetCellData()->GetNumberOfArrays() != 0 ||
        lines->GetNumberOfConnectivityIds() != numberOfPoints)
      return false;
    // The loops below, and the whole-array copy in CleanFibers, read the 64-bit arrays, which do
    // not exist for 32-bit storage. Such input takes the slower path, cell by cell.
    if (!lines->IsStorage64Bit())
      return false;
    // There is one more offset than there are cells, so c + 1 is valid for the last cell. Lines of
    // 3 and 2 points have the offsets 0, 3, 5; two equal neighbours mean an empty line.
    const auto *offset = lines->GetOffsetsArray64()->GetPointer(0);
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c)
      if (offset[c + 1] == offset[c])
        return false;
    const auto *id = lines->GetConnectivityArray64()->GetPointer(0);
    for (vtkIdType k = 0; k < numberOfPoints; ++k)
      if (id[k] != k)
        return false;
    return true;
  }

  /** The fibers of a poly data as a new poly data: its line cells in order,
   *  points numbered by first use, one-point lines kept, empty lines dropped,
   *  point and cell arrays carried along. Cells of other kinds are no fibers.
   *  A line that names a point outside the point set is dropped (logged). */
  vtkSmartPointer<vtkPolyData> CleanFibers(vtkPolyData *input)
  {
    // Null input, or input without lines, gives an empty poly data that still has a point set and
    // a cell array, so later code finds both.
    auto output = vtkSmartPointer<vtkPolyData>::New();
    vtkPoints *inputPoints = input ? input->GetPoints() : nullptr;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // A new point set holds floats by default; taking over the type keeps double coordinates from
    // being narrowed.
    if (inputPoints)
      points->SetDataType(inputPoints->GetDataType());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    output->SetPoints(points);
    output->SetLines(lines);
    vtkCellArray *inputLines = input ? input->GetLines() : nullptr;
    if (!inputLines || inputLines->GetNumberOfCells() == 0)
      return output;

    const vtkIdType numberOfPoints = PointCount(input);
    const vtkIdType firstLineCell = input->GetNumberOfVerts();
    // A match means at least one line and none empty, hence at least one point, so inputPoints can
    // be used without a null check in this branch.
    if (IsCleanSequence(input, numberOfPoints))
    {
      // Already in the cleaned form: the copy is the same arrays, copied whole.
      if (auto *coordinates = vtkFloatArray::SafeDownCast(inputPoints->GetData()))
      {
        auto copy = NewLargeArray<vtkFloatArray>(3, numberOfPoints);
        std::copy_n(coordinates->GetPointer(0), 3 * numberOfPoints, copy->GetPointer(0));
        points->SetData(copy);
      }
      else
        points->DeepCopy(inputPoints);
      const vtkIdType cells = inputLines->GetNumberOfCells();
      auto offsets = NewLargeArray<vtkIdTypeArray>(1, cells + 1);
      std::copy_n(inputLines->GetOffsetsArray64()->GetPointer(0), cells + 1, offsets->GetPointer(0));
      auto connectivity = NewLargeArray<vtkIdTypeArray>(1, numberOfPoints);
      std::copy_n(inputLines->GetConnectivityArray64()->GetPointer(0), numberOfPoints, connectivity->GetPointer(0));
      lines->SetData(offsets, connectivity);
      return output;
    }
    auto pointData = CopyableArrays(input->GetPointData(), numberOfPoints, "point");
    auto cellData = CopyableArrays(input->GetCellData(), input->GetNumberOfCells(), "cell");
    output->GetPointData()->CopyAllocate(pointData, numberOfPoints);
    output->GetCellData()->CopyAllocate(cellData, inputLines->GetNumberOfCells());

    // Maps old point ids to new ones, with -1 for a point not used yet. Lines (4, 2) and (2, 7)
    // become (0, 1) and (1, 2): the shared point stays one point, and points that no line uses
    // disappear.
    std::vector<vtkIdType> newIds(numberOfPoints, -1);
    auto iterator = vtk::TakeSmartPointer(inputLines->NewIterator());
    vtkIdType lineIndex = 0;
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell(), ++lineIndex)
    {
      vtkIdType count = 0;
      const vtkIdType *ids = nullptr;
      iterator->GetCurrentCell(count, ids);
      if (count == 0)
        continue;
      // The ids are tested before anything is inserted, so a dropped line leaves neither a cell
      // nor points behind. They also index newIds below, where a bad id would reach outside the
      // vector.
      if (!IdsValid(count, ids, numberOfPoints))
      {
        VORN_WARN << "Line " << lineIndex << " refers to a point that the point set does not hold (" << numberOfPoints
                  << " points); it is not taken as a fiber.";
        continue;
      }
      const vtkIdType cell = lines->InsertNextCell(count);
      for (vtkIdType j = 0; j < count; ++j)
      {
        // Taken by reference, so that the number given below is remembered for the next line that
        // uses the point.
        vtkIdType &newId = newIds[ids[j]];
        if (newId < 0)
        {
          newId = points->InsertNextPoint(inputPoints->GetPoint(ids[j]));
          output->GetPointData()->CopyData(pointData, ids[j], newId);
        }
        lines->InsertCellPoint(newId);
      }
      output->GetCellData()->CopyData(cellData, firstLineCell + lineIndex, cell);
    }
    // The arrays were allocated for the full input; this gives back the room of points and cells
    // that were not kept.
    output->GetPointData()->Squeeze();
    output->GetCellData()->Squeeze();
    return output;
  }

  /** The bounding box of the float points of a poly data whose points all
   *  belong to its fibers, found on several threads: min and max do not
   *  depend on the order, so these are the numbers the poly data's own
   *  (single-threaded) bounds give. False, with nothing computed, for other
   *  coordinate types, no points, or a coordinate that is not a number. */
  bool ParallelPointBounds(vtkPolyData *polyData, double bounds[6])
  {
    vtkPoints *points = polyData->GetPoints();
    auto *floats = points ? vtkFloatArray::SafeDownCast(points->GetData()) : nullptr;
    if (!floats || floats->GetNumberOfComponents() != 3 || floats->GetNumberOfTuples() == 0)
      return false;
    const float *coordinates = floats->GetPointer(0);
    const vtkIdType count = floats->GetNumberOfTuples();
    float low[3], high[3];
    // An inverted infinite box: the first number compared replaces both ends on each axis.
    std::fill_n(low, 3, std::numeric_limits<float>::infinity());
    std::fill_n(high, 3, -std::numeric_limits<float>::infinity());
    bool notANumber = false;
#pragma omp parallel
    {
      float threadLow[3], threadHigh[3];
      std::copy_n(low, 3, threadLow);
      std::copy_n(high, 3, threadHigh);
      bool threadNotANumber = false;
#pragma omp for schedule(static) nowait
      for (vtkIdType i = 0; i < count; ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
          const float value = coordinates[3 * i + axis];
          // A comparison with a NaN is false, so min and max would pass over it without a trace.
          // The flag records it, and the caller then takes the poly data's own bounds instead.
          threadNotANumber = threadNotANumber || std::isnan(value);
          threadLow[axis] = std::min(threadLow[axis], value);
          threadHigh[axis] = std::max(threadHigh[axis], value);
        }
#pragma omp critical
      {
        notANumber = notANumber || threadNotANumber;
        for (int axis = 0; axis < 3; ++axis)
        {
          low[axis] = std::min(low[axis], threadLow[axis]);
          high[axis] = std::max(high[axis], threadHigh[axis]);
        }
      }
    }
    if (notANumber)
      return false;
    for (int axis = 0; axis < 3; ++axis)
    {
      bounds[2 * axis] = low[axis];
      bounds[2 * axis + 1] = high[axis];
    }
    return true;
  }

  using Tuple = std::array<unsigned char, 4>;

  /** The table colour of a value with the given alpha, as bytes. */
  Tuple TableColor(const vorn::LookupTable *table, double value, double alpha)
  {
    // The table gives components from 0 to 1, scaled here to bytes. Alpha is not scaled: callers
    // hand it over on the 0 to 255 scale already.
    double rgb[3];
    table->GetColor(value, rgb);
    return {ToColorByte(255.0 * rgb[0]), ToColorByte(255.0 * rgb[1]), ToColorByte(255.0 * rgb[2]), ToColorByte(alpha)};
  }

  vorn::LookupTable::Pointer MakeLookupTable(vorn::LookupTable::LookupTableType type)
  {
    auto table = vorn::LookupTable::New();
    table->SetType(type);
    return table;
  }

  /** Sets the table range unless the table is a label table (which keeps its
   *  own) or the range is empty of values (no fibers or samples). */
  void SetRangeUnlessLabels(vorn::LookupTable *table, double minimum, double maximum)
  {
    // Callers start their search with minimum above maximum, such as 1 and 0 or 999999 and
    // -999999. If no value was seen the pair is still inverted, and the table keeps the range it
    // has.
    if (table->GetActiveType() != vorn::LookupTable::MULTILABEL && minimum <= maximum)
      table->SetRange(minimum, maximum);
  }
} // namespace

vorn::FiberBundle::FiberBundle(vtkPolyData *fibers)
{
  // Replaced by a cleaned copy right below, so the caller's object stays as it was.
  this->InitializeFibers(fibers);
  // UpdateFiberGeometry colours the fibers by orientation: the bundle has no
  // colour array yet.
  this->UpdateFiberGeometry();
  this->GenerateFiberIds();
}

// Takes over the poly data without cleaning or copying it. It must therefore already have the form
// that IsCleanSequence tests and have no other holder; New checks both before choosing this
// constructor.
vorn::FiberBundle::FiberBundle(vtkSmartPointer<vtkPolyData> fibers, AdoptCleanFibers)
{
  this->InitializeFibers(fibers);
  this->DeriveFromCleanFibers();
  this->GenerateFiberIds();
}

vorn::FiberBundle::Pointer vorn::FiberBundle::New(vtkSmartPointer<vtkPolyData> &&fibers)
{
  // Moving the argument into a local passes on the caller's reference instead of adding one. A
  // count of 1 below then means that this function is the sole holder; a second smart pointer
  // elsewhere makes it 2 and leads to the copying constructor.
  vtkSmartPointer<vtkPolyData> given = std::move(fibers);
  // Only a poly data that no one else can reach may be taken over: changes
  // the bundle makes must not show through another holder's pointer. Field
  // data is not part of the cleaned form either.
  const bool adopt = given && given->GetReferenceCount() == 1 && given->GetFieldData()->GetNumberOfArrays() == 0 &&
                     given->GetLines() && given->GetLines()->GetNumberOfCells() > 0 &&
                     IsCleanSequence(given, PointCount(given));
  Pointer bundle = adopt ? new FiberBundle(std::move(given), AdoptCleanFibers{}) : new FiberBundle(given.Get());
  // An ITK object starts with a reference count of 1 and the smart pointer adds its own. Dropping
  // the first one leaves the pointer as sole owner; otherwise the bundle would never be freed.
  bundle->UnRegister();
  return bundle;
}

void vorn::FiberBundle::InitializeFibers(vtkPolyData *fibers)
{
  // Zeroing the header sets hdr_size to 0, which GetTrackVisHeader takes as the sign that it has
  // yet to be filled.
  std::memset(&m_TrackVisHeader, 0, sizeof(m_TrackVisHeader));
  m_FiberWeights = vtkSmartPointer<vtkFloatArray>::New();
  m_FiberWeights->SetName("FIBER_WEIGHTS");
  if (fibers)
  {
    m_FiberPolyData = fibers;
  }
  else
  {
    // Without input the bundle still gets a point set and a cell array, so it starts as a valid
    // bundle of no fibers.
    m_FiberPolyData = vtkSmartPointer<vtkPolyData>::New();
    m_FiberPolyData->SetPoints(vtkSmartPointer<vtkPoints>::New());
    m_FiberPolyData->SetLines(vtkSmartPointer<vtkCellArray>::New());
  }
}

vorn::FiberBundle::~FiberBundle() = default;

vtkSmartPointer<vtkPolyData> vorn::FiberBundle::GetFiberPolyData() const
{
  return m_FiberPolyData;
}

// Puts other fibers into the bundle. With updateGeometry false they are not cleaned, and lengths,
// weights and geometry stay those of the fibers before; only the count, the ids and the colours
// follow.
void vorn::FiberBundle::SetFiberPolyData(vtkSmartPointer<vtkPolyData> fibers, bool updateGeometry)
{
  if (!fibers)
  {
    m_FiberPolyData = vtkSmartPointer<vtkPolyData>::New();
  }
  else if (fibers != m_FiberPolyData)
  {
    if (!m_FiberPolyData)
      m_FiberPolyData = vtkSmartPointer<vtkPolyData>::New();
    // CopyStructure shares the given object's points and cells instead of copying them. They
    // become the bundle's own only when UpdateFiberGeometry below replaces them with a cleaned
    // copy.
    m_FiberPolyData->CopyStructure(fibers);
    // The arrays of the old points and fibers no longer describe these.
    m_FiberPolyData->GetPointData()->Initialize();
    m_FiberPolyData->GetCellData()->Initialize();
  }
  vtkCellArray *lines = m_FiberPolyData->GetLines();
  m_NumFibers = lines ? static_cast<unsigned int>(lines->GetNumberOfCells()) : 0;
  if (updateGeometry)
    this->UpdateFiberGeometry();
  this->GenerateFiberIds();
  // Needed even after a geometry update, which recolours only when the number of points changed:
  // new fibers with as many points as the old ones would otherwise keep the old colours.
  this->ColorFibersByOrientation();
}

// The cleaned fibers are a new object, so a pointer obtained earlier from GetFiberPolyData goes on
// showing the old one. The id data set is not renewed here; callers run GenerateFiberIds
// afterwards.
void vorn::FiberBundle::UpdateFiberGeometry()
{
  m_FiberPolyData = CleanFibers(m_FiberPolyData);
  this->DeriveFromCleanFibers();
}

// Brings all that depends on the fibers in line with m_FiberPolyData, which must already be clean.
// Colours and weights survive if their number still fits, as they may have been set on purpose;
// the rest is computed anew.
void vorn::FiberBundle::DeriveFromCleanFibers()
{
  m_FiberLengths.clear();
  m_MeanFiberLength = 0;
  m_MedianFiberLength = 0;
  m_LengthStDev = 0;
  m_NumFibers = static_cast<unsigned int>(FiberCount(m_FiberPolyData));

  if (!m_FiberColors || m_FiberColors->GetNumberOfTuples() != PointCount(m_FiberPolyData))
    this->ColorFibersByOrientation();

  // A different number of fibers leaves no way to tell which weight belongs to which fiber, so all
  // go back to 1.
  if (m_NumFibers != m_FiberWeights->GetNumberOfValues())
  {
    m_FiberWeights = vtkSmartPointer<vtkFloatArray>::New();
    m_FiberWeights->SetName("FIBER_WEIGHTS");
    m_FiberWeights->SetNumberOfValues(m_NumFibers);
    this->SetFiberWeights(1.0f);
  }

  // Without fibers there are no bounds and no statistics: the lengths are set to 0, the geometry
  // is made from no bounds, and the steps below are skipped.
  if (m_NumFibers == 0)
  {
    m_MinFiberLength = 0;
    m_MaxFiberLength = 0;
    this->SetGeometry(TractogramGeometry(nullptr));
    return;
  }

  double bounds[6];
  if (!ParallelPointBounds(m_FiberPolyData, bounds))
    m_FiberPolyData->GetBounds(bounds);

  // The lengths in parallel (each fiber's own sum in point order), the
  // statistics over them in fiber order. Cell point lists are read from
  // several threads only where the cell array hands out pointers into its
  // own storage.
  m_FiberLengths.resize(m_NumFibers);
  auto measure = [this](vtkIdType i) {
    // One buffer per thread, reused from fiber to fiber, which spares an allocation for each. Each
    // call writes just its own element of m_FiberLengths, so the threads need no lock.
    thread_local std::vector<Vec3> points;
    if (!CellPoints(m_FiberPolyData, i, points))
      points.clear();
    m_FiberLengths[i] = FiberLength(points);
  };
  const bool shareable = m_FiberPolyData->GetLines()->IsStorageShareable();
#pragma omp parallel for schedule(static) if (shareable)
  for (vtkIdType i = 0; i < static_cast<vtkIdType>(m_NumFibers); ++i)
    measure(i);
  const FiberLengthStatistics statistics = ComputeFiberLengthStatistics(m_FiberLengths);
  m_MinFiberLength = statistics.min;
  m_MaxFiberLength = statistics.max;
  m_MeanFiberLength = statistics.mean;
  m_MedianFiberLength = statistics.median;
  m_LengthStDev = statistics.stdev;

  // The geometry has to be set before the header is asked for, because a header still unfilled is
  // made from it. One that is already filled stays as it is.
  this->SetGeometry(TractogramGeometry(bounds));
  this->GetTrackVisHeader();
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

// The filter's output carries the same fibers plus a cell array with the numbers 0, 1, 2, ...
// GeneratePolyDataByIds reads its fibers from this output, so it would extract old fibers if this
// were not run again after a change.
void vorn::FiberBundle::GenerateFiberIds()
{
  if (!m_FiberPolyData)
    return;
  auto idFilter = vtkSmartPointer<vtkIdFilter>::New();
  idFilter->SetInputData(m_FiberPolyData);
  idFilter->CellIdsOn();
  idFilter->PointIdsOff();
  idFilter->SetCellIdsArrayName(FIBER_ID_ARRAY);
  // Stores the numbers as a plain named array and does not make them the active scalars.
  idFilter->FieldDataOn();
  idFilter->Update();
  m_FiberIdDataSet = idFilter->GetOutput();
}

// The fibers are passed as an lvalue, so the New that takes over its argument cannot be chosen.
// Colours and weights are copied by value into the new bundle, and the header is set last to
// replace the one the copy derived from its own bounds.
itk::SmartPointer<vorn::FiberBundle> vorn::FiberBundle::GetDeepCopy()
{
  Pointer copy = FiberBundle::New(m_FiberPolyData);
  copy->SetFiberColors(m_FiberColors);
  copy->SetFiberWeights(m_FiberWeights);
  copy->SetTrackVisHeader(this->GetTrackVisHeader());
  return copy;
}

// Builds a poly data of the listed fibers in list order; an id listed twice gives the fiber twice.
// If a weights array is passed, it is emptied and filled with one weight per fiber written.
vtkSmartPointer<vtkPolyData> vorn::FiberBundle::GeneratePolyDataByIds(std::vector<unsigned int> fiberIds,
                                                                      vtkSmartPointer<vtkFloatArray> weights)
{
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  if (weights)
  {
    // Sized to the fibers actually written, so a list that stops early still
    // leaves one weight per fiber of the result.
    weights->SetNumberOfComponents(1);
    weights->SetNumberOfTuples(0);
    weights->Allocate(static_cast<vtkIdType>(fiberIds.size()));
  }
  auto *idPolyData = vtkPolyData::SafeDownCast(m_FiberIdDataSet);
  std::vector<Vec3> fiberPoints;
  for (const unsigned int id : fiberIds)
  {
    // The first unusable id ends the extraction, and what was collected so far is returned. With
    // 10 fibers, the list 0, 99, 1 gives fiber 0 alone.
    if (id >= this->GetNumFibers() || !idPolyData || !CellPoints(idPolyData, id, fiberPoints))
    {
      VORN_INFO << "FiberID can not be negative or >NumFibers!!! check id Extraction!" << id;
      break;
    }
    const vtkIdType count = static_cast<vtkIdType>(fiberPoints.size());
    lines->InsertNextCell(count);
    // Each point is inserted anew, so points shared between fibers are doubled and the result is
    // numbered 0, 1, 2, ... along its fibers.
    for (const Vec3 &p : fiberPoints)
      lines->InsertCellPoint(points->InsertNextPoint(p.data()));
    if (weights)
      weights->InsertNextValue(this->GetFiberWeight(id));
  }
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  return polyData;
}

// Counts the point references of the lines, not the point set: a point shared by two fibers counts
// twice.
int vorn::FiberBundle::GetNumberOfPoints() const
{
  vtkCellArray *lines = m_FiberPolyData->GetLines();
  return lines ? static_cast<int>(lines->GetNumberOfConnectivityIds()) : 0;
}

// A fiber without a weight gives 0 and a log entry, not an error. A caller that sums weights thus
// gets no contribution from it.
float vorn::FiberBundle::GetFiberWeight(unsigned int fiber) const
{
  if (fiber >= m_FiberWeights->GetNumberOfValues())
  {
    VORN_INFO << "Fiber " << fiber << " has no weight: the bundle holds " << m_FiberWeights->GetNumberOfValues()
              << " weights.";
    return 0;
  }
  return m_FiberWeights->GetValue(fiber);
}

void vorn::FiberBundle::SetFiberWeight(unsigned int fiber, float weight)
{
  if (fiber >= m_FiberWeights->GetNumberOfValues())
  {
    VORN_INFO << "Cannot set the weight of fiber " << fiber << ": the bundle holds "
              << m_FiberWeights->GetNumberOfValues() << " weights.";
    return;
  }
  m_FiberWeights->SetValue(fiber, weight);
}

// Overwrites the weights that exist and does not change their number; DeriveFromCleanFibers sizes
// the array first for that reason.
void vorn::FiberBundle::SetFiberWeights(float weight)
{
  for (vtkIdType i = 0; i < m_FiberWeights->GetNumberOfValues(); ++i)
    m_FiberWeights->SetValue(i, weight);
}

void vorn::FiberBundle::SetFiberWeights(vtkSmartPointer<vtkFloatArray> weights)
{
  if (!weights)
  {
    VORN_INFO << "No weights array given.";
    return;
  }
  if (m_NumFibers != weights->GetNumberOfValues())
  {
    VORN_INFO << "Weights array not equal to number of fibers! " << weights->GetNumberOfValues() << " vs "
              << m_NumFibers;
    return;
  }
  // When the array is the bundle's own, the values are already in place.
  if (weights != m_FiberWeights)
  {
    // The values are copied into the bundle's own array, so later changes to the caller's array do
    // not reach the bundle.
    m_FiberWeights->SetNumberOfValues(m_NumFibers);
    for (unsigned int i = 0; i < m_NumFibers; ++i)
      m_FiberWeights->SetValue(i, weights->GetValue(i));
  }
  m_FiberWeights->SetName("FIBER_WEIGHTS");
  m_FiberWeights->Modified();
}

// Makes a new array instead of clearing the old one, so whoever still holds the old array keeps
// its colours. Reset sets the number of tuples to 0 but keeps the memory, which the insertions
// that follow then fill.
void vorn::FiberBundle::ReplaceColorArray(vtkIdType numberOfPoints)
{
  // Room for a colour per point, holding none yet.
  m_FiberColors = NewLargeArray<vtkUnsignedCharArray>(4, numberOfPoints);
  m_FiberColors->Reset();
  m_FiberColors->SetName("FIBER_COLORS");
}

void vorn::FiberBundle::MarkColorsChanged()
{
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

void vorn::FiberBundle::SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray> colors)
{
  const vtkIdType numberOfPoints = PointCount(m_FiberPolyData);
  if (!colors)
  {
    VORN_INFO << "No color array given.";
    return;
  }
  // Only too few tuples are refused. Surplus ones are ignored, because the loop below ends at the
  // number of points.
  if (colors->GetNumberOfTuples() < numberOfPoints)
  {
    VORN_INFO << "Color array has fewer tuples than the bundle has points! " << colors->GetNumberOfTuples() << " vs "
              << numberOfPoints;
    return;
  }
  if (!m_FiberColors)
    this->ReplaceColorArray(numberOfPoints);
  // Guards the four-byte tuple: components beyond the fourth are not read.
  const int components = std::min(colors->GetNumberOfComponents(), 4);
  for (vtkIdType k = 0; k < numberOfPoints; ++k)
  {
    unsigned char tuple[4] = {0, 0, 0, 0};
    for (int c = 0; c < components; ++c)
      tuple[c] = colors->GetTypedComponent(k, c);
    m_FiberColors->InsertTypedTuple(k, tuple);
  }
  this->MarkColorsChanged();
}

// The arguments are on the 0 to 255 scale, alpha included; nothing is multiplied by 255 here, in
// contrast to ColorSinglePoint.
void vorn::FiberBundle::SetFiberColors(float r, float g, float b, float alpha)
{
  const vtkIdType numberOfPoints = PointCount(m_FiberPolyData);
  this->ReplaceColorArray(numberOfPoints);
  const unsigned char tuple[4] = {ToColorByte(r), ToColorByte(g), ToColorByte(b), ToColorByte(alpha)};
  for (vtkIdType k = 0; k < numberOfPoints; ++k)
    m_FiberColors->InsertTypedTuple(k, tuple);
  this->MarkColorsChanged();
}

// Colours each point by the direction of its fiber there, with x, y and z as red, green and blue.
// The absolute value makes the colour independent of the sense in which the fiber runs.
void vorn::FiberBundle::ColorFibersByOrientation()
{
  const vtkIdType numberOfPoints = PointCount(m_FiberPolyData);
  this->ReplaceColorArray(numberOfPoints);
  vtkCellArray *lines = m_FiberPolyData ? m_FiberPolyData->GetLines() : nullptr;
  if (!lines || lines->GetNumberOfCells() == 0)
    return;

  const PointReader points(m_FiberPolyData);

  // The colours of one fiber's points, each handed to emit(point id, RGBA).
  auto colorFiber = [&](vtkIdType n, const vtkIdType *q, auto &&emit) {
    if (n == 1)
    {
      // No direction: the colour of a zero direction vector.
      const unsigned char tuple[4] = {0, 0, 0, 255};
      emit(q[0], tuple);
      return;
    }
    for (vtkIdType j = 0; j < n; ++j)
    {
      // Inner points use the line between their two neighbours, end points their one segment. For
      // (0,0,0), (1,0,0), (1,1,0) the middle point has the direction (1,1,0) of length sqrt(2), so
      // red and green are about 180 and blue is 0. The last pair is taken backwards, which the
      // absolute value cancels.
      double a[3], b[3];
      if (j == 0)
      {
        points.Get(q[0], a);
        points.Get(q[1], b);
      }
      else if (j < n - 1)
      {
        points.Get(q[j - 1], a);
        points.Get(q[j + 1], b);
      }
      else
      {
        points.Get(q[n - 1], a);
        points.Get(q[n - 2], b);
      }
      const Vec3 d = Normalized(Difference(a, b));
      const unsigned char tuple[4] = {ToColorByte(255.0 * std::abs(d[0])),
                                      ToColorByte(255.0 * std::abs(d[1])),
                                      ToColorByte(255.0 * std::abs(d[2])),
                                      255};
      emit(q[j], tuple);
    }
  };

  if (IsCleanSequence(m_FiberPolyData, numberOfPoints))
  {
    // Every point belongs to exactly one fiber: the fibers fill disjoint
    // tuples of the array, in parallel.
    m_FiberColors->SetNumberOfTuples(numberOfPoints);
    unsigned char *colors = m_FiberColors->GetPointer(0);
    const vtkIdType cells = lines->GetNumberOfCells();
#pragma omp parallel for schedule(static)
    for (vtkIdType cell = 0; cell < cells; ++cell)
    {
      vtkIdType n = 0;
      const vtkIdType *q = nullptr;
      FiberIds(m_FiberPolyData, cell, n, q);
      colorFiber(n, q, [colors](vtkIdType id, const unsigned char *tuple) { std::memcpy(colors + 4 * id, tuple, 4); });
    }
  }
  else
  {
    // Here fibers may share points and an insertion may enlarge the array, so this path runs on
    // one thread. A shared point keeps the colour of the last fiber that holds it.
    auto iterator = vtk::TakeSmartPointer(lines->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell())
    {
      vtkIdType n = 0;
      const vtkIdType *q = nullptr;
      iterator->GetCurrentCell(n, q);
      if (IdsValid(n, q, numberOfPoints))
        colorFiber(n, q, [this](vtkIdType id, const unsigned char *tuple) { m_FiberColors->InsertTypedTuple(id, tuple); });
    }
  }
  this->MarkColorsChanged();
}

// Measures at each point how far the segment directions nearby stray from their mean, and colours
// by 1 - deviation / 180, so a straight course gives 1 and stronger bending less. It takes two
// passes, since the table's range is known only after all points are measured.
void vorn::FiberBundle::ColorFibersByCurvature(bool opacity, bool weightFibers, LookupTable::LookupTableType type)
{
  const vtkIdType numberOfPoints = PointCount(m_FiberPolyData);
  this->ReplaceColorArray(numberOfPoints);
  VORN_INFO << "Coloring fibers by curvature";
  boost::timer::progress_display progress(m_NumFibers);

  constexpr double window = 2.5; // mm of path on either side of a point
  const vtkIdType cells = FiberCount(m_FiberPolyData);
  std::vector<double> curvatures;
  double minimum = 1;
  double maximum = 0;
  std::vector<Vec3> p;
  std::vector<Vec3> directions;
  for (vtkIdType i = 0; i < cells; ++i)
  {
    if (!CellPoints(m_FiberPolyData, i, p))
      p.clear();
    const vtkIdType n = static_cast<vtkIdType>(p.size());
    double deviationSum = 0;
    for (vtkIdType j = 0; j < n; ++j)
    {
      directions.clear();
      double distance = 0;
      for (vtkIdType k = j; k > 1;)
      {
        const Vec3 v = Difference(p[k].data(), p[k - 1].data());
        directions.push_back(Normalized(v));
        distance += Norm(v);
        --k;
        if (distance >= window)
          break;
      }
      distance = 0;
      // Segments are taken whole until the path reaches the window: with steps of 1 mm that is
      // three, as 2 mm is still short of 2.5. The fiber's end stops the walk earlier.
      for (vtkIdType k = j; k < n - 1;)
      {
        const Vec3 v = Difference(p[k + 1].data(), p[k].data());
        directions.push_back(Normalized(v));
        distance += Norm(v);
        ++k;
        if (distance >= window)
          break;
      }
      double deviation = 0;
      if (!directions.empty())
      {
        Vec3 mean = {0, 0, 0};
        for (const Vec3 &v : directions)
          for (int c = 0; c < 3; ++c)
            mean[c] += v[c];
        mean = Normalized(mean);
        for (const Vec3 &v : directions)
        {
          // Rounding can push the product of two unit vectors slightly beyond 1, where acos gives
          // NaN; the clamp prevents that.
          const double dot = std::clamp(mean[0] * v[0] + mean[1] * v[1] + mean[2] * v[2], -1.0, 1.0);
          deviation += std::acos(dot) * 180.0 / 3.141592653589793;
        }
        deviation /= directions.size();
      }
      deviationSum += deviation;
      // For a right-angle bend seen through one segment on either side, the mean lies at 45
      // degrees to both, the deviation is 45, and the value is 1 - 45 / 180 = 0.75.
      const double curvature = 1.0 - deviation / 180.0;
      curvatures.push_back(curvature);
      minimum = std::min(minimum, curvature);
      maximum = std::max(maximum, curvature);
    }
    // The weight is the fiber's mean deviation in degrees, not the value used for the colour, so a
    // higher weight means a stronger bend. The check on n avoids a division by zero.
    if (weightFibers && n > 0)
      this->SetFiberWeight(static_cast<unsigned int>(i), static_cast<float>(deviationSum / n));
    ++progress;
  }

  auto table = MakeLookupTable(type);
  SetRangeUnlessLabels(table, minimum, maximum);
  std::size_t position = 0;
  for (vtkIdType i = 0; i < cells; ++i)
  {
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    FiberIds(m_FiberPolyData, i, count, ids);
    if (!IdsValid(count, ids, numberOfPoints))
      continue;
    for (vtkIdType j = 0; j < count; ++j)
    {
      // The values lie in one list without fiber numbers, so both passes must go over the same
      // fibers. The first stores nothing for a fiber whose points cannot be read, and the second
      // skips a fiber with invalid ids without advancing position.
      const double curvature = curvatures[position++];
      const Tuple tuple = TableColor(table, curvature, opacity ? 255.0 * curvature / maximum : 255.0);
      m_FiberColors->InsertTypedTuple(ids[j], tuple.data());
    }
  }
  this->MarkColorsChanged();
}

void vorn::FiberBundle::ColorFibersByFiberWeights(bool opacity, LookupTable::LookupTableType type)
{
  this->ReplaceColorArray(PointCount(m_FiberPolyData));
  float minimum = 999999;
  float maximum = -999999;
  for (vtkIdType i = 0; i < m_FiberWeights->GetNumberOfValues(); ++i)
  {
    minimum = std::min(minimum, m_FiberWeights->GetValue(i));
    maximum = std::max(maximum, m_FiberWeights->GetValue(i));
  }
  // Equal weights would give a range of no width. With 0 to 1 instead, a bundle whose weights are
  // all 1 gets the colour at the table's upper end.
  if (m_NumFibers > 0 && std::abs(maximum - minimum) < 0.00001f)
  {
    minimum = 0;
    maximum = 1;
  }
  auto table = MakeLookupTable(type);
  SetRangeUnlessLabels(table, minimum, maximum);

  // Points are numbered fiber by fiber, so a running number addresses them.
  vtkIdType running = 0;
  const vtkIdType cells = FiberCount(m_FiberPolyData);
  for (vtkIdType i = 0; i < cells; ++i)
  {
    const float weight = i < m_FiberWeights->GetNumberOfValues() ? m_FiberWeights->GetValue(i) : 1.0f;
    const Tuple tuple = TableColor(table, weight, opacity ? 255.0f * weight / maximum : 255.0f);
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    FiberIds(m_FiberPolyData, i, count, ids);
    for (vtkIdType j = 0; j < count; ++j)
      m_FiberColors->InsertTypedTuple(running++, tuple.data());
  }
  this->MarkColorsChanged();
}

void vorn::FiberBundle::ColorFibersByLength(bool opacity, bool weightFibers, LookupTable::LookupTableType type)
{
  // Without any length there is nothing to scale by, and the opacity below divides by the maximum.
  // Returning before ReplaceColorArray leaves the present colours in place.
  if (m_MaxFiberLength <= 0)
    return;
  const vtkIdType cells = FiberCount(m_FiberPolyData);
  if (static_cast<vtkIdType>(m_FiberLengths.size()) != cells)
  {
    // The points changed without a geometry update: the lengths are stale.
    VORN_INFO << "Fiber lengths not up to date: " << m_FiberLengths.size() << " lengths vs " << cells
              << " fibers. Colors unchanged.";
    return;
  }
  const vtkIdType numberOfPoints = PointCount(m_FiberPolyData);
  this->ReplaceColorArray(this->GetNumberOfPoints());
  vtkCellArray *lines = m_FiberPolyData->GetLines();
  if (!lines || lines->GetNumberOfCells() == 0)
    return;

  auto table = MakeLookupTable(type);
  SetRangeUnlessLabels(table, m_MinFiberLength, m_MaxFiberLength);
  for (vtkIdType i = 0; i < cells; ++i)
  {
    const float length = m_FiberLengths[i];
    // With opacity on, the longest fiber is opaque and the others fade in proportion: 50 mm of at
    // most 100 mm gives an alpha of 127.5 before it is made a byte.
    const Tuple tuple = TableColor(table, length, opacity ? 255.0f * (length / m_MaxFiberLength) : 255.0f);
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    FiberIds(m_FiberPolyData, i, count, ids);
    for (vtkIdType j = 0; j < count; ++j)
      if (ids[j] >= 0 && ids[j] < numberOfPoints)
        m_FiberColors->InsertTypedTuple(ids[j], tuple.data());
    if (weightFibers)
      this->SetFiberWeight(static_cast<unsigned int>(i), length);
  }
  this->MarkColorsChanged();
}

void vorn::FiberBundle::ColorFibersByScalarMap(itk::SmartPointer<Image> image,
                                               bool opacity,
                                               bool weightFibers,
                                               LookupTable::LookupTableType type,
                                               double cap,
                                               bool interpolate)
{
  if (!image)
  {
    VORN_INFO << "No scalar image given. Colors unchanged.";
    return;
  }
  using C = PixelType::ItkIOComponentType;
  const C component = image->GetPixelType().GetComponentType();
  // Integer images are sampled as int and the rest as float. A float holds whole numbers exactly
  // only up to 2^24, so large label values could merge if they were converted to it.
  const bool integral = component == C::UCHAR || component == C::CHAR || component == C::LONG ||
                        component == C::ULONG || component == C::SHORT || component == C::USHORT ||
                        component == C::UINT || component == C::INT;
  try
  {
    if (integral)
    {
      itk::Image<int, 3>::Pointer itkImage;
      CastToItkImage(image.GetPointer(), itkImage);
      this->ColorFibersByScalarMap<int>(itkImage, opacity, weightFibers, type, cap, interpolate);
    }
    else
    {
      itk::Image<float, 3>::Pointer itkImage;
      CastToItkImage(image.GetPointer(), itkImage);
      this->ColorFibersByScalarMap<float>(itkImage, opacity, weightFibers, type, cap, interpolate);
    }
  }
  catch (const itk::ExceptionObject &e)
  {
    // Only the conversion throws, before any colour is touched.
    VORN_INFO << "Cannot color by this image: " << e.GetDescription() << " Colors unchanged.";
    return;
  }
  this->MarkColorsChanged();
}

// Samples the image twice: first fiber by fiber for the value range and the mean per fiber, then
// point by point for the colours. The table needs the complete range before it can colour the
// first point.
template <typename TPixel>
void vorn::FiberBundle::ColorFibersByScalarMap(itk::SmartPointer<itk::Image<TPixel, 3>> image,
                                               bool opacity,
                                               bool weightFibers,
                                               LookupTable::LookupTableType type,
                                               double cap,
                                               bool interpolate)
{
  if (!image)
  {
    VORN_INFO << "No scalar image given. Colors unchanged.";
    return;
  }
  using ImageType = itk::Image<TPixel, 3>;
  const vtkIdType numberOfPoints = PointCount(m_FiberPolyData);
  this->ReplaceColorArray(numberOfPoints);
  if (type == LookupTable::MULTILABEL)
    interpolate = false; // labels do not blend

  auto interpolator = itk::LinearInterpolateImageFunction<ImageType, float>::New();
  interpolator->SetInputImage(image);
  const auto region = image->GetBufferedRegion();
  auto sample = [&](const double *p) -> TPixel {
    itk::Point<float, 3> point;
    for (int c = 0; c < 3; ++c)
      point[c] = static_cast<float>(p[c]);
    itk::ContinuousIndex<float, 3> index;
    image->TransformPhysicalPointToContinuousIndex(point, index);
    // Points outside the image count as 0. They enter the range and the fiber's mean like other
    // samples, so a fiber that leaves the image gets a lower mean if the values are positive.
    if (!interpolator->IsInsideBuffer(index))
      return TPixel(0);
    if (interpolate)
      return static_cast<TPixel>(interpolator->EvaluateAtContinuousIndex(index));
    typename ImageType::IndexType nearest;
    for (int c = 0; c < 3; ++c)
    {
      // Halves round up; the buffer test keeps the result inside, the clamp makes sure.
      const auto low = region.GetIndex(c);
      const auto high = low + static_cast<itk::IndexValueType>(region.GetSize(c)) - 1;
      // An index of 2.4 goes to voxel 2 and 2.5 to voxel 3. The limits come from the buffered
      // region, which need not start at 0.
      nearest[c] = std::clamp(static_cast<itk::IndexValueType>(std::floor(index[c] + 0.5)), low, high);
    }
    return image->GetPixel(nearest);
  };

  double minimum = 999999;
  double maximum = -999999;
  std::vector<Vec3> points;
  for (unsigned int i = 0; i < m_NumFibers; ++i)
  {
    if (!CellPoints(m_FiberPolyData, i, points))
      continue;
    double sum = 0;
    for (const Vec3 &p : points)
    {
      const TPixel value = sample(p.data());
      minimum = std::min(minimum, double(value));
      maximum = std::max(maximum, double(value));
      sum += value;
    }
    if (weightFibers && !points.empty())
      this->SetFiberWeight(i, static_cast<float>(sum / points.size()));
  }

  auto table = MakeLookupTable(type);
  // The cap scales the upper end of the range: with a maximum of 80 and a cap of 0.5, the colours
  // reach the table's end at 40. A cap of 0 or less leaves the table its own range.
  if (cap > 0)
    SetRangeUnlessLabels(table, minimum, cap * maximum);
  for (vtkIdType k = 0; k < numberOfPoints; ++k)
  {
    const double value = sample(m_FiberPolyData->GetPoint(k));
    // With opacity on, the sampled value itself serves as the opacity, 1 being opaque; it is not
    // divided by the maximum as in the colouring by length.
    const Tuple tuple = TableColor(table, value, opacity ? 255.0 * value : 255.0);
    m_FiberColors->InsertTypedTuple(k, tuple.data());
  }
  this->MarkColorsChanged();
}

// The template's body is in this source file, so other translation units can link only the pixel
// types instantiated here. A further pixel type needs a line of its own.
template void vorn::FiberBundle::ColorFibersByScalarMap<int>(
  itk::SmartPointer<itk::Image<int, 3>>, bool, bool, LookupTable::LookupTableType, double, bool);
template void vorn::FiberBundle::ColorFibersByScalarMap<float>(
  itk::SmartPointer<itk::Image<float, 3>>, bool, bool, LookupTable::LookupTableType, double, bool);

void vorn::FiberBundle::SetSingleFiberColor(float red, float blue, float green, unsigned int fiber, float alpha)
{
  this->ReplaceColorArray(PointCount(m_FiberPolyData));
  const unsigned char chosen[4] = {ToColorByte(red), ToColorByte(green), ToColorByte(blue), ToColorByte(alpha)};
  // Fibers other than the chosen one turn white with the same alpha, so colours set earlier are
  // lost. A number that matches no fiber leaves the whole bundle white.
  const unsigned char others[4] = {255, 255, 255, ToColorByte(alpha)};
  vtkIdType running = 0;
  const vtkIdType cells = FiberCount(m_FiberPolyData);
  for (vtkIdType i = 0; i < cells; ++i)
  {
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    FiberIds(m_FiberPolyData, i, count, ids);
    for (vtkIdType j = 0; j < count; ++j)
      m_FiberColors->InsertTypedTuple(running++, i == fiber ? chosen : others);
  }
  this->MarkColorsChanged();
}

// Changes one colour in the existing array and leaves the others alone. Components are given from
// 0 to 1, and the alpha becomes 255 whatever it was. A point that several fibers share changes for
// all of them.
void vorn::FiberBundle::ColorSinglePoint(int fiber, int point, double *rgb)
{
  if (!rgb || fiber < 0 || fiber >= FiberCount(m_FiberPolyData))
  {
    VORN_INFO << "Cannot color point " << point << " of fiber " << fiber << ": no such fiber.";
    return;
  }
  vtkIdType count = 0;
  const vtkIdType *ids = nullptr;
  FiberIds(m_FiberPolyData, fiber, count, ids);
  if (point < 0 || point >= count || ids[point] >= PointCount(m_FiberPolyData))
  {
    VORN_INFO << "Cannot color point " << point << " of fiber " << fiber << ": the fiber has " << count << " points.";
    return;
  }
  if (ids[point] < 0)
    return;
  const unsigned char tuple[4] = {
    ToColorByte(255.0 * rgb[0]), ToColorByte(255.0 * rgb[1]), ToColorByte(255.0 * rgb[2]), 255};
  m_FiberColors->InsertTypedTuple(ids[point], tuple);
  this->MarkColorsChanged();
}

// Replaces the alpha of each colour and keeps red, green and blue. It takes one value per colour
// tuple, that is per point and not per fiber, with 1 as opaque.
void vorn::FiberBundle::SetFiberOpacity(vtkDoubleArray *opacities)
{
  const vtkIdType tuples = m_FiberColors->GetNumberOfTuples();
  if (!opacities || opacities->GetNumberOfValues() < tuples)
  {
    VORN_INFO << "Opacity array holds fewer values than the bundle has colors! "
              << (opacities ? opacities->GetNumberOfValues() : 0) << " vs " << tuples;
    return;
  }
  for (vtkIdType k = 0; k < tuples; ++k)
    m_FiberColors->SetTypedComponent(k, 3, ToColorByte(255.0 * opacities->GetValue(k)));
  // Setting components one by one does not change the array's own modification time, so it is
  // marked explicitly for those that watch the array.
  m_FiberColors->Modified();
  this->MarkColorsChanged();
}

void vorn::FiberBundle::ResetFiberOpacity()
{
  for (vtkIdType k = 0; k < m_FiberColors->GetNumberOfTuples(); ++k)
    m_FiberColors->SetTypedComponent(k, 3, 255);
  m_FiberColors->Modified();
  this->MarkColorsChanged();
}

void vorn::FiberBundle::SetTrackVisHeader(const TrackVis_header &header)
{
  m_TrackVisHeader = header;
}

// A null geometry leaves the header as it is; GetTrackVisHeader relies on this when its cast gives
// null.
void vorn::FiberBundle::SetTrackVisHeader(BaseGeometry *geometry)
{
  if (geometry)
    TrackVisSpace::FillFromGeometry(*geometry, m_TrackVisHeader);
}

// Fills the header on first use and returns a copy, so changes to the result do not reach the
// bundle. If the geometry is missing or of another type, the header stays zeroed and the next call
// tries again.
vorn::FiberBundle::TrackVis_header vorn::FiberBundle::GetTrackVisHeader()
{
  if (m_TrackVisHeader.hdr_size == 0)
  {
    BaseGeometry *geometry = this->GetTimeGeometry() ? this->GetGeometry(0) : nullptr;
    this->SetTrackVisHeader(dynamic_cast<Geometry3D *>(geometry));
  }
  return m_TrackVisHeader;
}

// Compares fiber by fiber and point by point in stored order, so the same fibers in another order,
// or one running the other way, count as different. eps applies to each coordinate and not to the
// distance. Weights, colours and headers are not compared.
bool vorn::FiberBundle::Equals(FiberBundle *other, double eps)
{
  if (!other)
  {
    VORN_INFO << "Reference bundle is nullptr!";
    return false;
  }
  if (m_NumFibers != other->GetNumFibers())
  {
    VORN_INFO << "Unequal number of fibers!";
    VORN_INFO << m_NumFibers << " vs. " << other->GetNumFibers();
    return false;
  }
  vtkPolyData *mine = m_FiberPolyData;
  vtkSmartPointer<vtkPolyData> theirs = other->GetFiberPolyData();
  // The stored count can differ from the number of cells if the poly data was changed from
  // outside; the loop below must not ask for cells that are not there.
  if (FiberCount(mine) < m_NumFibers || FiberCount(theirs) < m_NumFibers)
  {
    VORN_INFO << "Fiber poly data not up to date: fewer cells than fibers.";
    return false;
  }
  std::vector<Vec3> p1, p2;
  for (unsigned int i = 0; i < m_NumFibers; ++i)
  {
    const bool valid1 = CellPoints(mine, i, p1);
    const bool valid2 = CellPoints(theirs, i, p2);
    if (!valid1 || !valid2)
    {
      VORN_INFO << "Fiber " << i << " refers to a point that its point set does not hold!";
      return false;
    }
    if (p1.size() != p2.size())
    {
      VORN_INFO << "Unequal number of points in fiber " << i << "!";
      VORN_INFO << p2.size() << " vs. " << p1.size();
      return false;
    }
    for (std::size_t j = 0; j < p1.size(); ++j)
    {
      const Vec3 &a = p1[j];
      const Vec3 &b = p2[j];
      if (std::abs(a[0] - b[0]) > eps || std::abs(a[1] - b[1]) > eps || std::abs(a[2] - b[2]) > eps)
      {
        VORN_INFO << "Unequal points in fiber " << i << " at position " << j << "!";
        VORN_INFO << "p1: " << a[0] << ", " << a[1] << ", " << a[2];
        VORN_INFO << "p2: " << b[0] << ", " << b[1] << ", " << b[2];
        return false;
      }
    }
  }
  return true;
}

void vorn::FiberBundle::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  // The values are matched to the fields by position, so their order here must follow that of the
  // struct.
  const FiberLengthStatistics lengths{this->GetMinFiberLength(), this->GetMaxFiberLength(), this->GetMeanFiberLength(),
                                      this->GetMedianFiberLength(), this->GetLengthStDev()};
  std::vector<float> weights;
  if (m_FiberWeights)
    for (vtkIdType i = 0; i < m_FiberWeights->GetNumberOfValues(); ++i)
      weights.push_back(m_FiberWeights->GetValue(i));
  // Prints the stored header as it is: GetTrackVisHeader may fill it and is therefore not const,
  // so it cannot be called here. A missing weight array is passed on as null, which differs from
  // an empty list.
  PrintFiberBundleSummary(os, indent, this->GetNumFibers(), lengths, this->GetNumberOfPoints(), this->GetGeometry(0),
                          m_TrackVisHeader, m_FiberWeights ? &weights : nullptr);
  Superclass::PrintSelf(os, itk::Indent(0));
}
