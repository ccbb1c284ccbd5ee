#ifndef itkDiffusionQballReconstructionImageFilter_h
#define itkDiffusionQballReconstructionImageFilter_h

#include "vornQballHelperFunctions.h"

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkNumericTraits.h>
#include <itkVector.h>
#include <itkVectorImage.h>
#include <vnl/vnl_matrix.h>

#include <vector>

namespace itk
{
  /** Numerical Q-ball reconstruction of a single-shell DWI: the ODF in a
   *  direction u is the mean of the signal over the great circle perpendicular
   *  to u, the signal being interpolated on the sphere with Gaussian kernels
   *  whose width is chosen by the condition of the kernel matrix. The whole
   *  transform is one 252 x N matrix, built at every update; a voxel costs one
   *  matrix-vector product and the normalisation of its method code.
   *
   *  Entries with a 1-norm of 0 are baselines. A gradient set on one half of
   *  the sphere is mirrored. The number of equator sampling points is derived
   *  from the first gradient set and kept for later ones. The normalisation
   *  method defaults to StandardNormalization (0), the view's fallback; codes
   *  outside 0-3 act as NoNormalization. An ODF with a NaN value becomes all
   *  zero. The mean baseline per voxel comes from GetBZeroImage() after Update().
   *
   *  Only <short, short, float, 252, 252> exists. */
  template <class TReferenceImagePixelType,
            class TGradientImagePixelType,
            class TOdfPixelType,
            int NrOdfDirections,
            int NrBasisFunctionCenters = NrOdfDirections>
  class DiffusionQballReconstructionImageFilter
    : public ImageToImageFilter<Image<TReferenceImagePixelType, 3>, Image<Vector<TOdfPixelType, NrOdfDirections>, 3>>
  {
  public:
    static_assert(NrBasisFunctionCenters == NrOdfDirections, "the kernels are centred on the ODF directions");

    enum NormalizationMethod
    {
      StandardNormalization = 0,
      ZeroBvalueNormalization = 1,
      ZeroNormalization = 2,
      NoNormalization = 3
    };

    using ReferencePixelType = TReferenceImagePixelType;
    using GradientPixelType = TGradientImagePixelType;
    using OdfPixelType = Vector<TOdfPixelType, NrOdfDirections>;
    using OdfImageType = Image<OdfPixelType, 3>;
    using OutputImageType = OdfImageType;
    using ReferenceImageType = Image<TReferenceImagePixelType, 3>;
    using GradientImagesType = VectorImage<TGradientImagePixelType, 3>;
    using BZeroImageType = Image<float, 3>;
    using GradientDirectionContainerType = vorn::GradientDirectionsContainerType;
    using GradientDirectionType = vorn::GradientDirectionType;

    using Self = DiffusionQballReconstructionImageFilter;
    using Superclass = ImageToImageFilter<ReferenceImageType, OdfImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using OutputImageRegionType = typename OdfImageType::RegionType;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DiffusionQballReconstructionImageFilter, ImageToImageFilter);

    /** Copies the directions (the caller's container is untouched), scales the
     *  non-baseline ones to unit length and makes the DWI input 0. Throws
     *  itk::ExceptionObject for a non-finite direction or a direction count
     *  that differs from the DWI's component count; the filter is then left
     *  exactly as it was. */
    void SetGradientImage(const GradientDirectionContainerType *directions, const GradientImagesType *dwi);

    /** Input 0; null when none is set. */
    virtual const GradientImagesType *GetReferenceImage() const
    {
      return dynamic_cast<const GradientImagesType *>(this->ProcessObject::GetInput(0));
    }

    /** Direction i of the reconstruction (unit length, container order, followed
     *  by their negations while the set is mirrored). Throws when i is not
     *  below their count. */
    virtual GradientDirectionType GetGradientDirection(unsigned int i) const;

    itkSetMacro(Threshold, ReferencePixelType);
    itkGetConstMacro(Threshold, ReferencePixelType);
    itkSetMacro(NormalizationMethod, int);
    itkGetConstMacro(NormalizationMethod, int);
    itkSetMacro(BValue, float);
    virtual const float &GetBValue() const { return m_BValue; }

    /** The mean baseline value of every voxel; null before the first update. */
    typename BZeroImageType::Pointer GetBZeroImage() { return m_BZeroImage; }

    /** N: the number of non-baseline directions, doubled while mirrored. */
    itkGetConstMacro(NumberOfGradientDirections, unsigned int);
    /** E: the sampling points on each equator; 0 until the first update. */
    itkGetConstMacro(NumberOfEquatorSamplingPoints, unsigned int);
    /** The 252 x N matrix of the last update. */
    const vnl_matrix<float> &GetReconstructionMatrix() const { return m_ReconstructionMatrix; }

  protected:
    DiffusionQballReconstructionImageFilter() = default;
    ~DiffusionQballReconstructionImageFilter() override = default;

    void PrintSelf(std::ostream &os, Indent indent) const override;
    void ComputeReconstructionMatrix();
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;

  private:
    vnl_matrix<float> m_ReconstructionMatrix;
    /** The filter's copy of the directions and their split, made by SetGradientImage. */
    vorn::qball::GradientSplit m_Gradients;
    unsigned int m_NumberOfGradientDirections = 0;
    unsigned int m_NumberOfEquatorSamplingPoints = 0;
    unsigned int m_NumberOfBaselineImages = 1;
    ReferencePixelType m_Threshold = NumericTraits<TReferenceImagePixelType>::NonpositiveMin();
    float m_BValue = 1.0f;
    /** 3 until SetGradientImage accepted a DWI, then 1 (all gradients in one vector image). */
    int m_InputMode = 3;
    typename BZeroImageType::Pointer m_BZeroImage;
    int m_NormalizationMethod = StandardNormalization;

  };

  extern template class DiffusionQballReconstructionImageFilter<short, short, float, 252, 252>;
} // namespace itk

#endif
