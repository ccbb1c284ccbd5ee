#ifndef vornPreprocessingOperations_h
#define vornPreprocessingOperations_h

#include "QvornJobRunner.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImage.h"
#include "vornPointSet.h"

#include <QString>

#include <itkBSplineInterpolateImageFunction.h>
#include <itkCropImageFilter.h>
#include <itkFlipImageFilter.h>
#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** The work behind the preprocessing view's buttons, apart from the form:
   *  texts of the gradient and matrix displays, the direction edits, the
   *  gradient point sets, the plan of a gradient reduction, and the crop,
   *  resample and flip of ITK images. */
  namespace Preprocessing
  {
    using GradientContainer = DiffusionPropertyHelper::GradientDirectionsContainerType;
    using BValueMap = DiffusionPropertyHelper::BValueMapType;
    using Size3 = std::array<unsigned int, 3>;
    using Flags3 = std::array<bool, 3>;
    using DirectionMatrix = itk::Matrix<double, 3, 3>;

    /** "x", "y" or "z". */
    QString AxisName(unsigned int axis);

    /** A number with 6 significant digits, as the matrix tables show it. */
    QString CellText(double value);

    /** Three lines (x, y, z components) of the unit-length directions, each
     *  value with 6 significant digits and a space before a non-negative one;
     *  empty for no directions. */
    QString GradientText(const GradientContainer *directions);

    /** The axis order of a text like "y x z": tokens split at single spaces,
     *  "x", "y" and "z" counted, others ignored; false unless each axis is
     *  named exactly once. */
    bool ParseAxisOrder(const QString &text, std::array<unsigned int, 3> &order);

    /** Every direction with x < 0 negated. */
    GradientContainer::Pointer HalfSphere(const GradientContainer *directions);
    /** Component j negated where negate[j]. */
    GradientContainer::Pointer NegateComponents(const GradientContainer *directions, const Flags3 &negate);
    /** (g[order 0], g[order 1], g[order 2]). */
    GradientContainer::Pointer ReorderComponents(const GradientContainer *directions,
                                                 const std::array<unsigned int, 3> &order);
    using RotationMatrix = MeasurementFrameType;
    /** World directions carried with a grid whose rotation (the geometry's
     *  columns divided by the spacing) changes from `from` to `to`:
     *  to * from^-1 * g. The header edit's rule for the gradients of every
     *  file format: they keep their place relative to the voxels. */
    GradientContainer::Pointer TurnedWithGrid(const GradientContainer *directions,
                                              const RotationMatrix &from,
                                              const RotationMatrix &to);
    /** A rotation within the precision the matrix tables show: columns of
     *  unit length, at right angles to each other. */
    bool IsRotation(const RotationMatrix &matrix);
    /** Each direction reflected about the world direction (column j of the
     *  matrix, normalised) of every flipped image axis j: the directions of a
     *  DWI whose voxels were mirrored along those axes. */
    GradientContainer::Pointer ReflectDirections(const GradientContainer *directions,
                                                 const DirectionMatrix &direction,
                                                 const Flags3 &flipped);

    /** The point sets that show a DWI's directions around its grid centre. */
    struct GradientPointSets
    {
      struct Shell
      {
        unsigned int bValue;
        PointSet::Pointer points;
        std::array<float, 3> color;
      };
      std::vector<Shell> shells; // b > 0, ascending
      PointSet::Pointer origin;  // the first zero direction, if any
      double pointSize = 1;      // the largest voxel count / 50
    };
    GradientPointSets MakeGradientPointSets(const Image *dwi);

    /** What a gradient reduction keeps, read from the rows (b-value text,
     *  count text) of the b-value table. An error names the b-value whose
     *  count is no whole number or exceeds its shell, or says that every
     *  shell would be empty. */
    struct ReductionPlan
    {
      BValueMap original;
      BValueMap selection;
      std::vector<unsigned int> counts;
      std::string nameSuffix;
      QString error;
    };
    ReductionPlan PlanReduction(const BValueMap &map, const std::vector<std::pair<QString, QString>> &rows);

    /** Empty when the crop leaves a voxel along every axis, else why not. */
    QString CheckCrop(const Image *image, const Size3 &lower, const Size3 &upper);

    struct ResampleRequest
    {
      int type = 0;                    // 0 factor, 1 spacing, 2 size
      std::array<double, 3> values{};  // factors or spacings
      std::array<unsigned int, 3> sizes{};
      int interpolation = 0;           // 0 nearest, 1 linear, 2 B-spline, 3 windowed sinc
    };
    struct ResampleGrid
    {
      itk::Vector<double, 3> spacing;
      itk::Index<3> start;
      itk::Size<3> size;
      itk::Point<double, 3> origin;
      DirectionMatrix direction;
    };
    /** The new grid; the outer corner of the first voxel stays where it was
     *  in world space. False for an unknown type. */
    bool ComputeResampleGrid(const itk::ImageBase<3> *input, const ResampleRequest &request, ResampleGrid &grid);
    /** Empty when the grid has a voxel along every axis, else why not. */
    QString CheckGrid(const ResampleGrid &grid);
    /** The DWI filter's interpolation code of a combo box index (nearest for an unknown one). */
    int InterpolationCode(int index);
    /** "NearestNeighbour", "Linear", "BSpline", "WindowedSinc" (nearest for an unknown index). */
    std::string InterpolationText(int index);

    /** The cropped image, starting at index 0, every kept voxel at its world position. */
    template <class TImage>
    typename TImage::Pointer Crop(TImage *input, const Size3 &lower, const Size3 &upper)
    {
      auto filter = itk::CropImageFilter<TImage, TImage>::New();
      filter->SetInput(input);
      typename TImage::SizeType l, u;
      for (unsigned int i = 0; i < 3; ++i)
      {
        l[i] = lower[i];
        u[i] = upper[i];
      }
      filter->SetLowerBoundaryCropSize(l);
      filter->SetUpperBoundaryCropSize(u);
      filter->Update();
      typename TImage::Pointer output = filter->GetOutput();
      output->DisconnectPipeline();
      typename TImage::PointType origin = input->GetOrigin();
      for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 3; ++j)
          origin[i] += input->GetDirection()(i, j) * (double(lower[j]) * input->GetSpacing()[j]);
      output->SetOrigin(origin);
      output->SetRegions(output->GetLargestPossibleRegion().GetSize());
      return output;
    }

    /** The image mirrored along the flagged index axes on its own grid. */
    template <class TImage>
    typename TImage::Pointer Flip(TImage *input, const Flags3 &axes)
    {
      auto filter = itk::FlipImageFilter<TImage>::New();
      filter->SetInput(input);
      typename itk::FlipImageFilter<TImage>::FlipAxesArrayType flip;
      for (unsigned int i = 0; i < 3; ++i)
        flip[i] = axes[i];
      filter->SetFlipAxes(flip);
      filter->Update();
      typename TImage::Pointer output = filter->GetOutput();
      output->DisconnectPipeline();
      output->SetOrigin(input->GetOrigin());
      return output;
    }

    /** The scalar image resampled onto the grid (0 outside the input). */
    template <class T>
    typename itk::Image<T, 3>::Pointer Resample(itk::Image<T, 3> *input,
                                                const ResampleGrid &grid,
                                                int interpolation,
                                                const QvornJobRunner::ProgressFunction &progress = {})
    {
      using ImageType = itk::Image<T, 3>;
      auto filter = itk::ResampleImageFilter<ImageType, ImageType, double>::New();
      filter->SetInput(input);
      filter->SetOutputSpacing(grid.spacing);
      filter->SetOutputOrigin(grid.origin);
      filter->SetOutputDirection(grid.direction);
      filter->SetOutputStartIndex(grid.start);
      filter->SetSize(grid.size);
      switch (interpolation)
      {
        case 1: filter->SetInterpolator(itk::LinearInterpolateImageFunction<ImageType, double>::New()); break;
        case 2: filter->SetInterpolator(itk::BSplineInterpolateImageFunction<ImageType, double, double>::New()); break;
        case 3:
          filter->SetInterpolator(
            itk::WindowedSincInterpolateImageFunction<ImageType,
                                                      3,
                                                      itk::Function::HammingWindowFunction<3, double, double>,
                                                      itk::ZeroFluxNeumannBoundaryCondition<ImageType>,
                                                      double>::New());
          break;
        default: filter->SetInterpolator(itk::NearestNeighborInterpolateImageFunction<ImageType, double>::New());
      }
      if (progress)
        QvornJobRunner::ObserveProgress(filter, progress);
      filter->Update();
      typename ImageType::Pointer output = filter->GetOutput();
      output->DisconnectPipeline();
      return output;
    }
  } // namespace Preprocessing
} // namespace vorn

#endif
