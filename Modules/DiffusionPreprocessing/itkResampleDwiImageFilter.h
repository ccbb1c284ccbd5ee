#ifndef itkResampleDwiImageFilter_h
#define itkResampleDwiImageFilter_h

#include <itkImageToImageFilter.h>
#include <itkVector.h>
#include <itkVectorImage.h>

namespace itk
{
  /** \class ResampleDwiImageFilter
   *  \brief Resamples every channel of a DWI onto a new voxel grid.
   *
   *  The grid is given either directly (SetOutputSpacing and SetOutputRegion) or
   *  through one of the grid setters, which read the input and must therefore
   *  follow SetInput. The outer corner of the first voxel stays where it was in
   *  world space; the direction is kept. Gradient directions and b-values are
   *  not touched: resampling changes the grid, not the diffusion encoding.
   *
   *  The input must be up to date before Update: the filter does not bring its
   *  input's pipeline up to date.
   */
  template <class TScalarType>
  class ResampleDwiImageFilter : public ImageToImageFilter<VectorImage<TScalarType, 3>, VectorImage<TScalarType, 3>>
  {
  public:
    enum InterpolationMode
    {
      NearestNeighbour = 0,
      Linear = 1,
      BSpline = 2,
      WindowedSinc = 3
    };

    using Self = ResampleDwiImageFilter;
    using Superclass = ImageToImageFilter<VectorImage<TScalarType, 3>, VectorImage<TScalarType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(ResampleDwiImageFilter, ImageToImageFilter);

    using DwiImageType = VectorImage<TScalarType, 3>;
    using ScalarImageType = Image<TScalarType, 3>;
    using DoubleVectorType = Vector<double, 3>;
    using RegionType = ImageRegion<3>;

    /** The grid as the caller computed it. Neither marks the filter modified. */
    void SetOutputSpacing(DoubleVectorType spacing) { m_OutputSpacing = spacing; }
    void SetOutputRegion(RegionType region) { m_OutputRegion = region; }

    /** Per axis: spacing S/a, the input's start index, size trunc(N·a). */
    void SetSamplingFactor(const DoubleVectorType &factor);
    /** Per axis: spacing a, the input's start index, size trunc(N·S/a). */
    void SetNewSpacing(const DoubleVectorType &spacing);
    /** The given region; per axis spacing S·N/n. */
    void SetNewImageSize(const RegionType &region);

    /** Any value other than the four modes resamples linearly. */
    virtual void SetInterpolation(InterpolationMode mode);

    void UpdateOutputInformation() override;
    /** Nothing is requested of the input: it is used as it stands. */
    void PropagateRequestedRegion(DataObject *) override {}

  protected:
    ResampleDwiImageFilter();
    ~ResampleDwiImageFilter() override = default;

    void GenerateData() override;

    DoubleVectorType m_OutputSpacing;
    RegionType m_OutputRegion;
    int m_Interpolation;

  private:
    const DwiImageType *InputForGrid() const;
    void RequirePositive(const DoubleVectorType &values, const char *what) const;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkResampleDwiImageFilter.hxx"
#endif

#endif
