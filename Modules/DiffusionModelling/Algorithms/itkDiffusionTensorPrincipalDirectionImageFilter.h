#ifndef itkDiffusionTensorPrincipalDirectionImageFilter_h
#define itkDiffusionTensorPrincipalDirectionImageFilter_h

#include <itkDiffusionTensor3D.h>
#include <itkImageToImageFilter.h>

namespace itk
{
  /** \class DiffusionTensorPrincipalDirectionImageFilter
   * The eigenvector of the largest eigenvalue of every tensor, as a one-peak image (nx, ny, nz, 3) of unit vectors,
   * of vectors scaled by FA, or of polar triples (r, φ, θ).
   *
   * Output 0 counts the directions per voxel: 0 where the mask is 0 or the trace is 0, else 1 (a voxel below the FA
   * threshold gets count 1 and a zero vector). Each run installs a new count image and a new peak image, so fetch
   * both after Update(). A mask must have the input's largest possible region and be buffered over it; an update
   * with any other mask throws itk::ExceptionObject.
   */
  template <class TTensorPixelType>
  class DiffusionTensorPrincipalDirectionImageFilter
      : public ImageToImageFilter<Image<DiffusionTensor3D<TTensorPixelType>, 3>, Image<unsigned char, 3>>
  {
  public:
    typedef DiffusionTensorPrincipalDirectionImageFilter Self;
    typedef ImageToImageFilter<Image<DiffusionTensor3D<TTensorPixelType>, 3>, Image<unsigned char, 3>> Superclass;
    typedef SmartPointer<Self> Pointer;
    typedef SmartPointer<const Self> ConstPointer;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DiffusionTensorPrincipalDirectionImageFilter, ImageToImageFilter);

    typedef DiffusionTensor3D<TTensorPixelType> TensorType;
    typedef Image<TensorType, 3> InputImageType;
    typedef Image<unsigned char, 3> ItkUcharImgType;
    typedef Image<float, 4> PeakImageType;
    typedef typename Superclass::OutputImageRegionType OutputImageRegionType;

    itkSetMacro(MaskImage, ItkUcharImgType::Pointer);
    itkSetMacro(NormalizeVectors, bool);
    itkSetMacro(UsePolarCoordinates, bool);
    itkSetMacro(FaThreshold, float);
    /** The peak image of the last run; null before the first. */
    itkGetMacro(PeakImage, PeakImageType::Pointer);

  protected:
    DiffusionTensorPrincipalDirectionImageFilter() { this->SetNumberOfRequiredInputs(1); }
    ~DiffusionTensorPrincipalDirectionImageFilter() override = default;

    void PrintSelf(std::ostream &, Indent) const override {}
    void GenerateInputRequestedRegion() override;
    /** The outputs are made in BeforeThreadedGenerateData. */
    void AllocateOutputs() override {}
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;
    void AfterThreadedGenerateData() override {}

  private:
    bool m_NormalizeVectors = true;
    ItkUcharImgType::Pointer m_MaskImage;
    PeakImageType::Pointer m_PeakImage;
    bool m_UsePolarCoordinates = false;
    float m_FaThreshold = 0.2f;

    // The mask of the current run: the one set, or an all-ones image for this run only.
    ItkUcharImgType::Pointer m_RunMask;
  };

  // The instance in use, compiled once into libVornDiffusionModelling
  // (itkTensorFilterInstantiation.cpp).
  extern template class DiffusionTensorPrincipalDirectionImageFilter<float>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkDiffusionTensorPrincipalDirectionImageFilter.hxx"
#endif

#endif
