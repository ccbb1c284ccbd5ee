#ifndef itkDiffusionTensorFitImageFilter_h
#define itkDiffusionTensorFitImageFilter_h

#include <itkDiffusionTensor3D.h>
#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

namespace itk
{
  namespace TensorFitDetail
  {
    constexpr unsigned int Unknowns = 7;
    /** The unique products x_j x_k (k <= j) of a design row. */
    constexpr unsigned int Products = Unknowns * (Unknowns + 1) / 2;
    /** Volumes are handled four at a time; the arrays are padded to that. */
    constexpr unsigned int Lanes = 4;
    using Vec = double __attribute__((vector_size(32)));
    /** Four lanes on their 32-byte boundary (a Vec alone is aligned to 16 on the baseline instruction set), so
     *  that the vectors of them are allocated aligned. */
    struct alignas(32) Block
    {
      Vec v;
    };

    /** The design of one update, laid out for the per-voxel fit; the volume
     *  count padded to whole lanes with rows of zero weight. */
    struct Tables
    {
      unsigned int volumes = 0;
      unsigned int padded = 0;
      std::vector<Block> products; // padded x Products / Lanes: x_j x_k of each row
      std::vector<Block> rows;   // padded x 2: the row, then a zero
      std::vector<Block> columns;  // Unknowns x padded / Lanes: the design by columns
      std::vector<Block> plain;  // Unknowns x padded / Lanes: the plain fit's pseudo-inverse
      std::vector<Block> live;  // padded / Lanes: 1 for a volume, 0 for padding
    };

  } // namespace TensorFitDetail

  /** \class DiffusionTensorFitImageFilter
   * Log-linear tensor fit of a DWI in which every volume has its own b-value.
   *
   * A direction g of the container stands for the b-value b_ref * |g|², and every volume enters the fit at its own
   * b-value; the volumes whose b-value is at most vorn::ZeroBValueThreshold are the baselines whose mean signal the
   * threshold is compared with. Per voxel the filter fits ln S0 and the six tensor components to ln S of all volumes: first weighted by the measured signal squared, then
   * WeightedIterations times more, weighted by the squared signal of the previous fit (iteratively reweighted least
   * squares, the fit that multi-shell data need: the high-b volumes carry little signal). With WeightedIterations
   * 0 and SetOrdinaryFirstFit the fit is plain least squares.
   *
   * A voxel whose mean baseline signal (the fitted S0 when the DWI has no baseline) is 0 or below Threshold gets the
   * zero tensor. The output is in mm²/s, ITK's component order xx, xy, xz, yy, yz, zz.
   */
  template <class TDiffusionPixelType, class TTensorPixelType>
  class DiffusionTensorFitImageFilter
      : public ImageToImageFilter<VectorImage<TDiffusionPixelType, 3>, Image<DiffusionTensor3D<TTensorPixelType>, 3>>
  {
  public:
    using Self = DiffusionTensorFitImageFilter;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using Superclass =
      ImageToImageFilter<VectorImage<TDiffusionPixelType, 3>, Image<DiffusionTensor3D<TTensorPixelType>, 3>>;
    using GradientImagesType = VectorImage<TDiffusionPixelType, 3>;
    using TensorPixelType = DiffusionTensor3D<TTensorPixelType>;
    using TensorImageType = Image<TensorPixelType, 3>;
    using OutputImageRegionType = typename TensorImageType::RegionType;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DiffusionTensorFitImageFilter, ImageToImageFilter);

    /** Makes dwi the input; its component count must equal the number of directions, and every direction must be
     *  finite. Nothing changes on a refusal. */
    void SetGradientImage(const GradientDirectionContainerType *directions, const GradientImagesType *dwi);

    /** b-value of a unit-length direction, s/mm². Must be positive at the update. */
    itkSetMacro(BValue, double);
    itkGetConstMacro(BValue, double);
    /** Minimum mean baseline signal of a fitted voxel. Default 0 (every voxel whose baseline is not 0). */
    itkSetMacro(Threshold, double);
    itkGetConstMacro(Threshold, double);
    /** Reweightings after the first fit. Default 2. */
    itkSetMacro(WeightedIterations, unsigned int);
    itkGetConstMacro(WeightedIterations, unsigned int);
    /** The first fit unweighted instead of weighted by the measured signal. Default off. */
    itkSetMacro(OrdinaryFirstFit, bool);
    itkGetConstMacro(OrdinaryFirstFit, bool);

  protected:
    DiffusionTensorFitImageFilter();
    ~DiffusionTensorFitImageFilter() override = default;

    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;

  private:
    typename GradientDirectionContainerType::ConstPointer m_Directions;
    double m_BValue = 0;
    double m_Threshold = 0;
    unsigned int m_WeightedIterations = 2;
    bool m_OrdinaryFirstFit = false;

    /** Per update: the design (one row per volume: 1 and -b g gᵀ in units of 10⁻³ mm²/s) laid out for the fit,
     *  with the least-squares solution of the plain fit, and the baselines. */
    TensorFitDetail::Tables m_Tables;
    std::vector<unsigned int> m_Baselines;
  };

  // The instance in use, compiled once into libVornDiffusionModelling
  // (itkTensorFilterInstantiation.cpp).
  extern template class DiffusionTensorFitImageFilter<short, float>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkDiffusionTensorFitImageFilter.hxx"
#endif

#endif
