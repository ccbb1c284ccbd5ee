#ifndef cvnVolumeSize_h
#define cvnVolumeSize_h

#include "itkFixedArray.h"

#include "cvnSDITKStreamingHelper.h"

namespace cvn
{
  namespace core
  {
    namespace continuous
    {
      /** Physical extent of a volume along each axis; 0 on every axis at
       *  construction. */
      template <unsigned int VDimensions>
      class VolumeSize : public ::itk::FixedArray<double, VDimensions>
      {
      public:
        using Self = VolumeSize<VDimensions>;
        using Superclass = ::itk::FixedArray<double, VDimensions>;

        VolumeSize() { this->Fill(0.0); }
        VolumeSize(const Superclass &values) : Superclass(values) {}

        /** A "VolumeSize" element with one "Value" child ("Row") per axis. */
        static ::cvn::structuredData::Element::Pointer streamToStructuredData(const Self &size)
        {
          ::cvn::structuredData::Element::Pointer element = ::cvn::structuredData::Element::New();
          element->setTag("VolumeSize");
          for (unsigned int row = 0; row < VDimensions; ++row)
          {
            ::cvn::structuredData::Element::Pointer child =
              ::cvn::structuredData::detail::createVectorValueElement(size[row], row);
            element->addSubElement(child);
          }
          return element;
        }

        /** Reads a size: exactly one child per axis, each selecting its axis by
         *  "Row"; the tags are not looked at; axes no child names stay 0. */
        static Self streamFromStructuredData(const ::cvn::structuredData::Element *pElement)
        {
          if (!pElement)
            cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                    "Error: convert structured data into VolumeSize. Reason: passed structured "
                                    "element point to NULL.");
          if (pElement->getSubElementsCount() != VDimensions)
            cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                    "Error: convert structured data into VolumeSize. Reason: Wrong number of sub "
                                    "elements. Expected: "
                                      << VDimensions << "; found: " << pElement->getSubElementsCount());
          Self result;
          for (auto pos = pElement->getSubElementBegin(); pos != pElement->getSubElementEnd(); ++pos)
          {
            const unsigned int row = ::cvn::structuredData::detail::readIndexAttribute(
              *pos, "Row", VDimensions, "Error: convert structured data into VolumeSize.");
            result[row] = ::cvn::core::convert::toValueGeneric<double>((*pos)->getValue());
          }
          return result;
        }
      };
    } // namespace continuous
  } // namespace core
} // namespace cvn

#endif
