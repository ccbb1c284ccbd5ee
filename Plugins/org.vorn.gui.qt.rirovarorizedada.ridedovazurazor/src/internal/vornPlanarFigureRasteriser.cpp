/*
 * Marks in a binary volume the voxels that planar figures cover. SetRoiVolume has to come before
 * RasteriseFigure, which is then called once per figure; the marks add up, since figures only
 * write ones. ReorientImageToFigurePlane lays a one-slice grid on the figure's plane and leaves it
 * in m_PlaneImage. RasteriseFigureOnPlane reads that grid and m_CurrentFigure, cuts the outline
 * out of a mask with a VTK stencil and carries the marked pixels through world coordinates into
 * m_RoiVolume. These members are overwritten from figure to figure, so one object handles one
 * figure at a time.
 */
#include "vornPlanarFigureRasteriser.h"

#include "vornConnectPipelines.h"
#include "vornException.h"
#include "vornImageAccessByItk.h"
#include "vornImageInitializeByItk.h"
#include "vornLog.h"

#include <itkGaussianInterpolateImageFunction.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkRegionOfInterestImageFilter.h>
#include <itkResampleImageFilter.h>
#include <itkVTKImageExport.h>
#include <itkVTKImageImport.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkImageExport.h>
#include <vtkImageImport.h>
#include <vtkImageStencil.h>
#include <vtkLinearExtrusionFilter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataToImageStencil.h>

#include <cmath>
#include <limits>

namespace
{
  /** The in-plane axes of a plane grid whose normal is `axis`. */
  void InPlaneAxes(unsigned int axis, unsigned int &i0, unsigned int &i1)
  {
    // Axis 0 gives (1, 2), axis 1 gives (0, 2) and axis 2 gives (0, 1), so i0 is the smaller of
    // the two.
    i0 = axis == 0 ? 1 : 0;
    i1 = axis == 2 ? 1 : 2;
  }

  /** A toolkit image on the ITK image's grid, with (`copy`) or without its voxels. */
  template <class TItkImage>
  vorn::Image::Pointer GridImage(const TItkImage *itkImage, bool copy)
  {
    vorn::Image::Pointer image = vorn::Image::New();
    image->InitializeByItk(itkImage, 1, -1, -1);
    // Without the copy only the grid is set up, which is enough for converting coordinates and
    // spares the voxel transfer.
    if (copy)
      image->SetVolume(itkImage->GetBufferPointer(), 0, 0);
    return image;
  }
} // namespace

vorn::PlanarFigureRasteriser::RoiVolumeType::Pointer vorn::PlanarFigureRasteriser::CreateRoiVolume(
  const BaseGeometry *reference, float upsampling)
{
  if (reference == nullptr)
    vornThrow() << "No reference geometry for the ROI image.";
  const Vector3D spacing = reference->GetSpacing();
  const Point3D origin = reference->GetOrigin();
  const BaseGeometry::BoundsArrayType &bounds = reference->GetBounds();

  RoiVolumeType::SpacingType roiSpacing;
  RoiVolumeType::PointType roiOrigin;
  RoiVolumeType::DirectionType direction;
  RoiVolumeType::SizeType size;
  for (unsigned int i = 0; i < 3; ++i)
  {
    // An upsampling factor of 2 turns 3 mm voxels into 1.5 mm ones and an extent of 50 into 100
    // voxels. The size is cut to a whole number: an extent of 5 at factor 1.5 gives 7, not 7.5.
    roiSpacing[i] = spacing[i] / upsampling;
    roiOrigin[i] = origin[i] + bounds[2 * i];
    const BaseGeometry::VnlVector column = reference->GetMatrixColumn(i);
    // ITK keeps spacing and direction apart, so each matrix column is reduced to its unit vector.
    // A column of length 0 is replaced by the unit vector of axis i, which avoids a division by
    // zero.
    const double length = column.magnitude();
    for (unsigned int r = 0; r < 3; ++r)
      direction[r][i] = length > 0 ? column[r] / length : (r == i ? 1.0 : 0.0);
    size[i] = static_cast<RoiVolumeType::SizeValueType>(reference->GetExtent(i) * upsampling);
  }
  RoiVolumeType::Pointer volume = RoiVolumeType::New();
  RoiVolumeType::RegionType region;
  region.SetSize(size);
  volume->SetRegions(region);
  volume->SetSpacing(roiSpacing);
  volume->SetOrigin(roiOrigin);
  volume->SetDirection(direction);
  volume->Allocate();
  // Allocate leaves the voxels undefined and rasterising writes ones only, so the zeros have to
  // come from here.
  volume->FillBuffer(0);
  return volume;
}

void vorn::PlanarFigureRasteriser::SetRoiVolume(RoiVolumeType *volume, float upsampling)
{
  // The volume is shared, not copied, so the marks appear in the caller's image. The factor also
  // sets the in-plane pixel size of the grids laid for later figures.
  m_RoiVolume = volume;
  m_UpsamplingFactor = upsampling;
}

void vorn::PlanarFigureRasteriser::RasteriseFigure(PlanarFigure *figure, Image *target)
{
  // A null figure is passed over before the volume is checked, so it does not throw even when no
  // volume is set.
  if (figure == nullptr)
    return;
  if (m_RoiVolume.IsNull())
    vornThrow() << "No ROI volume to rasterise planar figures into.";
  if (figure->GetPlaneGeometry() == nullptr)
    vornThrow() << "The planar figure " << figure->GetNameOfClass() << " lies on no plane.";
  // Must be set before the second step, which takes the outline and its plane from this member.
  m_CurrentFigure = figure;
  const BaseGeometry *planeGeometry = figure->GetPlaneGeometry();
  // The index -1 makes the resampled grid the new m_PlaneImage; the call also clears that member
  // when the plane is too narrow.
  AccessByItk(target, [&](auto *image) { this->ReorientImageToFigurePlane(image, planeGeometry, -1); });
  if (m_PlaneImage.IsNull())
    return;
  // The plane grid has its single slice along the third axis, hence 2 as the normal axis.
  AccessByItk(m_PlaneImage, [&](auto *plane) { this->RasteriseFigureOnPlane(plane, 2u); });
}

template <typename T>
void vorn::PlanarFigureRasteriser::ReorientImageToFigurePlane(itk::Image<T, 3> *image,
                                                             const BaseGeometry *planeGeometry,
                                                             int additionalIndex)
{
  using InputImageType = itk::Image<T, 3>;
  using PlaneImageType = itk::Image<float, 3>;
  const float f = m_UpsamplingFactor;
  const typename InputImageType::SpacingType inputSpacing = image->GetSpacing();

  PlaneImageType::SpacingType spacing;
  // Pixels get finer in the plane only. A target spacing of 2 mm with f = 2 gives 1 mm pixels, and
  // a plane 100.7 mm wide then holds 100 of them; the slice keeps the target's third spacing.
  spacing[0] = inputSpacing[0] / f;
  spacing[1] = inputSpacing[1] / f;
  spacing[2] = inputSpacing[2];

  PlaneImageType::SizeType size;
  size[0] = static_cast<PlaneImageType::SizeValueType>(planeGeometry->GetExtentInMM(0) / spacing[0]);
  size[1] = static_cast<PlaneImageType::SizeValueType>(planeGeometry->GetExtentInMM(1) / spacing[1]);
  size[2] = 1;
  if (size[0] == 0 || size[1] == 0)
  {
    // A plane smaller than one pixel holds no pixel a figure could mark.
    VORN_WARN << "The plane of a planar figure is narrower than one voxel: the figure is not rasterised.";
    // Clearing the member keeps RasteriseFigure from going on with the grid of the figure before.
    if (additionalIndex < 0)
      m_PlaneImage = nullptr;
    return;
  }

  Point3D origin = planeGeometry->GetOrigin();
  Point3D originIndex;
  planeGeometry->WorldToIndex(origin, originIndex);
  // ITK takes the origin as the centre of the first pixel, so the plane's origin moves inwards, by
  // 0.5 / 2 = 0.25 index units at f = 2. The shift is made in index space so that it follows the
  // plane's own axes.
  originIndex[0] += 0.5 / f;
  originIndex[1] += 0.5 / f;
  planeGeometry->IndexToWorld(originIndex, origin);

  PlaneImageType::DirectionType direction;
  for (unsigned int j = 0; j < 3; ++j)
  {
    const BaseGeometry::VnlVector column = planeGeometry->GetMatrixColumn(j);
    const double length = column.magnitude();
    for (unsigned int r = 0; r < 3; ++r)
      direction[r][j] = length > 0 ? column[r] / length : (r == j ? 1.0 : 0.0);
  }

  using InterpolatorType = itk::GaussianInterpolateImageFunction<InputImageType, double>;
  // Sigma is half a voxel along each axis and alpha cuts the kernel at two sigma, so it reaches
  // one voxel: 3 mm spacing gives a sigma of 1.5 mm and a reach of 3 mm.
  typename InterpolatorType::Pointer interpolator = InterpolatorType::New();
  typename InterpolatorType::ArrayType sigma;
  for (unsigned int i = 0; i < 3; ++i)
    sigma[i] = 0.5 * inputSpacing[i];
  interpolator->SetInputImage(image);
  interpolator->SetSigma(sigma);
  interpolator->SetAlpha(2.0);

  using ResampleType = itk::ResampleImageFilter<InputImageType, PlaneImageType, double, double>;
  typename ResampleType::Pointer resample = ResampleType::New();
  resample->SetInput(image);
  resample->SetInterpolator(interpolator);
  resample->SetOutputSpacing(spacing);
  resample->SetSize(size);
  resample->SetOutputOrigin(origin.GetDataPointer());
  resample->SetOutputDirection(direction);
  // Plane pixels that lie outside the input image get 0.
  resample->SetDefaultPixelValue(0);
  resample->Update();

  if (additionalIndex < 0)
    m_PlaneImage = GridImage(resample->GetOutput(), true);
}

template <typename T>
void vorn::PlanarFigureRasteriser::RasteriseFigureOnPlane(itk::Image<T, 3> *plane, unsigned int axis)
{
  unsigned int i0 = 0;
  unsigned int i1 = 1;
  InPlaneAxes(axis, i0, i1);
  const float f = m_UpsamplingFactor;

  // The mask starts at 1 everywhere; the stencil keeps the inside.
  RoiVolumeType::Pointer mask = RoiVolumeType::New();
  // The mask takes over the plane's grid pixel for pixel. Only this grid decides what is marked;
  // the resampled grey values are not consulted.
  mask->SetSpacing(plane->GetSpacing());
  mask->SetOrigin(plane->GetOrigin());
  mask->SetDirection(plane->GetDirection());
  mask->SetRegions(plane->GetLargestPossibleRegion());
  mask->Allocate();
  mask->FillBuffer(1);

  const PlaneGeometry *figurePlane = m_CurrentFigure->GetPlaneGeometry();
  const BaseGeometry *planeGrid = m_PlaneImage->GetGeometry(0);
  const auto planeSize = plane->GetLargestPossibleRegion().GetSize();
  vtkNew<vtkPoints> points;
  for (const Point2D &q : m_CurrentFigure->GetPolyLine(0))
  {
    Point2D index2D;
    figurePlane->WorldToIndex(q, index2D);
    index2D[0] -= 0.5 / f;
    index2D[1] -= 0.5 / f;
    Point2D shifted;
    figurePlane->IndexToWorld(index2D, shifted);
    Point3D world;
    figurePlane->Map(shifted, world);

    Point3D p;
    const bool inside = planeGrid->IsInside(world);
    planeGrid->WorldToIndex(world, p);
    if (!inside)
    {
      // A vertex off the grid is pulled back to its border one coordinate at a time, along the
      // in-plane axes only. On a grid 12 pixels wide, -1.4 becomes 0 and 13.2 becomes 11.999.
      for (unsigned int i : {i0, i1})
      {
        const double n = static_cast<float>(planeSize[i]);
        if (p[i] < 0)
          p[i] = 0;
        else if (p[i] > n)
          p[i] = n - 0.001;
      }
    }
    // The points are pixel indices, not millimetres. That suits the stencil source below, which is
    // left at its default spacing of 1 and origin of 0.
    points->InsertNextPoint(p[i0], p[i1], -0.5);
  }

  vtkNew<vtkIdList> ids;
  for (vtkIdType id = 0; id < points->GetNumberOfPoints(); ++id)
    ids->InsertNextId(id);
  vtkNew<vtkPolyData> outline;
  outline->SetPoints(points);
  outline->Allocate(1);
  // One poly line through all points in drawing order forms the outline that the extrusion turns
  // into a wall.
  outline->InsertNextCell(VTK_POLY_LINE, ids);

  // Vector extrusion along z: a wall from z = -0.5 to 0.5 around the slice.
  vtkNew<vtkLinearExtrusionFilter> extrusion;
  extrusion->SetInputData(outline);
  extrusion->SetExtrusionTypeToVectorExtrusion();
  extrusion->SetVector(0, 0, 1);
  extrusion->SetScaleFactor(1.0);

  vtkNew<vtkPolyDataToImageStencil> stencilSource;
  stencilSource->SetInputConnection(extrusion->GetOutputPort());

  using ItkExporter = itk::VTKImageExport<RoiVolumeType>;
  // The mask is an ITK image and the stencil a VTK filter, so an export and import pair carries it
  // over and a second pair brings the result back.
  ItkExporter::Pointer itkExporter = ItkExporter::New();
  itkExporter->SetInput(mask);
  vtkNew<vtkImageImport> vtkImporter;
  ConnectPipelines(itkExporter.GetPointer(), vtkImporter.GetPointer());
  vtkImporter->Update();

  vtkNew<vtkImageStencil> stencil;
  stencil->SetInputConnection(vtkImporter->GetOutputPort());
  stencil->SetStencilConnection(stencilSource->GetOutputPort());
  // Pixels inside the wall keep their 1, those outside take the background value 0.
  stencil->ReverseStencilOff();
  stencil->SetBackgroundValue(0);
  stencil->Update();

  vtkNew<vtkImageExport> vtkExporter;
  vtkExporter->SetInputConnection(stencil->GetOutputPort());
  using ItkImporter = itk::VTKImageImport<RoiVolumeType>;
  ItkImporter::Pointer itkImporter = ItkImporter::New();
  ConnectPipelines(vtkExporter.GetPointer(), itkImporter.GetPointer());
  itkImporter->Update();
  m_PlaneMask = itkImporter->GetOutput();
  // Cut from its source so that a later update of the mask does not reach back into the filters
  // local to this method.
  m_PlaneMask->DisconnectPipeline();
  // The direction is set again from the plane grid, because the world positions computed below
  // depend on it for oblique planes.
  m_PlaneMask->SetDirection(plane->GetDirection());

  // Bounding box of the marked pixels.
  RoiVolumeType::IndexType minimum;
  RoiVolumeType::IndexType maximum;
  std::uint64_t low[3];
  std::uint64_t high[3] = {0, 0, 0};
  // Starting low at the largest value and high at 0 lets the first marked pixel set both.
  for (unsigned int i = 0; i < 3; ++i)
    low[i] = std::numeric_limits<std::uint64_t>::max();
  bool any = false;
  for (itk::ImageRegionConstIteratorWithIndex<RoiVolumeType> it(m_PlaneMask, m_PlaneMask->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
  {
    if (it.Get() == 0)
      continue;
    any = true;
    const RoiVolumeType::IndexType index = it.GetIndex();
    for (unsigned int i = 0; i < 3; ++i)
    {
      const auto value = static_cast<std::uint64_t>(index[i]);
      low[i] = std::min(low[i], value);
      high[i] = std::max(high[i], value);
    }
  }
  if (!any)
    return; // the outline encloses no pixel of its plane: nothing to carry over

  RoiVolumeType::RegionType box;
  for (unsigned int i = 0; i < 3; ++i)
  {
    minimum[i] = static_cast<RoiVolumeType::IndexValueType>(low[i]);
    maximum[i] = static_cast<RoiVolumeType::IndexValueType>(high[i]);
    box.SetIndex(i, minimum[i]);
    // Both ends belong to the box, hence the + 1: marked pixels from 3 to 7 give a size of 5.
    box.SetSize(i, static_cast<RoiVolumeType::SizeValueType>(maximum[i] - minimum[i] + 1));
  }
  using CropType = itk::RegionOfInterestImageFilter<RoiVolumeType, RoiVolumeType>;
  CropType::Pointer crop = CropType::New();
  crop->SetInput(m_PlaneMask);
  // The filter's output starts at index 0 with its origin moved to the first pixel of the box, so
  // the marked pixels keep their world positions while the loop below visits fewer of them.
  crop->SetRegionOfInterest(box);
  crop->Update();
  m_PlaneMask = crop->GetOutput();
  m_PlaneMask->DisconnectPipeline();

  const Image::Pointer cropped = GridImage(m_PlaneMask.GetPointer(), true);
  // Only the geometry of the volume is needed for the conversion; the marks go into m_RoiVolume
  // itself.
  const Image::Pointer volume = GridImage(m_RoiVolume.GetPointer(), false);
  const BaseGeometry *c = cropped->GetGeometry(0);
  const BaseGeometry *v = volume->GetGeometry(0);
  for (itk::ImageRegionConstIteratorWithIndex<RoiVolumeType> it(m_PlaneMask, m_PlaneMask->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
  {
    if (it.Get() == 0)
      continue;
    const RoiVolumeType::IndexType index = it.GetIndex();
    Point3D pixel;
    // Indices are counted from the start of the region, matching the toolkit image, whose indices
    // begin at 0.
    for (unsigned int i = 0; i < 3; ++i)
      pixel[i] = static_cast<double>(index[i] - m_PlaneMask->GetLargestPossibleRegion().GetIndex()[i]);
    Point3D world;
    c->IndexToWorld(pixel, world);
    Point3D voxel;
    v->WorldToIndex(world, voxel);
    // In-plane: round to the nearest voxel (floor, so that positions just
    // before voxel 0 stay outside); along the normal: truncate.
    RoiVolumeType::IndexType k;
    // With axis 2, x and y are rounded and z is truncated. In-plane, 3.6 becomes 4, -0.3 becomes 0
    // and -0.6 becomes -1, which a plain cast of -0.6 + 0.5 would have made 0; along z, 2.9
    // becomes 2.
    for (unsigned int i = 0; i < 3; ++i)
      k[i] = (i == i0 || i == i1) ? static_cast<RoiVolumeType::IndexValueType>(std::floor(voxel[i] + 0.5))
                                  : static_cast<RoiVolumeType::IndexValueType>(voxel[i]);
    // Pixels of the plane that fall outside the volume are dropped, since a plane may extend
    // beyond it. Several pixels may hit one voxel, which then simply stays 1.
    if (v->IsIndexInside(k))
      m_RoiVolume->SetPixel(k, 1);
  }
}
