/*
 * Turns tractograms and one image into a sparse linear system A w ~ b, solves it for non-negative
 * weights, and derives images and figures from the fit. GenerateData drives this: it counts the
 * unknowns, lets one builder fill m_A and m_b through WalkTractograms, minimizes, scales the
 * system back and calls the output method of the same input kind. Builders and output methods
 * share one row numbering, x fastest, then y, z and the peak or volume number, so it can only be
 * changed in all of them together. In a builder PrepareSystem must precede the walk and
 * FinishSystem must follow it.
 */
#ifndef itkFitFibersToImageFilter_hxx
#define itkFitFibersToImageFilter_hxx

#include "itkFitFibersToImageFilter.h"

#include "vornDiffusionImageHelperFunctions.h"
#include "vornException.h"
#include "vornFiberPolyDataAccess.h"
#include "vornLog.h"
#include "vornNumericTypes.h"

#include <itkImageDuplicator.h>
#include <itkImageRegionIterator.h>
#include <itkTimeProbe.h>
#include <vnl/algo/vnl_lbfgsb.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <boost/timer/progress_display.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

namespace itk
{
  namespace fitfibers
  {
    /** Replaces the process's standard output by a discarded buffer while it lives. */
    class MutedStdout
    {
    public:
      // m_Sink is declared before m_Saved and so is constructed first; its buffer must exist when
      // the initializer of m_Saved hands it to std::cout.
      MutedStdout() : m_Saved(std::cout.rdbuf(m_Sink.rdbuf())) {}
      // Runs before m_Sink is destroyed, so std::cout never points at a dead buffer, also when the
      // scope is left by an exception.
      ~MutedStdout() { std::cout.rdbuf(m_Saved); }
      MutedStdout(const MutedStdout &) = delete;
      MutedStdout &operator=(const MutedStdout &) = delete;

    private:
      std::stringstream m_Sink;
      std::streambuf *m_Saved;
    };

    /** The rows are numbered from index 0 on every axis. */
    template <typename TRegion>
    void RequireRegionAtZero(const TRegion &region, const char *what)
    {
      // The builders use a voxel's index directly in the row formula. A region starting elsewhere
      // would give rows shifted or out of range.
      for (unsigned int d = 0; d < TRegion::ImageDimension; ++d)
        if (region.GetIndex(d) != 0)
          vornThrow() << "The " << what << "'s region must start at index 0, not at " << region.GetIndex() << ".";
    }

    /** Truncated toward zero and kept within the range of short. */
    inline short SaturatedShort(double value)
    {
      // NaN passes through std::clamp unchanged, and converting it to short is undefined, so it
      // becomes 0 here. Otherwise -2.9 gives -2 and 40000.7 gives 32767.
      if (std::isnan(value))
        return 0;
      const double truncated = std::trunc(value);
      return static_cast<short>(std::clamp(truncated,
                                           static_cast<double>(std::numeric_limits<short>::min()),
                                           static_cast<double>(std::numeric_limits<short>::max())));
    }

    /** The sorted[floor(q N)] quantile of sorted values. */
    inline double Quantile(const std::vector<double> &sorted, double q)
    {
      // The values must be in ascending order and there must be at least one, since size() - 1
      // would wrap for an empty vector. Four values with q = 0.5 give index 2, the upper of the
      // two middle ones; nothing is interpolated.
      const auto i = static_cast<std::size_t>(q * sorted.size());
      return sorted[std::min(i, sorted.size() - 1)];
    }
  } // namespace fitfibers

  inline FitFibersToImageFilter::FitFibersToImageFilter()
  {
    this->SetNumberOfRequiredOutputs(3);
  }

  template <typename TGeometryImage>
  bool FitFibersToImageFilter::VoxelUsed(const TGeometryImage *geometry, const itk::Index<3> &index) const
  {
    // The region test has to come first: GetPixel does no bounds check, and fibers may leave the
    // image.
    if (!geometry->GetLargestPossibleRegion().IsInside(index))
      return false;
    // Without a mask every voxel of the region takes part; with one, any non-zero value counts as
    // inside.
    return m_MaskImage.IsNull() || m_MaskImage->GetPixel(index) != 0;
  }

  template <typename TGeometryImage, typename TVisit>
  void FitFibersToImageFilter::WalkTractograms(const TGeometryImage *geometry,
                                               const itk::Vector<double, 3> &spacing,
                                               const char *builder,
                                               bool reportOnePointFibers,
                                               TVisit &&visit)
  {
    unsigned int totalFibers = 0;
    for (const auto &bundle : m_Tractograms)
      totalFibers += bundle->GetNumFibers();
    boost::timer::progress_display progress(totalFibers, std::cout);
    std::vector<std::pair<itk::Index<3>, double>> pieces;
    for (unsigned int j = 0; j < m_Tractograms.size(); ++j)
    {
      vtkSmartPointer<vtkPolyData> fibers = m_Tractograms[j]->GetFiberPolyData();
      const vorn::fibers::PointReader points(fibers);
      const unsigned int numFibers = m_Tractograms[j]->GetNumFibers();
      // One entry for each tractogram, in column order; GenerateData passes the list to the cost
      // function so that it can tell which columns belong together.
      m_GroupSizes.push_back(numFibers);
      // m_FiberIndex advances in the loop header, so fibers skipped by the continue below still
      // use up a column. GenerateData relies on this when it hands weights back by position.
      for (unsigned int k = 0; k < numFibers; ++k, ++m_FiberIndex)
      {
        ++progress;
        // Either one column for each fiber across all tractograms or one for each tractogram. With
        // tractograms of 3 and 2 fibers, the last fiber has column 4 in the first case and column
        // 1 in the second.
        const unsigned int column = m_FitIndividualFibers ? m_FiberIndex : j;
        vtkIdType count = 0;
        const vtkIdType *ids = nullptr;
        vorn::fibers::FiberIds(fibers, k, count, ids);
        if (count < 2)
        {
          // The fiber keeps its (empty) column.
          if (reportOnePointFibers)
            vorn::PseudoLogStream(vorn::Info, __FILE__, __LINE__, builder, VORN_LOG_MODULE_NAME)
                << "FIBER WITH ONLY ONE POINT ENCOUNTERED!";
          continue;
        }
        itk::Point<float, 3> p = vorn::FiberPointAsFloat(points, ids[0]);
        for (vtkIdType i = 1; i < count; ++i)
        {
          const itk::Point<float, 3> q = vorn::FiberPointAsFloat(points, ids[i]);
          // The intersection gets both the rounded voxel indices and the continuous positions of
          // the two end points, all on the grid of the geometry image.
          itk::Index<3> startIndex = geometry->TransformPhysicalPointToIndex(p);
          itk::Index<3> endIndex = geometry->TransformPhysicalPointToIndex(q);
          itk::ContinuousIndex<float, 3> start = geometry->template TransformPhysicalPointToContinuousIndex<float>(p);
          itk::ContinuousIndex<float, 3> end = geometry->template TransformPhysicalPointToContinuousIndex<float>(q);
          vorn::imv::IntersectImage(spacing, startIndex, endIndex, start, end, pieces);
          // Only voxels inside the region and the mask take part.
          pieces.erase(std::remove_if(pieces.begin(),
                                      pieces.end(),
                                      [&](const std::pair<itk::Index<3>, double> &piece)
                                      { return !VoxelUsed(geometry, piece.first); }),
                       pieces.end());
          // Called for every segment, even when no piece is left after the filtering, so a visitor
          // has to cope with an empty list.
          visit(column, p, q, pieces);
          p = q;
        }
      }
    }
  }

  inline void FitFibersToImageFilter::PrepareSystem(const char *builder, unsigned int rowsPerVoxel)
  {
    // The caller must have set m_SizeX, m_SizeY and m_SizeZ from its image before, as the mask is
    // compared with them. Equal size and a start at 0 let the same index address both images.
    if (m_MaskImage.IsNotNull())
    {
      const auto size = m_MaskImage->GetLargestPossibleRegion().GetSize();
      if (size[0] != m_SizeX || size[1] != m_SizeY || size[2] != m_SizeZ)
        vornThrow() << "Mask and peak image must have same size!";
      fitfibers::RequireRegionAtZero(m_MaskImage->GetLargestPossibleRegion(), "mask image");
    }
    // Every voxel gets its rows, whether or not a fiber reaches it: a 10 x 10 x 10 grid with 4
    // rows per voxel has 4000 rows. Rows that no fiber reaches stay empty and have a right-hand
    // side of 0.
    m_NumResiduals = m_SizeX * m_SizeY * m_SizeZ * rowsPerVoxel;
    {
      vorn::PseudoLogStream(vorn::Info, __FILE__, __LINE__, builder, VORN_LOG_MODULE_NAME)
          << "Num. unknowns: " << m_NumUnknowns;
    }
    {
      vorn::PseudoLogStream(vorn::Info, __FILE__, __LINE__, builder, VORN_LOG_MODULE_NAME)
          << "Num. residuals: " << m_NumResiduals;
    }
    {
      vorn::PseudoLogStream(vorn::Info, __FILE__, __LINE__, builder, VORN_LOG_MODULE_NAME) << "Creating system ...";
    }
    m_A.set_size(m_NumResiduals, m_NumUnknowns);
    m_b.set_size(m_NumResiduals);
    // set_size leaves the entries undefined, and CreatePeakSystem takes a zero in m_b as the sign
    // that a row has not been seen yet.
    m_b.fill(0.0);
    m_FiberIndex = 0;
    m_MeanTractDensity = 0;
    m_MeanSignal = 0;
    m_GroupSizes.clear();
  }

  inline void FitFibersToImageFilter::FinishSystem(double tractDensitySum, double signalSum, unsigned int covered)
  {
    m_MeanTractDensity = tractDensitySum;
    m_MeanSignal = signalSum;
    // Stops before the divisions below, which need at least one covered entry and a mean signal
    // that is not close to zero.
    if (covered == 0 || signalSum < 0.0001)
      vornThrow() << "No overlap between fibers and non-zero image!";
    m_MeanTractDensity = tractDensitySum / covered;
    m_MeanSignal = signalSum / covered;
    // Brings b to the size of the fiber contributions in A, so that useful weights are of moderate
    // size. With a mean signal of 500 and a mean density of 2, a value of 1000 becomes 1000 / 500
    // * 2 = 4. GenerateData undoes this after the fit.
    m_b /= m_MeanSignal;
    m_b *= m_MeanTractDensity;
  }

  inline void FitFibersToImageFilter::CreatePeakSystem()
  {
    const auto region = m_PeakImage->GetLargestPossibleRegion();
    fitfibers::RequireRegionAtZero(region, "peak image");
    m_SizeX = region.GetSize(0);
    m_SizeY = region.GetSize(1);
    m_SizeZ = region.GetSize(2);
    // The fourth axis holds x, y and z of one peak after another, so 9 components mean 3 peaks.
    const unsigned int numPeaks = region.GetSize(3) / 3;
    // The extra direction collects fiber pieces that run along no peak. Its right-hand side stays
    // 0, so such pieces cost something in the fit: 3 peaks give 4 rows per voxel.
    m_NumDirections = numPeaks + 1;

    itk::Vector<double, 3> spacing;
    for (unsigned int d = 0; d < 3; ++d)
      spacing[d] = m_PeakImage->GetSpacing()[d];
    if (m_MaskImage.IsNull())
    {
      // Every voxel of the peak image's grid takes part.
      auto mask = UcharImgType::New();
      UcharImgType::RegionType maskRegion;
      UcharImgType::PointType origin;
      UcharImgType::DirectionType direction;
      for (unsigned int r = 0; r < 3; ++r)
      {
        maskRegion.SetSize(r, region.GetSize(r));
        maskRegion.SetIndex(r, 0);
        origin[r] = static_cast<float>(m_PeakImage->GetOrigin()[r]);
        for (unsigned int c = 0; c < 3; ++c)
          direction(r, c) = m_PeakImage->GetDirection()(r, c);
      }
      mask->SetRegions(maskRegion);
      mask->SetSpacing(spacing);
      mask->SetOrigin(origin);
      mask->SetDirection(direction);
      mask->Allocate();
      mask->FillBuffer(1);
      // Kept as the member because VoxelUsed and GeneratePeakOutputImages read it there;
      // GetMaskImage returns it from now on.
      m_MaskImage = mask;
    }
    PrepareSystem("CreatePeakSystem", m_NumDirections);
    unsigned int covered = 0;
    double tractDensity = 0;
    double signal = 0;

    // The peak image has four dimensions, so the 3-D mask supplies the grid for locating fiber
    // points. A mask set by the caller must therefore share the peak image's origin, spacing and
    // direction; PrepareSystem compares only size and start index.
    const UcharImgType *geometry = m_MaskImage;
    const unsigned int X = m_SizeX, Y = m_SizeY, Z = m_SizeZ;
    WalkTractograms(
        geometry,
        spacing,
        "CreatePeakSystem",
        true,
        [&](unsigned int column, const itk::Point<float, 3> &p1, const itk::Point<float, 3> &p2, const auto &pieces)
        {
          vnl_vector_fixed<float, 3> u;
          for (unsigned int d = 0; d < 3; ++d)
            u[d] = p2[d] - p1[d];
          const float length = u.magnitude();
          // A segment of zero length keeps the zero vector instead of being divided by zero. Its
          // cosine with each peak is then 0, which leaves it in the extra slot.
          if (length > 0)
            u /= length;
          for (const auto &piece : pieces)
          {
            const itk::Index<3> &voxel = piece.first;
            // These defaults describe a piece that matches no peak: last slot, full weight, target
            // length 0.
            unsigned int slot = numPeaks;
            float weight = 1;
            float peakLength = 0;
            // A peak matches only when its cosine exceeds 0.9, an angle below about 26 degrees. As
            // the bound rises with each match, cosines of 0.95 and 0.97 end with the second peak,
            // and on a tie the earlier peak stays.
            float bestCosine = 0.9f;
            itk::Index<4> index4;
            for (unsigned int d = 0; d < 3; ++d)
              index4[d] = voxel[d];
            for (unsigned int peak = 0; peak < numPeaks; ++peak)
            {
              vnl_vector_fixed<float, 3> v;
              for (unsigned int c = 0; c < 3; ++c)
              {
                index4[3] = 3 * peak + c;
                v[c] = m_PeakImage->GetPixel(index4);
              }
              // Missing peaks are stored as zero vectors; dividing by their length would give a
              // NaN cosine.
              const float norm = v.magnitude();
              if (norm < vorn::eps)
                continue;
              // The absolute value makes the sense of direction irrelevant: a fiber running
              // against a peak matches as well as one running along it.
              const float cosine = std::fabs(dot_product(u, v)) / norm;
              if (cosine > bestCosine)
              {
                bestCosine = cosine;
                slot = peak;
                weight = cosine;
                peakLength = norm;
              }
            }
            const unsigned int x = voxel[0], y = voxel[1], z = voxel[2];
            // The slot is the slowest index. On a 10 x 10 x 5 grid, voxel (2, 3, 1) in slot 2 has
            // row ((2 * 5 + 1) * 10 + 3) * 10 + 2 = 1132.
            const unsigned int row = ((slot * Z + z) * Y + y) * X + x;
            // A matched peak has a length above zero, so b is non-zero from the first visit on,
            // and each peak enters the mean signal once however many fibers cross it. The extra
            // slot is never counted as covered.
            if (m_b[row] == 0 && slot < numPeaks)
            {
              ++covered;
              signal += peakLength;
            }
            tractDensity += weight * piece.second;
            // Plain assignment is enough, since the peak length depends only on voxel and slot and
            // each visit writes the same value.
            m_b[row] = peakLength;
            // Adds up, because a fiber can cross a voxel with several segments and in tractogram
            // mode many fibers share a column. A piece of length 2 at cosine 0.95 adds 1.9.
            m_A(row, column) += weight * piece.second;
          }
        });
    m_NumCoveredDirections = covered;
    FinishSystem(tractDensity, signal, covered);
  }

  inline void FitFibersToImageFilter::CreateDiffSystem()
  {
    if (m_SignalModel == nullptr)
      vornThrow() << "No signal model set!";
    const auto region = m_DiffImage->GetLargestPossibleRegion();
    fitfibers::RequireRegionAtZero(region, "diffusion-weighted image");
    const unsigned int numVolumes = m_DiffImage->GetVectorLength();
    const auto &gradients = m_SignalModel->GetGradientList();
    // Bounds-checked: a model with fewer directions than volumes is an error.
    std::vector<bool> weighted(numVolumes);
    // At least one weighted volume is needed, as the visitor divides by their number. Volumes with
    // a gradient of nearly zero length are left out of the means.
    bool anyWeighted = false;
    for (unsigned int i = 0; i < numVolumes; ++i)
    {
      weighted[i] = gradients.at(i).GetNorm() >= vorn::eps;
      anyWeighted = anyWeighted || weighted[i];
    }
    if (!anyWeighted)
      vornThrow() << "Signal model has no diffusion-weighted direction!";

    m_SizeX = region.GetSize(0);
    m_SizeY = region.GetSize(1);
    m_SizeZ = region.GetSize(2);
    m_NumDirections = numVolumes;
    PrepareSystem("CreateDiffSystem", numVolumes);
    double tractDensity = 0;
    double signal = 0;
    const unsigned int X = m_SizeX, Y = m_SizeY, Z = m_SizeZ;
    // Unlike in the peak system, b can be 0 for a visited voxel, namely when a volume equals the
    // mean. First visits are therefore tracked by separate flags, one for each voxel.
    std::vector<unsigned char> visited(static_cast<std::size_t>(X) * Y * Z, 0);

    const VectorImgType *geometry = m_DiffImage;
    const itk::Vector<double, 3> spacing = m_DiffImage->GetSpacing();
    const short *voxels = m_DiffImage->GetBufferPointer();
    WalkTractograms(
        geometry,
        spacing,
        "CreateDiffSystem",
        true,
        [&](unsigned int column, const itk::Point<float, 3> &p1, const itk::Point<float, 3> &p2, const auto &pieces)
        {
          vorn::DiffusionSignalModel<double>::GradientType direction;
          for (unsigned int d = 0; d < 3; ++d)
            direction[d] = p2[d] - p1[d];
          // Segments of practically no length keep their tiny vector, since normalizing would
          // divide by about zero.
          if (direction.GetNorm() >= 2.220446049250313e-16)
            direction.Normalize();
          for (const auto &piece : pieces)
          {
            const itk::Index<3> &voxel = piece.first;
            vorn::DiffusionSignalModel<double>::PixelType prediction = m_SignalModel->SimulateMeasurement(direction);
            const unsigned int numPredicted = prediction.GetSize();
            for (unsigned int i = 0; i < numPredicted; ++i)
              prediction[i] *= piece.second;
            // The buffer stores all volumes of a voxel side by side, so the voxel offset times the
            // number of volumes leads to its first value.
            const std::size_t offset = m_DiffImage->ComputeOffset(voxel);
            const short *measured = voxels + offset * numVolumes;
            unsigned int n = 0;
            double predictedSum = 0;
            double measuredSum = 0;
            for (unsigned int i = 0; i < numVolumes; ++i)
              if (weighted[i])
              {
                ++n;
                predictedSum += prediction[i];
                measuredSum += measured[i];
              }
            const double meanPrediction = predictedSum / n;
            const double meanMeasured = measuredSum / n;
            // Prediction and measurement both lose their mean over the weighted volumes, so the
            // fit compares the variation over directions, not the overall level. The means go into
            // the density and signal sums instead.
            for (unsigned int i = 0; i < numPredicted; ++i)
              prediction[i] -= meanPrediction;
            if (!visited[offset])
              signal += meanMeasured;
            tractDensity += meanPrediction;
            visited[offset] = 1;
            const unsigned int x = voxel[0], y = voxel[1], z = voxel[2];
            for (unsigned int i = 0; i < numVolumes; ++i)
            {
              const unsigned int row = ((i * Z + z) * Y + y) * X + x;
              // All volumes get a row, the unweighted ones too, but the mean comes from the
              // weighted ones. Values 1000 (unweighted), 300 and 500 have the mean 400 and give
              // 600, -100 and 100.
              m_b[row] = measured[i] - meanMeasured;
              m_A(row, column) += i < numPredicted ? prediction[i] : 0.0;
            }
          }
        });
    // Counts voxels, whereas the peak system counts matched peaks; both serve as the divisor of
    // the two means in FinishSystem.
    const unsigned int covered = static_cast<unsigned int>(std::count(visited.begin(), visited.end(), 1));
    m_NumCoveredDirections = covered;
    FinishSystem(tractDensity, signal, covered);
  }

  inline void FitFibersToImageFilter::CreateScalarSystem()
  {
    const auto region = m_ScalarImage->GetLargestPossibleRegion();
    fitfibers::RequireRegionAtZero(region, "scalar image");
    m_SizeX = region.GetSize(0);
    m_SizeY = region.GetSize(1);
    m_SizeZ = region.GetSize(2);
    // One row for each voxel: a scalar image has no direction, so the visitor ignores the
    // segment's end points and uses only the lengths of the pieces.
    PrepareSystem("CreateScalarSystem", 1);
    unsigned int covered = 0;
    double tractDensity = 0;
    double signal = 0;

    const DoubleImgType *geometry = m_ScalarImage;
    const itk::Vector<double, 3> spacing = m_ScalarImage->GetSpacing();
    const unsigned int X = m_SizeX, Y = m_SizeY;
    WalkTractograms(
        geometry,
        spacing,
        "CreateScalarSystem",
        false,
        [&](unsigned int column, const itk::Point<float, 3> &, const itk::Point<float, 3> &, const auto &pieces)
        {
          for (const auto &piece : pieces)
          {
            const itk::Index<3> &voxel = piece.first;
            const unsigned int x = voxel[0], y = voxel[1], z = voxel[2];
            const unsigned int row = (z * Y + y) * X + x;
            const float value = static_cast<float>(m_ScalarImage->GetPixel(voxel));
            if (m_b[row] == 0)
            {
              ++covered;
              signal += value;
            }
            tractDensity += piece.second;
            m_b[row] = value;
            // The entry is the total length of the column's fibers in this voxel: pieces of 1.5
            // and 0.5 give 2.
            m_A(row, column) += piece.second;
          }
        });
    FinishSystem(tractDensity, signal, covered);
  }

  inline vnl_vector<double> FitFibersToImageFilter::FittedVector() const
  {
    // The linear system refers to m_A and does not copy it. Once GenerateData has scaled m_A, the
    // product is in image units without a new system being built.
    vnl_vector<double> fitted(m_NumResiduals, 0.0);
    m_LinearSystem->multiply(m_Weights, fitted);
    return fitted;
  }

  namespace fitfibers
  {
    /** Four zero images on the input's grid: underexplained, overexplained,
     *  residual and fitted, each duplicated from the one before. */
    template <typename TImage, typename TZero>
    void MakeOutputImages(const TImage *input,
                          const TZero &zero,
                          typename TImage::Pointer &under,
                          typename TImage::Pointer &over,
                          typename TImage::Pointer &residual,
                          typename TImage::Pointer &fitted)
    {
      const auto duplicate = [&zero](const TImage *source)
      {
        auto duplicator = itk::ImageDuplicator<TImage>::New();
        // The duplication serves to take over regions, spacing, origin and direction; the copied
        // pixels are overwritten with zero right after.
        duplicator->SetInputImage(source);
        duplicator->Update();
        typename TImage::Pointer copy = duplicator->GetOutput();
        copy->FillBuffer(zero);
        return copy;
      };
      under = duplicate(input);
      over = duplicate(under);
      residual = duplicate(over);
      fitted = duplicate(residual);
    }
  } // namespace fitfibers

  inline void FitFibersToImageFilter::GeneratePeakOutputImages()
  {
    fitfibers::MakeOutputImages<PeakImgType>(
        m_PeakImage, 0.0f, m_UnderexplainedImage, m_OverexplainedImage, m_ResidualImage, m_FittedImage);
    const vnl_vector<double> fitted = FittedVector();
    const unsigned int X = m_SizeX, Y = m_SizeY, Z = m_SizeZ;
    // Leaves out the extra slot, which has rows in the system but no components in the image.
    const unsigned int numPeaks = m_NumDirections - 1;

    // The fitted peaks: each image peak's direction, as long as its row's fit.
    itk::Index<4> index;
    for (unsigned int p = 0; p < numPeaks; ++p)
      for (unsigned int z = 0; z < Z; ++z)
        for (unsigned int y = 0; y < Y; ++y)
          for (unsigned int x = 0; x < X; ++x)
          {
            const unsigned int row = x + X * (y + Y * (z + Z * p));
            index[0] = x;
            index[1] = y;
            index[2] = z;
            vnl_vector_fixed<float, 3> peak;
            for (unsigned int c = 0; c < 3; ++c)
            {
              index[3] = 3 * p + c;
              peak[c] = m_PeakImage->GetPixel(index);
            }
            const float norm = peak.magnitude();
            // A missing peak has no direction to scale and stays a zero vector.
            if (norm > 0)
              peak /= norm;
            // A peak (0, 3, 4) of length 5 with a fitted value of 4 becomes (0, 2.4, 3.2).
            peak *= static_cast<float>(fitted[row]);
            for (unsigned int c = 0; c < 3; ++c)
            {
              index[3] = 3 * p + c;
              m_FittedImage->SetPixel(index, peak[c]);
            }
          }

    m_Coverage = 0;
    m_Overshoot = 0;
    // From here on the member holds the sum of the signal, not a mean. GenerateData has already
    // used the mean for its scale and divides coverage and overshoot by this sum.
    m_MeanSignal = 0;
    const unsigned int numComponents = m_PeakImage->GetLargestPossibleRegion().GetSize(3);
    for (unsigned int x = 0; x < X; ++x)
      for (unsigned int y = 0; y < Y; ++y)
        for (unsigned int z = 0; z < Z; ++z)
        {
          itk::Index<3> voxel;
          voxel[0] = x;
          voxel[1] = y;
          voxel[2] = z;
          // Masked voxels add nothing to the figures and keep their zeros in the residual, over-
          // and underexplained images.
          if (m_MaskImage.IsNotNull() && m_MaskImage->GetPixel(voxel) == 0)
            continue;
          index[0] = x;
          index[1] = y;
          index[2] = z;
          vnl_vector_fixed<float, 3> original;
          vnl_vector_fixed<float, 3> prediction;
          for (unsigned int c = 0; c < numComponents; ++c)
          {
            index[3] = c;
            const float o = m_PeakImage->GetPixel(index);
            const float q = m_FittedImage->GetPixel(index);
            m_ResidualImage->SetPixel(index, o - q);
            original[c % 3] = o;
            prediction[c % 3] = q;
            // The lengths can only be compared once the third component of a peak has been read.
            if (c % 3 != 2)
              continue;
            const float originalLength = original.magnitude();
            const float predictionLength = prediction.magnitude();
            m_MeanSignal += originalLength;
            // Coverage gains the shorter of the two lengths, overshoot only what goes beyond the
            // image. An original length of 5 with a prediction of 6 adds 5 and 1; with a
            // prediction of 4 it adds 4 and 0.
            if (originalLength <= predictionLength)
            {
              const vnl_vector_fixed<float, 3> excess = prediction - original;
              m_Coverage += originalLength;
              m_Overshoot += excess.magnitude();
              for (unsigned int i = 0; i < 3; ++i)
              {
                // Goes back to the first component of the peak that ends at c: c = 5 writes
                // components 3, 4 and 5.
                index[3] = c - 2 + i;
                m_OverexplainedImage->SetPixel(index, excess[i]);
              }
            }
            else
            {
              const vnl_vector_fixed<float, 3> shortfall = original - prediction;
              m_Coverage += predictionLength;
              for (unsigned int i = 0; i < 3; ++i)
              {
                index[3] = c - 2 + i;
                m_UnderexplainedImage->SetPixel(index, shortfall[i]);
              }
            }
            index[3] = c;
          }
        }
  }

  inline void FitFibersToImageFilter::GenerateDiffOutputImages()
  {
    const unsigned int numChannels = m_DiffImage->GetVectorLength();
    VectorImgType::PixelType zero(numChannels);
    zero.Fill(0);
    fitfibers::MakeOutputImages<VectorImgType>(
        m_DiffImage, zero, m_UnderexplainedImageDiff, m_OverexplainedImageDiff, m_ResidualImageDiff, m_FittedImageDiff);
    const vnl_vector<double> fitted = FittedVector();
    const unsigned int X = m_SizeX, Y = m_SizeY, Z = m_SizeZ;
    const auto &gradients = m_SignalModel->GetGradientList();

    m_Coverage = 0;
    m_Overshoot = 0;
    m_MeanSignal = 0;
    const short *input = m_DiffImage->GetBufferPointer();
    short *fittedOut = m_FittedImageDiff->GetBufferPointer();
    short *residualOut = m_ResidualImageDiff->GetBufferPointer();
    short *overOut = m_OverexplainedImageDiff->GetBufferPointer();
    short *underOut = m_UnderexplainedImageDiff->GetBufferPointer();
    // Runs through the buffers in storage order, which holds only while x is the innermost loop
    // and z the outermost.
    std::size_t offset = 0;
    for (unsigned int z = 0; z < Z; ++z)
      for (unsigned int y = 0; y < Y; ++y)
        for (unsigned int x = 0; x < X; ++x, offset += numChannels)
        {
          if (m_NumDirections == 0)
            continue;
          // The system was built without the voxel's mean, so the same mean is computed again and
          // added back to the fitted values.
          double sum = 0;
          unsigned int n = 0;
          for (int g = 0; g < m_NumDirections; ++g)
            if (gradients.at(g).GetNorm() >= vorn::eps)
            {
              sum += input[offset + g];
              ++n;
            }
          const double mean = sum / n;
          for (int g = 0; g < m_NumDirections; ++g)
          {
            const unsigned int row = x + X * (y + Y * (z + Z * g));
            const double s = input[offset + g];
            // With mean 400, measured 300 and a fitted row of -80, the fitted value is 320 and the
            // residual -20. Coverage then gains the measured 300 and overshoot 20.
            const short fittedValue = fitfibers::SaturatedShort(fitted[row] + mean);
            const short residual = fitfibers::SaturatedShort(s - fitted[row] - mean);
            fittedOut[offset + g] = fittedValue;
            residualOut[offset + g] = residual;
            // The test sees the truncated residual, so a difference of -0.6 counts as 0 and takes
            // the other branch. Overexplained values are stored with their negative sign.
            if (residual < 0)
            {
              overOut[offset + g] = residual;
              m_Coverage += m_b[row] + mean;
              m_Overshoot -= residual;
            }
            else
            {
              underOut[offset + g] = residual;
              m_Coverage += fitted[row] + mean;
            }
            m_MeanSignal += m_b[row] + mean;
          }
        }
  }

  inline void FitFibersToImageFilter::GenerateScalarOutputImages()
  {
    fitfibers::MakeOutputImages<DoubleImgType>(m_ScalarImage,
                                               0.0,
                                               m_UnderexplainedImageScalar,
                                               m_OverexplainedImageScalar,
                                               m_ResidualImageScalar,
                                               m_FittedImageScalar);
    const vnl_vector<double> fitted = FittedVector();
    const unsigned int X = m_SizeX, Y = m_SizeY;

    m_Coverage = 0;
    m_Overshoot = 0;
    m_MeanSignal = 0;
    itk::ImageRegionIterator<DoubleImgType> it(m_FittedImageScalar, m_FittedImageScalar->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      const itk::Index<3> voxel = it.GetIndex();
      // Same numbering as in CreateScalarSystem. A voxel that no fiber reached has an empty row
      // and b = 0, so it adds nothing to coverage or signal, while a positive value there shows up
      // whole as underexplained.
      const unsigned int row = voxel[0] + X * (voxel[1] + Y * voxel[2]);
      const double d = m_ScalarImage->GetPixel(voxel) - fitted[row];
      it.Set(fitted[row]);
      m_ResidualImageScalar->SetPixel(voxel, d);
      if (d < 0)
      {
        m_OverexplainedImageScalar->SetPixel(voxel, d);
        m_Coverage += m_b[row];
        m_Overshoot -= d;
      }
      else if (d >= 0)
      {
        // Reached only through an explicit comparison: a NaN difference fails both tests and is
        // written to neither of the two images.
        m_UnderexplainedImageScalar->SetPixel(voxel, d);
        m_Coverage += fitted[row];
      }
      m_MeanSignal += m_b[row];
    }
  }

  inline void FitFibersToImageFilter::GenerateData()
  {
    // 1-2: the unknowns.
    unsigned int numUnknowns = m_Tractograms.size();
    // Must count as WalkTractograms does, skipped fibers included, or columns would not fit the
    // matrix. Without individual fibers the outlier run is switched off in the member itself.
    if (m_FitIndividualFibers)
    {
      numUnknowns = 0;
      for (const auto &bundle : m_Tractograms)
        numUnknowns += bundle->GetNumFibers();
    }
    else
      m_FilterOutliers = false;
    m_NumUnknowns = numUnknowns;
    // Everything below relies on at least one unknown: 1.0 / N, the mean, and the quantiles of the
    // sorted weights.
    if (numUnknowns == 0)
    {
      VORN_INFO << "No fibers in tractogram.";
      return;
    }

    // 3-4: the system of the input kind.
    m_FiberIndex = 0;
    m_SizeX = 0;
    m_SizeY = 0;
    m_SizeZ = 0;
    m_MeanTractDensity = 0;
    m_MeanSignal = 0;
    if (m_PeakImage.IsNotNull())
      CreatePeakSystem();
    else if (m_DiffImage.IsNotNull())
      CreateDiffSystem();
    else if (m_ScalarImage.IsNotNull())
      CreateScalarSystem();
    else
      vornThrow() << "No input image set!";

    // 5-8: cost and optimizer.
    VORN_INFO << "Initializing optimizer";
    itk::TimeProbe clock;
    clock.Start();
    const unsigned int N = numUnknowns;
    m_Costs = VnlCostFunction(N);
    // Made only after the builder has finished, since it keeps references to m_A and m_b. Both
    // must stay in place as long as it is used.
    m_LinearSystem = std::make_unique<vnl_sparse_matrix_linear_system<double>>(m_A, m_b);
    m_Costs.PrepareSystem(m_LinearSystem.get(), m_A, m_b, m_Regularization, m_GroupSizes);
    m_Weights.set_size(N);
    // All weights start equal and add up to 1, for example 0.005 each for 200 unknowns.
    m_Weights.fill(1.0 / N);
    vnl_lbfgsb minimizer(m_Costs);
    // Selection 1 means a lower bound only, which keeps the weights non-negative; the outlier run
    // below switches to 2, bounds on both sides.
    minimizer.set_bound_selection(vnl_vector<long>(N, 1));
    minimizer.set_lower_bound(vnl_vector<double>(N, 0.0));
    minimizer.set_projected_gradient_tolerance(m_GradientTolerance);
    minimizer.set_trace(m_Verbose);
    // The limit applies to evaluations of the cost, of which one iteration can take several.
    minimizer.set_max_function_evals(m_MaxIterations);

    // 9-11: regulariser and fit.
    switch (m_Regularization)
    {
    case VnlCostFunction::MSM:
      VORN_INFO << "Regularization type: MSM";
      break;
    case VnlCostFunction::VARIANCE:
      VORN_INFO << "Regularization type: VARIANCE";
      break;
    case VnlCostFunction::LASSO:
      VORN_INFO << "Regularization type: LASSO";
      break;
    case VnlCostFunction::VOXEL_VARIANCE:
      VORN_INFO << "Regularization type: VOXEL_VARIANCE";
      break;
    case VnlCostFunction::GROUP_LASSO:
      VORN_INFO << "Regularization type: GROUP_LASSO";
      break;
    case VnlCostFunction::GROUP_VARIANCE:
      VORN_INFO << "Regularization type: GROUP_VARIANCE";
      break;
    case VnlCostFunction::NONE:
      VORN_INFO << "Regularization type: NONE";
      break;
    default:
      break;
    }
    // m_Costs was made anew above, so the factor has to be copied in on each run, before minimize
    // uses it.
    m_Costs.m_Lambda = m_Lambda;
    VORN_INFO << "Using regularization factor of " << m_Costs.m_Lambda << " (λ: " << m_Lambda << ")";
    VORN_INFO << "Fitting fibers";
    minimizer.minimize(m_Weights);

    // 12: a second run with the 99% quantile as upper bound.
    if (m_FilterOutliers)
    {
      // The second run starts from the weights of the first. With 200 weights the bound is
      // sorted[198], so the largest one may have to come down; with 50 it is sorted[49], the
      // maximum itself.
      std::vector<double> sorted(m_Weights.begin(), m_Weights.end());
      std::sort(sorted.begin(), sorted.end());
      const double bound = fitfibers::Quantile(sorted, 0.99);
      VORN_INFO << "Setting upper weight bound to " << bound;
      minimizer.set_upper_bound(vnl_vector<double>(N, bound));
      minimizer.set_bound_selection(vnl_vector<long>(N, 2));
      minimizer.minimize(m_Weights);
    }

    // 13-16: statistics.
    std::vector<double> sorted(m_Weights.begin(), m_Weights.end());
    std::sort(sorted.begin(), sorted.end());
    const double sum = m_Weights.sum();
    m_MeanWeight = sum / N;
    m_MedianWeight = fitfibers::Quantile(sorted, 0.5);
    m_MinWeight = sorted.front();
    m_MaxWeight = sorted.back();
    VORN_INFO << "*************************";
    VORN_INFO << "Weight statistics";
    VORN_INFO << "Sum: " << sum;
    VORN_INFO << "Mean: " << m_MeanWeight;
    VORN_INFO << "1% quantile: " << fitfibers::Quantile(sorted, 0.01);
    VORN_INFO << "5% quantile: " << fitfibers::Quantile(sorted, 0.05);
    VORN_INFO << "25% quantile: " << fitfibers::Quantile(sorted, 0.25);
    VORN_INFO << "Median: " << m_MedianWeight;
    VORN_INFO << "75% quantile: " << fitfibers::Quantile(sorted, 0.75);
    VORN_INFO << "95% quantile: " << fitfibers::Quantile(sorted, 0.95);
    VORN_INFO << "99% quantile: " << fitfibers::Quantile(sorted, 0.99);
    VORN_INFO << "Min: " << m_MinWeight;
    VORN_INFO << "Max: " << m_MaxWeight;
    VORN_INFO << "*************************";
    VORN_INFO << "NumEvals: " << minimizer.get_num_evaluations();
    VORN_INFO << "NumIterations: " << minimizer.get_num_iterations();
    VORN_INFO << "Residual cost: " << minimizer.get_end_error();
    // Taken while A and b are still in the scale of the fit, so the value is not in image units.
    // The differences for each tractogram below compare with it and must be computed before the
    // scaling too.
    m_RMSE = m_LinearSystem->get_rms_error(m_Weights);
    VORN_INFO << "Final RMSE: " << m_RMSE;
    clock.Stop();
    const double seconds = clock.GetTotal();
    const long whole = static_cast<long>(seconds);
    // 3725 seconds print as 1h, 2m and 5s.
    VORN_INFO << "Optimization took " << static_cast<long>(seconds / 3600) << "h, " << (whole % 3600) / 60 << "m and "
              << whole % 60 << "s";

    // 17: weights into the bundles, and what each tractogram adds to the fit.
    VORN_INFO << "Weighting fibers";
    m_RmsDiffPerBundle.set_size(m_Tractograms.size());
    {
      // Whatever the loops write to std::cout is dropped; the enclosing braces bring the output
      // back before the next step.
      fitfibers::MutedStdout muted;
      if (m_FitIndividualFibers)
      {
        unsigned int offset = 0;
        for (unsigned int t = 0; t < m_Tractograms.size(); ++t)
        {
          // A fresh copy for each tractogram, so that only its own weights are zeroed. The others
          // are not fitted again: the result is how much the RMS error grows when this tractogram
          // is simply taken away.
          vnl_vector<double> without = m_Weights;
          const unsigned int numFibers = m_Tractograms[t]->GetNumFibers();
          for (unsigned int i = 0; i < numFibers; ++i)
          {
            m_Tractograms[t]->SetFiberWeight(i, static_cast<float>(m_Weights[offset + i]));
            without[offset + i] = 0;
          }
          m_RmsDiffPerBundle[t] = m_LinearSystem->get_rms_error(without) - m_RMSE;
          // Moves on to the next tractogram's first column, in the order in which WalkTractograms
          // assigned them; groups of 3 and 2 fibers start at 0 and 3.
          offset += numFibers;
        }
      }
      else
      {
        for (unsigned int t = 0; t < m_Tractograms.size(); ++t)
        {
          vnl_vector<double> without = m_Weights;
          // Here the tractogram has a single column, so one zero removes it, and all its fibers
          // receive the same weight.
          without[t] = 0;
          m_RmsDiffPerBundle[t] = m_LinearSystem->get_rms_error(without) - m_RMSE;
          m_Tractograms[t]->SetFiberWeights(static_cast<float>(m_Weights[t]));
        }
      }
    }

    // 18: back to image units. The right-hand side was brought to the scale
    // of the fibers' contributions by MeanTractDensity / MeanSignal; undoing
    // that on A and b makes A w predict the image itself.
    const double scale = m_MeanSignal / m_MeanTractDensity;
    // Both sides get the same factor, so the fitted weights remain valid. With a mean signal of
    // 500 and a density of 2 the factor is 250, which turns a b of 4 back into 1000.
    m_A *= scale;
    m_b *= scale;

    // 19-20: output images and figures.
    VORN_INFO << "Generating output images ...";
    // The order of the tests must match the one used for building, because the rows have the
    // layout of that input kind.
    if (m_PeakImage.IsNotNull())
      GeneratePeakOutputImages();
    else if (m_DiffImage.IsNotNull())
      GenerateDiffOutputImages();
    else
      GenerateScalarOutputImages();
    // Each output method has left sums in these members; dividing by the summed signal makes them
    // fractions. A coverage of 80 for a signal of 100 becomes 0.8 and is logged as 80.00%.
    m_Coverage = m_Coverage / m_MeanSignal;
    m_Overshoot = m_Overshoot / m_MeanSignal;
    VORN_INFO << "Coverage: " << std::fixed << std::setprecision(2) << 100.0 * m_Coverage << "%";
    VORN_INFO << "Overshoot: " << std::fixed << std::setprecision(2) << 100.0 * m_Overshoot << "%";
  }
} // namespace itk

#endif
