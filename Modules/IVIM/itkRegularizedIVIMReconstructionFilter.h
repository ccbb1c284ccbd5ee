#ifndef itkRegularizedIVIMReconstructionFilter_h
#define itkRegularizedIVIMReconstructionFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVector.h>
#include <itkVectorImage.h>

#include <vnl/vnl_vector.h>

namespace itk
{
  /** \class RegularizedIVIMReconstructionFilter
   *  \brief Refines an (f, D, D*) parameter image by a number of update steps
   *  (RegularizedIVIMReconstructionSingleIteration) against the measured
   *  signal of the reference image; one progress line per step on standard
   *  output. With no steps the output is a copy of the input.
   */
  template <class TInputPixel, class TOutputPixel, class TRefPixelType>
  class RegularizedIVIMReconstructionFilter
      : public ImageToImageFilter<Image<Vector<TInputPixel, 3>, 3>, Image<Vector<TInputPixel, 3>, 3>>
  {
  public:
    using Self = RegularizedIVIMReconstructionFilter;
    using Superclass = ImageToImageFilter<Image<Vector<TInputPixel, 3>, 3>, Image<Vector<TInputPixel, 3>, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(RegularizedIVIMReconstructionFilter, ImageToImageFilter);

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using RefImageType = VectorImage<TRefPixelType, 3>;

    itkSetMacro(Lambda, double);
    itkGetMacro(Lambda, double);
    itkSetMacro(NumberIterations, int);
    itkGetMacro(NumberIterations, int);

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
    RegularizedIVIMReconstructionFilter() = default;
    ~RegularizedIVIMReconstructionFilter() override = default;

    void PrintSelf(std::ostream &os, Indent indent) const override { Superclass::PrintSelf(os, indent); }
    /** Every step works on the whole image. */
    void GenerateInputRequestedRegion() override;
    void GenerateData() override;

  private:
    double m_Lambda = 1.0;
    int m_NumberIterations = 10;
    typename RefImageType::Pointer m_ReferenceImage;
    vnl_vector<double> m_BValues;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkRegularizedIVIMReconstructionFilter.hxx"
#endif

#endif
