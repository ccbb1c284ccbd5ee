#ifndef itkTensorReconstructionWithEigenvalueCorrectionFilter_h
#define itkTensorReconstructionWithEigenvalueCorrectionFilter_h

#include <itkDiffusionTensor3D.h>
#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>

namespace itk
{
  /** \class TensorReconstructionWithEigenvalueCorrectionFilter
   * Log-linear least-squares tensor fit that repairs implausible signals.
   *
   * After a first fit, voxels whose tensor has an eigenvalue at or below 10^-5 mm²/s get their baseline values and
   * their out-of-range diffusion-weighted values replaced by the mean of their neighbours, and are fitted again, as
   * long as the number of failing voxels goes down. The DWI is set with SetGradientImage (a VectorImage of one
   * component per gradient direction); the output is in mm²/s.
   *
   * Every pass reads the neighbours from a snapshot taken at its start, so the result does not depend on the number
   * of OpenMP threads. The whole image is always computed, whatever region is requested.
   *
   * An update throws itk::ExceptionObject when the reference b-value is unset or not positive, when the DWI has no
   * baseline volume (b at most vorn::ZeroBValueThreshold) or when it has fewer than six diffusion-weighted directions.
   */
  template <class TDiffusionPixelType, class TTensorPixelType>
  class TensorReconstructionWithEigenvalueCorrectionFilter
      : public ImageToImageFilter<Image<TDiffusionPixelType, 3>, Image<DiffusionTensor3D<TTensorPixelType>, 3>>
  {
  public:
    typedef TensorReconstructionWithEigenvalueCorrectionFilter Self;
    typedef SmartPointer<Self> Pointer;
    typedef SmartPointer<const Self> ConstPointer;
    typedef ImageToImageFilter<Image<TDiffusionPixelType, 3>, Image<DiffusionTensor3D<TTensorPixelType>, 3>> Superclass;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(TensorReconstructionWithEigenvalueCorrectionFilter, ImageToImageFilter);

    typedef TDiffusionPixelType GradientPixelType;
    typedef VectorImage<GradientPixelType, 3> GradientImagesType;
    typedef DiffusionTensor3D<TTensorPixelType> TensorPixelType;
    typedef Image<TensorPixelType, 3> TensorImageType;
    typedef Image<short, 3> MaskImageType;
    typedef vnl_vector_fixed<double, 3> GradientDirectionType;
    typedef VectorContainer<unsigned int, GradientDirectionType> GradientDirectionContainerType;

    /** Makes dwi input 0. Its component count must equal the number of directions; nothing changes otherwise. */
    void SetGradientImage(const GradientDirectionContainerType *directions, const GradientImagesType *dwi);

    /** b-value of a unit-length direction, in s/mm². Must be set before an update. */
    itkSetMacro(ReferenceBValue, float);

    /** Minimum mean baseline signal of a voxel that is fitted (strictly greater). Default 50. */
    itkSetMacro(B0Threshold, double);

    /** The matrices and vectors of the last update. */
    virtual vnl_matrix<double> GetPseudoInverse() const { return m_PseudoInverse; }
    virtual vnl_matrix<double> GetDesignMatrix() const { return m_DesignMatrix; }
    virtual vnl_vector<double> GetScaledBValues() const { return m_BVec; }
    virtual vnl_vector<short> GetBaselineMask() const { return m_B0Mask; }

  protected:
    TensorReconstructionWithEigenvalueCorrectionFilter();
    ~TensorReconstructionWithEigenvalueCorrectionFilter() override = default;

    void GenerateInputRequestedRegion() override;
    void EnlargeOutputRequestedRegion(DataObject *output) override;
    void GenerateData() override;

  private:
    /** Raw views of the per-update images; voxel v of the region holds its N signal values at signal[v * N]. */
    struct Volume
    {
      GradientPixelType *signal = nullptr;
      short *mask = nullptr;
      TensorPixelType *tensors = nullptr;
      long long sx = 0, sy = 0, sz = 0;
      unsigned int numberOfComponents = 0;
      long long NumberOfVoxels() const { return sx * sy * sz; }
    };

    bool NeighbourMean(const GradientPixelType *snapshot,
                       const Volume &volume,
                       long long voxel,
                       unsigned int component,
                       double &mean) const;
    void BaselinePass(Volume &volume) const;
    /** Replaces the components that pick(values) selects by their neighbour mean, in every voxel whose mask is at
     * least minimumMask; a voxel with a component that has no mean leaves the mask. */
    template <class TPicker>
    void ReplacementPass(Volume &volume, short minimumMask, TPicker pick) const;
    void RepairPass(Volume &volume) const;
    void FitPass(Volume &volume) const;
    unsigned int CheckPass(Volume &volume) const;
    void CorrectionPass(Volume &volume) const;
    static void RaiseMask(Volume &volume, short threshold, short value);
    double MeanBaseline(const GradientPixelType *values) const;

    unsigned int m_NumberOfGradientDirections = 0;
    typename GradientDirectionContainerType::ConstPointer m_GradientDirectionContainer;
    float m_ReferenceBValue;
    unsigned int m_NumberOfBaselineImages = 0;
    double m_B0Threshold = 50.0;
    MaskImageType::Pointer m_MaskImage;
    vnl_matrix<double> m_PseudoInverse;
    vnl_matrix<double> m_DesignMatrix;
    vnl_vector<double> m_BVec;
    vnl_vector<short> m_B0Mask;
    typename GradientImagesType::Pointer m_CorrectedDiffusionVolumes;

    // Per-update working values: the baseline count and the attenuation bounds of the diffusion-weighted directions.
    unsigned int m_NumberOfBaselines = 0;
    vnl_vector<double> m_LowerBounds;
    vnl_vector<double> m_UpperBounds;
  };

  // The instance in use, compiled once into libVornDiffusionModelling
  // (itkTensorFilterInstantiation.cpp).
  extern template class TensorReconstructionWithEigenvalueCorrectionFilter<short, float>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.hxx"
#endif

#endif
