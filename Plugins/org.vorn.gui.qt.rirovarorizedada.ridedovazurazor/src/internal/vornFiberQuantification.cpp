/*
 * Turns a tractogram into derived images, point sets and direction peaks. DeriveFromTractogram
 * takes one of two routes by kind: an ITK filter whose output ToVornImage copies into a toolkit
 * image, or PointsOf, which reads the fiber points straight from the poly data. Envelope, distance
 * map and skeleton all start from the same binary mode of the density filter, and an envelope made
 * on a reference grid goes on to EnvelopeSegmentation. ExtractFiberDirections stands apart from
 * the kinds and has its own settings. No state is kept between calls.
 */
#include "vornFiberQuantification.h"


#include "itkTractDensityImageFilter.h"
#include "itkTractsToFiberEndingsImageFilter.h"
#include "itkTractsToRgbaImageFilter.h"
#include "itkTractsToVectorImageFilter.h"
#include "vornDICOMSegmentationConstants.h"
#include "vornDICOMTagPath.h"
#include "vornImageCast.h"
#include "vornImageInitializeByItk.h"
#include "vornLabelSetImage.h"
#include "vornLog.h"
#include "vornPeakImage.h"
#include "vornPointSet.h"
#include "vornTemporoSpatialStringProperty.h"
#include "vornTractogramImageGrid.h"

#include <itkBinaryThinningImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkRGBAPixel.h>
#include <itkSignedMaurerDistanceMapImageFilter.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using UcharImage = itk::Image<unsigned char, 3>;
  using UintImage = itk::Image<unsigned int, 3>;
  using RgbaImage = itk::Image<itk::RGBAPixel<unsigned char>, 3>;

  /** A toolkit image holding a copy of the ITK image's voxels. */
  template <class TItkImage>
  vorn::Image::Pointer ToVornImage(TItkImage *itkImage)
  {
    // Dimensions, pixel type and geometry have to be in place before SetVolume fills volume 0 of
    // channel 0. Several callers pass the output of a filter that is local to them, so the voxels
    // must be taken over here, before that filter goes.
    vorn::Image::Pointer image = vorn::Image::New();
    image->InitializeByItk(itkImage, 1, -1, -1);
    image->SetVolume(itkImage->GetBufferPointer(), 0, 0);
    return image;
  }

  /** The density filter's output; `absolute` unset keeps the filter's own choice. */
  template <class TImage>
  typename TImage::Pointer Density(vorn::FiberBundle *bundle,
                                   int mode,
                                   int absolute,
                                   float upsampling,
                                   vorn::Image *reference)
  {
    using Filter = itk::TractDensityImageFilter<TImage>;
    typename Filter::Pointer filter = Filter::New();
    filter->SetFiberBundle(bundle);
    filter->SetOutputMode(static_cast<typename Filter::OutputMode>(mode));
    // 1 and 0 are handed on as true and false; -1 is the unset state, used for the distance map
    // and the skeleton.
    if (absolute >= 0)
      filter->SetKeepAbsoluteValues(absolute != 0);
    filter->SetUpsamplingFactor(upsampling);
    vorn::UseReferenceGrid<Filter, TImage>(filter, reference);
    filter->Update();
    // The smart pointer returned keeps the image alive after the filter goes out of scope.
    return filter->GetOutput();
  }

  vorn::BaseData::Pointer PointsOf(vorn::FiberBundle *bundle, bool endingsOnly)
  {
    vorn::PointSet::Pointer pointSet = vorn::PointSet::New();
    vtkSmartPointer<vtkPolyData> polyData = bundle->GetFiberPolyData();
    // A bundle without lines or points yields an empty point set, not null, so the result stays
    // distinct from that of an unknown kind.
    if (polyData == nullptr || polyData->GetLines() == nullptr || polyData->GetPoints() == nullptr)
      return pointSet.GetPointer();
    // Ids run on from 0 across the fibers without gaps, since id grows only when a point is
    // inserted.
    int id = 0;
    auto insert = [&](vtkIdType index)
    {
      double p[3];
      polyData->GetPoints()->GetPoint(index, p);
      vorn::Point3D point;
      point[0] = p[0];
      point[1] = p[1];
      point[2] = p[2];
      pointSet->InsertPoint(id++, point, 0);
    };
    // The lines are read from the cell array itself: a fiber of one point is
    // no valid VTK line, so the poly data's cell lookup refuses it.
    const vtkIdType fibers = std::min<vtkIdType>(bundle->GetNumFibers(), polyData->GetLines()->GetNumberOfCells());
    // The smaller of the two counts bounds the loop, so no index runs past the cell array if the
    // bundle reports more fibers than it has cells.
    for (vtkIdType i = 0; i < fibers; ++i)
    {
      const vtkIdType *ids = nullptr;
      const vtkIdType count = vorn::FiberPointIds(polyData, i, ids);
      if (count < 1)
        continue;
      if (!endingsOnly)
      {
        for (vtkIdType j = 0; j < count; ++j)
          insert(ids[j]);
        continue;
      }
      // Both ends of every fiber of two or more points, as the endings image counts them.
      insert(ids[0]);
      // A fiber of one point adds that point once. For fibers of 3, 1 and 0 points the endings are
      // 2 + 1 + 0 = 3 points, while the full set has 3 + 1 + 0 = 4.
      if (count > 1)
        insert(ids[count - 1]);
    }
    return pointSet.GetPointer();
  }
} // namespace

std::string vorn::FiberDerivedSuffix(int kind)
{
  switch (kind)
  {
    // Both density kinds share one suffix, as do both endings kinds below, so the suffix alone
    // does not tell them apart.
    case TractDensity:
    case NormalizedTractDensity:
      return "_TDI";
    case BinaryEnvelope:
      return "_envelope";
    case FiberEndingsImage:
    case FiberEndingsPointSet:
      return "_fiber_endings";
    case DistanceMap:
      return "_distance_map";
    case BinarySkeleton:
      return "_skeleton";
    case VisitationCount:
      return "_visitations";
    case FiberPointSet:
      return "_fiber_points";
    default:
      return "";
  }
}

vorn::BaseData::Pointer vorn::DeriveFromTractogram(
  FiberBundle *bundle, int kind, float upsampling, Image *reference, const std::string &tractName)
{
  if (bundle == nullptr)
    return nullptr;
  switch (kind)
  {
    // The two density kinds differ only in the absolute argument: 1 here, 0 for the normalized
    // one.
    case TractDensity:
      return ToVornImage(Density<FloatImage>(bundle, 2, 1, upsampling, reference).GetPointer()).GetPointer();
    case NormalizedTractDensity:
      return ToVornImage(Density<FloatImage>(bundle, 2, 0, upsampling, reference).GetPointer()).GetPointer();
    case BinaryEnvelope:
    {
      UcharImage::Pointer envelope = Density<UcharImage>(bundle, 0, 0, upsampling, reference);
      Image::Pointer image = ToVornImage(envelope.GetPointer());
      // On the tractogram's own grid the envelope stays a plain image and tractName is not used.
      if (reference == nullptr)
        return image.GetPointer();
      return EnvelopeSegmentation(image, tractName);
    }
    case FiberBundleImage:
    {
      using Filter = itk::TractsToRgbaImageFilter<RgbaImage>;
      Filter::Pointer filter = Filter::New();
      filter->SetFiberBundle(bundle);
      filter->SetUpsamplingFactor(upsampling);
      vorn::UseReferenceGrid<Filter, UcharImage>(filter, reference);
      filter->Update();
      return ToVornImage(filter->GetOutput()).GetPointer();
    }
    case FiberEndingsImage:
    {
      using Filter = itk::TractsToFiberEndingsImageFilter<UintImage>;
      Filter::Pointer filter = Filter::New();
      filter->SetFiberBundle(bundle);
      filter->SetUpsamplingFactor(upsampling);
      vorn::UseReferenceGrid<Filter, UintImage>(filter, reference);
      filter->Update();
      return ToVornImage(filter->GetOutput()).GetPointer();
    }
    case FiberEndingsPointSet:
      // Point sets take the fibers' own coordinates, so neither the upsampling factor nor the
      // reference affects them.
      return PointsOf(bundle, true);
    case DistanceMap:
    {
      UcharImage::Pointer envelope = Density<UcharImage>(bundle, 0, -1, upsampling, reference);
      using Filter = itk::SignedMaurerDistanceMapImageFilter<UcharImage, FloatImage>;
      Filter::Pointer filter = Filter::New();
      filter->SetInput(envelope);
      // Distances come in the units of the spacing, not in voxels and not squared, positive inside
      // the envelope and negative outside. With 1.5 mm voxels, a voxel lying two steps straight
      // out from a border voxel of the envelope gets -3.
      filter->SetUseImageSpacing(true);
      filter->SetSquaredDistance(false);
      filter->SetInsideIsPositive(true);
      filter->Update();
      return ToVornImage(filter->GetOutput()).GetPointer();
    }
    case BinarySkeleton:
    {
      UcharImage::Pointer envelope = Density<UcharImage>(bundle, 0, -1, upsampling, reference);
      using Filter = itk::BinaryThinningImageFilter<UcharImage, UcharImage>;
      Filter::Pointer filter = Filter::New();
      filter->SetInput(envelope);
      filter->Update();
      return ToVornImage(filter->GetOutput()).GetPointer();
    }
    case VisitationCount:
      return ToVornImage(Density<FloatImage>(bundle, 1, 1, upsampling, reference).GetPointer()).GetPointer();
    case FiberPointSet:
      return PointsOf(bundle, false);
    default:
      return nullptr;
  }
}

vorn::BaseData::Pointer vorn::EnvelopeSegmentation(Image *envelope, const std::string &tractName)
{
  LabelSetImage::Pointer segmentation = LabelSetImage::New();
  segmentation->InitializeByLabeledImage(envelope);
  // Selecting the label doubles as the test that label 1 exists; the name and the properties below
  // need it.
  if (!segmentation->SetActiveLabel(1))
  {
    VORN_INFO << "The envelope of " << tractName
              << " has no voxel inside the reference image: it is stored as a plain binary image.";
    return envelope;
  }
  // A raw pointer is enough here: the label belongs to the segmentation, which lives until it is
  // returned.
  Label *label = segmentation->GetActiveLabel();
  label->SetName("Tractogram");
  auto write = [label](const DICOMTagPath &path, const std::string &value)
  { label->SetProperty(DICOMTagPathToPropertyName(path), TemporoSpatialStringProperty::New(value), "", false); };
  write(DICOMSegmentationConstants::SEGMENT_CATEGORY_CODE_VALUE_PATH(), "T-D000A");
  write(DICOMSegmentationConstants::SEGMENT_CATEGORY_CODE_SCHEME_PATH(), "SRT");
  write(DICOMSegmentationConstants::SEGMENT_CATEGORY_CODE_MEANING_PATH(), "Anatomical Structure");
  write(DICOMSegmentationConstants::SEGMENT_TYPE_CODE_VALUE_PATH(), "DUMMY");
  write(DICOMSegmentationConstants::SEGMENT_TYPE_CODE_SCHEME_PATH(), "SRT");
  // The type meaning is the one entry that varies with the tract; the other five are the same for
  // every envelope.
  write(DICOMSegmentationConstants::SEGMENT_TYPE_CODE_MEANING_PATH(), tractName);
  return segmentation.GetPointer();
}

float vorn::FiberDirectionCosine(double degrees)
{
  // 0 degrees gives 1, 30 gives about 0.866 and 60 gives 0.5, so a wider angle means a smaller
  // threshold.
  return static_cast<float>(std::cos(degrees * 3.141592653589793 / 180.0));
}

vorn::FiberDirections vorn::ExtractFiberDirections(FiberBundle *bundle,
                                                   Image *mask,
                                                   const FiberDirectionSettings &settings)
{
  using Filter = itk::TractsToVectorImageFilter<float>;
  Filter::Pointer filter = Filter::New();
  if (mask != nullptr)
  {
    UcharImage::Pointer itkMask;
    // The cast brings a mask of another pixel type to the unsigned char image that is handed to
    // the filter.
    CastToItkImage(mask, itkMask);
    filter->SetMaskImage(itkMask);
  }
  filter->SetFiberBundle(bundle);
  filter->SetAngularThreshold(FiberDirectionCosine(settings.angularThresholdDegrees));
  filter->SetNormalizationMethod(static_cast<Filter::NormalizationMethod>(settings.normalization));
  filter->SetOnlyUseMaskGeometry(true);
  filter->SetSizeThreshold(settings.peakThreshold);
  // A negative setting becomes 0 before the cast; -1 cast directly to unsigned long would turn
  // into a huge maximum.
  filter->SetMaxNumDirections(static_cast<unsigned long>(std::max(0, settings.maxDirections)));
  filter->Update();

  FiberDirections result;
  if (settings.numDirectionsImage)
    result.numDirections = ToVornImage(filter->GetNumDirectionsImage());
  // The direction image belongs to the filter, which ends with this function, so its buffer is
  // handed to the peak image before the return. The poly data is constructed last, once the voxels
  // are in place.
  Filter::DirectionImageType *directions = filter->GetDirectionImage();
  PeakImage::Pointer peaks = PeakImage::New();
  peaks->InitializeByItk(directions, 1, -1, -1);
  peaks->SetChannel(directions->GetBufferPointer(), 0);
  peaks->SetVolume(directions->GetBufferPointer(), 0, 0);
  peaks->ConstructPolydata();
  result.directions = peaks.GetPointer();
  return result;
}

vorn::LookupTable::LookupTableType vorn::LookupTableTypeForIndex(int index)
{
  // The case numbers must stay in step with the order of the items that supply the index. An index
  // of -1 or 8 ends in the default and gives the same table as 0.
  switch (index)
  {
    case 0:
      return LookupTable::JET;
    case 1:
      return LookupTable::HOT_IRON;
    case 2:
      return LookupTable::PLASMA;
    case 3:
      return LookupTable::INFERNO;
    case 4:
      return LookupTable::VIRIDIS;
    case 5:
      return LookupTable::MAGMA;
    case 6:
      return LookupTable::GRAYSCALE;
    case 7:
      return LookupTable::MULTILABEL;
    default:
      return LookupTable::JET;
  }
}
