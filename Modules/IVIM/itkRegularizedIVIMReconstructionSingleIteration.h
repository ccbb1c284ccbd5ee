#ifndef itkRegularizedIVIMReconstructionSingleIteration_h
#define itkRegularizedIVIMReconstructionSingleIteration_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVector.h>
#include <itkVectorImage.h>

#include <vnl/vnl_vector.h>

namespace itk
{
  /** \class RegularizedIVIMReconstructionSingleIteration
   *  \brief One update step of an (f, D, D*) parameter image against the
   *  measured high-b signal: f and D move down the gradient of the squared
   *  residuals of (1 - f) exp(-b D), and D is pulled towards its six face
   *  neighbours with weights from the local variation of D. D* becomes 0.
   *
   *  The reference image holds the measured signal per voxel, one component
   *  per b-value; -100000 marks a measurement that is not used.
   */
  template <class TInputPixel, class TOutputPixel, class TRefPixelType>
  class RegularizedIVIMReconstructionSingleIteration
      : public ImageToImageFilter<Image<Vector<TInputPixel, 3>, 3>, Image<Vector<TOutputPixel, 3>, 3>>
  {
  public:
    using Self = RegularizedIVIMReconstructionSingleIteration;
    using Superclass = ImageToImageFilter<Image<Vector<TInputPixel, 3>, 3>, Image<Vector<TOutputPixel, 3>, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(RegularizedIVIMReconstructionSingleIteration, ImageToImageFilter);

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;
    using RefImageType = VectorImage<TRefPixelType, 3>;
    using LocalVariationImageType = Image<float, 3>;

    itkSetMacro(Lambda, double);
    itkGetMacro(Lambda, double);

    void SetReferenceImage(RefImageType *reference)
    {
      m_ReferenceImage = reference;
      this->Modified();
    }
    void SetBValues(const vnl_vector<double> &bValues)
    {
      m_BValues = bValues;
      this->Modified();
    }

  protected:
    RegularizedIVIMReconstructionSingleIteration();
    ~RegularizedIVIMReconstructionSingleIteration() override = default;

    void PrintSelf(std::ostream &os, Indent indent) const override { Superclass::PrintSelf(os, indent); }
    void GenerateInputRequestedRegion() override;
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread) override;

  private:
    typename LocalVariationImageType::Pointer m_LocalVariation;
    typename RefImageType::Pointer m_ReferenceImage;
    double m_Lambda = 1.0;
    vnl_vector<double> m_BValues;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkRegularizedIVIMReconstructionSingleIteration.hxx"
#endif

#endif
