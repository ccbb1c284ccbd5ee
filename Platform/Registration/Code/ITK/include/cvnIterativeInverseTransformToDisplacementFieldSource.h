/*
 * Inverts a spatial transform numerically and delivers the result as an ITK image source. The
 * setters describe the grid and the search, GenerateOutputInformation publishes the grid, and
 * GenerateData does the work in one pass. It samples the negated forward field, lets an inner warp
 * filter write the first guess into the output buffer, and then has refine improve that buffer in
 * place, with error as the measure. All steps take the same zero-based grid from region(), so
 * their voxels correspond one to one.
 */
#ifndef cvnIterativeInverseTransformToDisplacementFieldSource_h
#define cvnIterativeInverseTransformToDisplacementFieldSource_h

#include <cmath>

#include "itkImageRegionIteratorWithIndex.h"
#include "itkImageSource.h"
#include "itkProgressReporter.h"
#include "itkTimeProbe.h"
#include "itkTransform.h"
#include "itkVectorLinearInterpolateImageFunction.h"
#include "itkWarpVectorImageFilter.h"

namespace itk
{
  namespace cvn
  {
    /** The displacement field of the inverse of any transform T on a regular
     *  grid: for every grid point x a d(x) with T(x + d(x)) close to x.
     *
     *  First guess: the negated forward field n(p) = p - T(p), warped by
     *  itself (d0(x) = n(x + n(x)), linear interpolation). Then, per point and
     *  in the calling thread, a pattern search around x + d: six probes (each
     *  axis +/- step, step starting at spacing[0] for all axes) per iteration,
     *  the best strictly better probe becomes the centre, the step halves when
     *  none improved. A point ends after NumberOfIterations iterations or once
     *  its error |T(y) - x| falls strictly below StopValue (tested after an
     *  iteration). 0 iterations give the first guess. The source never writes
     *  null vectors: an unconverged point keeps the best point found. */
    template <class TOutputImage, class TScalarType = double>
    class IterativeInverseTransformToDisplacementFieldSource : public ImageSource<TOutputImage>
    {
    public:
      using Self = IterativeInverseTransformToDisplacementFieldSource;
      using Superclass = ImageSource<TOutputImage>;
      using Pointer = SmartPointer<Self>;
      using ConstPointer = SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(IterativeInverseTransformToDisplacementFieldSource, ImageSource);

      static constexpr unsigned int ImageDimension = TOutputImage::ImageDimension;
      using OutputImageType = TOutputImage;
      using OutputImagePointer = typename OutputImageType::Pointer;
      using PixelType = typename OutputImageType::PixelType;
      using RegionType = typename OutputImageType::RegionType;
      using SizeType = typename OutputImageType::SizeType;
      using SpacingType = typename OutputImageType::SpacingType;
      using OriginPointType = typename OutputImageType::PointType;
      using DirectionType = typename OutputImageType::DirectionType;
      using TransformType = Transform<TScalarType, ImageDimension, ImageDimension>;
      using TransformConstPointer = typename TransformType::ConstPointer;

      // As in the other setters, Modified() is called only on a real change, so setting the same
      // value again does not make the pipeline recompute the field.
      virtual void SetNumberOfIterations(unsigned int value)
      {
        if (m_NumberOfIterations != value)
        {
          m_NumberOfIterations = value;
          this->Modified();
        }
      }
      virtual unsigned int GetNumberOfIterations() const { return m_NumberOfIterations; }

      virtual void SetStopValue(double value)
      {
        // Written as a negated equality, so a NaN counts as a change.
        if (!(m_StopValue == value))
        {
          m_StopValue = value;
          this->Modified();
        }
      }
      virtual double GetStopValue() const { return m_StopValue; }

      // The comparison is by pointer. After editing the parameters of a transform that is already
      // set, the caller has to call Modified() on this source to get a new field.
      virtual void SetTransform(const TransformType *transform)
      {
        if (m_Transform.GetPointer() != transform)
        {
          m_Transform = transform;
          this->Modified();
        }
      }
      virtual const TransformType *GetTransform() const { return m_Transform.GetPointer(); }

      virtual void SetSize(const SizeType &size)
      {
        if (size != m_Size)
        {
          m_Size = size;
          this->Modified();
        }
      }
      virtual const SizeType &GetSize() const { return m_Size; }

      virtual void SetSpacing(const SpacingType &spacing)
      {
        if (differs(spacing, m_Spacing))
        {
          m_Spacing = spacing;
          this->Modified();
        }
      }
      virtual const SpacingType &GetSpacing() const { return m_Spacing; }

      virtual void SetOrigin(const OriginPointType &origin)
      {
        if (differs(origin, m_Origin))
        {
          m_Origin = origin;
          this->Modified();
        }
      }
      virtual const OriginPointType &GetOrigin() const { return m_Origin; }

      virtual void SetDirection(const DirectionType &direction)
      {
        bool changed = false;
        for (unsigned int r = 0; r < ImageDimension; ++r)
          for (unsigned int c = 0; c < ImageDimension; ++c)
            if (!(direction[r][c] == m_Direction[r][c]))
              changed = true;
        if (changed)
        {
          m_Direction = direction;
          this->Modified();
        }
      }
      virtual const DirectionType &GetDirection() const { return m_Direction; }

    protected:
      // Without any setter call the grid has 64 points per axis, which is 262144 points in 3-D, at
      // unit spacing. The transform has no default and must be set before an update.
      IterativeInverseTransformToDisplacementFieldSource()
      {
        m_Size.Fill(64);
        m_Spacing.Fill(1.0);
        m_Origin.Fill(0.0);
        m_Direction.SetIdentity();
      }
      ~IterativeInverseTransformToDisplacementFieldSource() override = default;

      void PrintSelf(std::ostream &os, Indent indent) const override
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Number of iterations: " << m_NumberOfIterations << std::endl;
        os << indent << "Stop value:           " << m_StopValue << " mm" << std::endl;
        os << indent << "Elapsed time:         " << m_ElapsedTime << " sec" << std::endl;
        os << indent << "Output spacing:       " << m_Spacing << std::endl;
        os << indent << "Output size:          " << m_Size << std::endl;
        os << indent << "Output origin:        " << m_Origin << std::endl;
        os << indent << "Output direction:     " << m_Direction << std::endl;
        os << indent << "Transform:            ";
        if (m_Transform.IsNotNull())
          m_Transform->Print(os, 0);
        else
          os << "(null)";
        os << std::endl << std::endl;
      }

      // Publishes the grid without allocating voxels, so that filters downstream can plan their
      // regions before GenerateData runs. It must describe the same grid as GenerateData. The
      // values come from the members because a source has no input image to copy them from.
      void GenerateOutputInformation() override
      {
        OutputImageType *output = this->GetOutput(0);
        if (!output)
          return;
        output->SetLargestPossibleRegion(region());
        output->SetSpacing(m_Spacing);
        output->SetOrigin(m_Origin);
        output->SetDirection(m_Direction);
      }

      void GenerateData() override
      {
        TimeProbe probe;
        probe.Start();

        // Tested before any image is allocated, so a missing transform leaves the output
        // untouched.
        if (m_Transform.IsNull())
          itkExceptionMacro("\n Transform is missing.");
        OutputImageType *output = this->GetOutput(0);
        const RegionType grid = region();

        // Negated forward field n(p) = p - T(p).
        OutputImagePointer negated = OutputImageType::New();
        negated->SetRegions(grid);
        negated->SetSpacing(m_Spacing);
        negated->SetOrigin(m_Origin);
        negated->SetDirection(m_Direction);
        // The buffer is left uninitialised, which works because the loop below writes every pixel
        // of the grid.
        negated->Allocate(false);
        // Example: for a pure shift T(p) = p + (2, 0, 0) every n is (-2, 0, 0), which is already
        // the exact inverse displacement. For other transforms n(x) belongs to the wrong point,
        // which the warp below corrects in part.
        for (ImageRegionIteratorWithIndex<OutputImageType> it(negated, grid); !it.IsAtEnd(); ++it)
        {
          typename OutputImageType::PointType p;
          negated->TransformIndexToPhysicalPoint(it.GetIndex(), p);
          const typename TransformType::OutputPointType q = m_Transform->TransformPoint(p);
          PixelType n;
          for (unsigned int k = 0; k < ImageDimension; ++k)
            n[k] = p[k] - q[k];
          it.Set(n);
        }

        // All three regions are set to the full grid, so a smaller request from downstream is
        // widened and refine visits every point.
        output->SetLargestPossibleRegion(grid);
        output->SetBufferedRegion(grid);
        output->SetRequestedRegion(grid);
        output->SetSpacing(m_Spacing);
        output->SetOrigin(m_Origin);
        output->SetDirection(m_Direction);
        output->Allocate(false);

        // First guess: the negated field warped by itself.
        using WarperType = WarpVectorImageFilter<OutputImageType, OutputImageType, OutputImageType>;
        using InterpolatorType = VectorLinearInterpolateImageFunction<OutputImageType, double>;
        typename WarperType::Pointer warper = WarperType::New();
        warper->SetInterpolator(InterpolatorType::New());
        warper->SetInput(negated);
        // The same image serves as input and as displacement field, which yields n(x + n(x)).
        // Where x + n(x) leaves the grid the filter writes its edge padding, a zero vector by
        // default, so the search there starts from x itself.
        warper->SetDisplacementField(negated);
        warper->SetOutputSpacing(m_Spacing);
        warper->SetOutputOrigin(m_Origin);
        warper->SetOutputDirection(m_Direction);
        // The inner filter is given this source's output, so it writes into that buffer. Grafting
        // its output back afterwards carries over the regions and geometry it has set.
        warper->GraftOutput(output);
        warper->UpdateLargestPossibleRegion();
        this->GraftOutput(warper->GetOutput());
        output = this->GetOutput(0);

        // Zero iterations must skip refine altogether, since its loop runs one iteration before it
        // tests the count.
        if (m_NumberOfIterations > 0)
          refine(output);

        probe.Stop();
        // The probe is started and stopped once per run, so the mean is the time of this run.
        m_ElapsedTime = probe.GetMean();
      }

    private:
      RegionType region() const
      {
        RegionType result;
        typename RegionType::IndexType start;
        start.Fill(0);
        result.SetIndex(start);
        result.SetSize(m_Size);
        return result;
      }

      // Euclidean distance in physical units between T(y) and the grid point x. The root is needed
      // so that the value can be compared with m_StopValue.
      double error(const typename TransformType::InputPointType &y, const typename OutputImageType::PointType &x) const
      {
        const typename TransformType::OutputPointType mapped = m_Transform->TransformPoint(y);
        double sum = 0.0;
        for (unsigned int k = 0; k < ImageDimension; ++k)
          sum += (mapped[k] - x[k]) * (mapped[k] - x[k]);
        return std::sqrt(sum);
      }

      // Improves the first guess in place. Each point reads only its own guess and writes only its
      // own pixel, so no point depends on the result of another.
      void refine(OutputImageType *output)
      {
        const SizeValueType total = static_cast<SizeValueType>(m_Size[0]) * m_Size[1] * m_Size[2] *
                                    static_cast<SizeValueType>(m_NumberOfIterations);
        ProgressReporter progress(this, 0, total, 100, 0.0f, 1.0f);

        for (ImageRegionIteratorWithIndex<OutputImageType> it(output, output->GetRequestedRegion()); !it.IsAtEnd();
             ++it)
        {
          typename OutputImageType::PointType x;
          output->TransformIndexToPhysicalPoint(it.GetIndex(), x);
          const PixelType guess = it.Get();
          typename TransformType::InputPointType y;
          for (unsigned int k = 0; k < ImageDimension; ++k)
            y[k] = x[k] + guess[k];
          typename TransformType::InputPointType best = y;
          double err = error(y, x);
          double step = m_Spacing[0];

          unsigned int r = 0;
          // Example along one axis with T(y) = y + 3, x = 10, spacing 2 and a zero guess: y = 10
          // has error 3. Iteration 1 probes 12 (error 5) and 8 (error 1) and moves to 8. Iteration
          // 2 probes 10 (error 3) and 6 (error 1, not strictly better), so the step halves to 1.
          // Iteration 3 probes 9 and 7, and 7 has error 0, which gives the displacement -3.
          while (true)
          {
            for (unsigned int k = 0; k < ImageDimension; ++k)
            {
              const double centre = y[k];
              for (const double offset : { step, -step })
              {
                y[k] = centre + offset;
                const double e = error(y, x);
                // The strict comparison means err never grows, so the result is never worse than
                // the first guess. On a tie the earlier probe wins, that is the lower axis, and
                // +step before -step. A NaN error never wins.
                if (e < err)
                {
                  err = e;
                  best = y;
                }
              }
              // Restoring the centre makes each probe differ from it along one axis only; the move
              // to the best probe waits until all axes have been tried.
              y[k] = centre;
            }
            // Has to be worked out before y takes the value of best, because that assignment
            // removes the difference it looks for.
            bool same = true;
            for (unsigned int k = 0; k < ImageDimension; ++k)
              if (!(best[k] == y[k]))
                same = false;
            y = best;
            // With the default stop value 0.0 this is never true, so a point then uses all its
            // iterations, even after an exact hit.
            if (err < m_StopValue)
              break;
            if (++r >= m_NumberOfIterations)
              break;
            // A step that led to a better centre is kept, so the search can cross several step
            // lengths; it shrinks only when the best point lies within the current step.
            if (same)
              step *= 0.5;
          }

          // Stored relative to the grid point, in the same sense as the first guess: x plus the
          // pixel gives the point that T maps close to x.
          PixelType result;
          for (unsigned int k = 0; k < ImageDimension; ++k)
            result[k] = best[k] - x[k];
          it.Set(result);
          progress.CompletedPixel();
        }
      }

      // Exact comparison by component, for any type with operator[]. A NaN component counts as
      // different, even from itself.
      template <class TArray>
      static bool differs(const TArray &a, const TArray &b)
      {
        for (unsigned int k = 0; k < ImageDimension; ++k)
          if (!(a[k] == b[k]))
            return true;
        return false;
      }

      unsigned int m_NumberOfIterations = 5;
      double m_StopValue = 0.0;
      // Seconds taken by the last completed GenerateData; it is only reported by PrintSelf.
      double m_ElapsedTime = 0.0;
      // A counted reference, so the transform stays alive as long as the source holds it.
      TransformConstPointer m_Transform;
      SizeType m_Size;
      SpacingType m_Spacing;
      OriginPointType m_Origin;
      DirectionType m_Direction;

      IterativeInverseTransformToDisplacementFieldSource(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace cvn
} // namespace itk

#endif
