/*
 * Adds to the lazy kernel a reference to the kernel it inverts, while generation, locking and
 * mapping stay in the base class. The source is for callers to query and for the printout, so
 * changing it does not affect a transform that exists or is still pending.
 */
#ifndef cvnInvertingRegistrationKernel_h
#define cvnInvertingRegistrationKernel_h

#include "cvnLazyRegistrationKernel.h"

namespace cvn
{
  namespace core
  {
    /** A lazy kernel that records the kernel it is the inverse of. The source
     *  kernel takes no part in mapping. Cloning yields a plain lazy kernel. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class InvertingRegistrationKernel : public LazyRegistrationKernel<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = InvertingRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      // No Clone() of its own: cloning gives the lazy kernel's clone.
      itkSimpleNewMacro(Self);
      // CreateAnother() still yields this class, unlike Clone(), which runs through the inherited
      // InternalClone and so drops the source kernel.
      itkCreateAnotherMacro(Self);
      itkTypeMacro(InvertingRegistrationKernel, LazyRegistrationKernel);

      using SourceKernelType = RegistrationKernelBase<VOutputDimensions, VInputDimensions>;
      using SourceKernelConstPointer = typename SourceKernelType::ConstPointer;

      // The source maps the opposite way, so its dimensions are swapped. Null is allowed and
      // clears the reference; setting the same kernel again leaves the modification time alone.
      virtual void setSourceKernel(const SourceKernelType *kernel)
      {
        cvnLogDebugObjMacro("setting SourceKernel to " << static_cast<const void *>(kernel));
        if (m_SourceKernel.GetPointer() == kernel)
          return;
        m_SourceKernel = kernel;
        this->Modified();
      }

      virtual const SourceKernelType *getSourceKernel() const
      {
        // Printing a whole kernel is costly, so the text is built only when debug output is on.
        if (this->GetDebug() && Logbook::isDebugEnabled())
        {
          std::ostringstream printed;
          if (m_SourceKernel.IsNotNull())
            m_SourceKernel->Print(printed, 0);
          else
            printed << "(null)";
          cvnLogDebugObjMacro("returning SourceKernel address " << printed.str());
        }
        return m_SourceKernel.GetPointer();
      }

    protected:
      InvertingRegistrationKernel() = default;
      ~InvertingRegistrationKernel() override = default;

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
      {
        Superclass::PrintSelf(os, indent);
        os << indent.GetNextIndent() << "Source kernel :";
        // If the source is itself an inverting kernel, its own source is printed in turn.
        if (m_SourceKernel.IsNotNull())
          m_SourceKernel->Print(os, 0);
        else
          os << "(null)";
        os << std::endl;
      }

    private:
      // A strong reference: the source lives at least as long as this kernel. Two kernels must not
      // name each other as source, or neither is ever released.
      SourceKernelConstPointer m_SourceKernel;

      InvertingRegistrationKernel(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    extern template class InvertingRegistrationKernel<3, 3>;
  } // namespace core
} // namespace cvn

#endif
