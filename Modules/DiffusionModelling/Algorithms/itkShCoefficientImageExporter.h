#ifndef itkShCoefficientImageExporter_h
#define itkShCoefficientImageExporter_h

#include <itkImage.h>
#include <itkProcessObject.h>
#include <itkVector.h>

namespace itk
{
  /** Turns an SH coefficient image (one vector of N coefficients per voxel) into
   *  the file layout: a 4-D scalar image, value (x, y, z, k) = coefficient k,
   *  spacing (sx, sy, sz, 1), origin (ox, oy, oz, 0) with the spatial origin
   *  passed through single precision, and a 4x4 direction whose fourth row and
   *  column are those of the identity. Coefficients are copied unchanged.
   *
   *  Not a pipeline filter: set the input, call GenerateData, take the output.
   *  Instances exist for float and the orders 2, 4, ..., 12. */
  template <class TPixelType, int ShOrder>
  class ShCoefficientImageExporter : public ProcessObject
  {
  public:
    static constexpr unsigned int NumberOfCoefficients = (ShOrder + 1) * (ShOrder + 2) / 2;
    using InputImageType = Image<Vector<TPixelType, NumberOfCoefficients>, 3>;
    using OutputImageType = Image<TPixelType, 4>;
    using Self = ShCoefficientImageExporter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(ShCoefficientImageExporter, ProcessObject);

    /** Without an input this does nothing. Throws itk::ExceptionObject when the
     *  input's buffer does not start at index 0 or does not cover its largest
     *  region (the copy addresses voxels from 0). */
    void GenerateData() override;

    virtual void SetInputImage(typename InputImageType::Pointer image);
    virtual typename OutputImageType::Pointer GetOutputImage();

  protected:
    ShCoefficientImageExporter() = default;
    ~ShCoefficientImageExporter() override = default;

  private:
    typename InputImageType::Pointer m_InputImage;
    typename OutputImageType::Pointer m_OutputImage;
  };

  extern template class ShCoefficientImageExporter<float, 2>;
  extern template class ShCoefficientImageExporter<float, 4>;
  extern template class ShCoefficientImageExporter<float, 6>;
  extern template class ShCoefficientImageExporter<float, 8>;
  extern template class ShCoefficientImageExporter<float, 10>;
  extern template class ShCoefficientImageExporter<float, 12>;
} // namespace itk

#endif
