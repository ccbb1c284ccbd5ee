#ifndef itkShCoefficientImageImporter_h
#define itkShCoefficientImageImporter_h

#include <itkImage.h>
#include <itkProcessObject.h>
#include <itkVector.h>

namespace itk
{
  /** Turns an SH file image (4-D scalar, value (x, y, z, k) = coefficient k) into
   *  a coefficient image of one N-vector per voxel. Spatial spacing and origin
   *  pass through single precision, the direction is the upper-left 3x3 block;
   *  the geometry of the coefficient axis is ignored. Nothing is reordered,
   *  negated or scaled.
   *
   *  Not a pipeline filter: set the input, call GenerateData, take the
   *  coefficient image. Instances exist for float and the orders 2, 4, ..., 12. */
  template <class TPixelType, int ShOrder>
  class ShCoefficientImageImporter : public ProcessObject
  {
  public:
    static constexpr unsigned int NumberOfCoefficients = (ShOrder + 1) * (ShOrder + 2) / 2;
    using InputImageType = Image<TPixelType, 4>;
    using CoefficientImageType = Image<Vector<TPixelType, NumberOfCoefficients>, 3>;
    using Self = ShCoefficientImageImporter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(ShCoefficientImageImporter, ProcessObject);

    /** Without an input this does nothing. Throws itk::ExceptionObject when the
     *  fourth size is not N or the input is not buffered whole from index 0. */
    void GenerateData() override;

    virtual void SetInputImage(typename InputImageType::Pointer image);
    virtual typename CoefficientImageType::Pointer GetCoefficientImage();

  protected:
    ShCoefficientImageImporter() = default;
    ~ShCoefficientImageImporter() override = default;

  private:
    typename InputImageType::Pointer m_InputImage;
    typename CoefficientImageType::Pointer m_CoefficientImage;
  };

  extern template class ShCoefficientImageImporter<float, 2>;
  extern template class ShCoefficientImageImporter<float, 4>;
  extern template class ShCoefficientImageImporter<float, 6>;
  extern template class ShCoefficientImageImporter<float, 8>;
  extern template class ShCoefficientImageImporter<float, 10>;
  extern template class ShCoefficientImageImporter<float, 12>;
} // namespace itk

#endif
