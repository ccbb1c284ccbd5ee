/*
 * Puts one non-template class between itk::Object and the kernel templates, so kernels of
 * different dimensions can be held through a single reference-counted pointer type.
 */
#ifndef cvnDimensionlessRegistrationKernelBase_h
#define cvnDimensionlessRegistrationKernelBase_h

#include "itkObject.h"

namespace cvn
{
  namespace core
  {
    /** The ITK object beneath every mapping kernel, whatever its dimensions. */
    class DimensionlessRegistrationKernelBase : public ::itk::Object
    {
    public:
      using Self = DimensionlessRegistrationKernelBase;
      using Superclass = ::itk::Object;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(DimensionlessRegistrationKernelBase, ::itk::Object);

    protected:
      // Protected like the destructor: instances exist only as part of a derived class, and their
      // reference count ends their life.
      DimensionlessRegistrationKernelBase();
      ~DimensionlessRegistrationKernelBase() override;

    private:
      DimensionlessRegistrationKernelBase(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
