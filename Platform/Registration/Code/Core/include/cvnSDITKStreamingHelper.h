#ifndef cvnSDITKStreamingHelper_h
#define cvnSDITKStreamingHelper_h

#include "itkFixedArray.h"
#include "itkMatrix.h"

#include "cvnConvert.h"
#include "cvnExceptionObject.h"
#include "cvnSDElement.h"

namespace cvn
{
  namespace structuredData
  {
    namespace detail
    {
      /** The index held by an attribute of a value element ("Row", "Column"):
       *  it must be there, be an unsigned number and lie below count. Throws a
       *  framework exception naming what is wrong otherwise. */
      inline unsigned int readIndexAttribute(const Element *pValueElement,
                                             const std::string &attributeName,
                                             unsigned int count,
                                             const std::string &errorHead)
      {
        if (!pValueElement->attributeExists(attributeName))
          cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                  errorHead << " Reason: sub element has no \"" << attributeName << "\" attribute.");
        const unsigned int index = ::cvn::core::convert::toUInt(pValueElement->getAttribute(attributeName));
        if (index >= count)
          cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                  errorHead << " Reason: \"" << attributeName << "\" out of range. Expected: 0 to "
                                            << count - 1 << "; found: " << index);
        return index;
      }

      /** One value element of a vector: tag "Value", the component as value,
       *  the attribute "Row". */
      inline Element::Pointer createVectorValueElement(double value, unsigned int row)
      {
        Element::Pointer element = Element::New();
        element->setTag("Value");
        element->setValue(::cvn::core::convert::toStr(value, 10));
        element->setAttribute("Row", ::cvn::core::convert::toStr(row), false);
        return element;
      }
    } // namespace detail

    /** A "FixedArray" element with one "Value" child per component (points and
     *  vectors). */
    template <typename TValue, unsigned int VDimensions>
    Element::Pointer streamITKFixedArrayToSD(const ::itk::FixedArray<TValue, VDimensions> &value)
    {
      Element::Pointer element = Element::New();
      element->setTag("FixedArray");
      for (unsigned int row = 0; row < VDimensions; ++row)
      {
        Element::Pointer child = detail::createVectorValueElement(static_cast<double>(value[row]), row);
        element->addSubElement(child);
      }
      return element;
    }

    /** Reads a point or vector: exactly one child per component, each selecting
     *  its component by "Row". The tags are not looked at; components that no
     *  child names stay 0. */
    template <typename TFixedArray>
    TFixedArray streamSDToITKFixedArray(const Element *pElement)
    {
      constexpr unsigned int dimensions = TFixedArray::Dimension;
      if (!pElement)
        cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                "Cannot convert structured data into itk fixed array. Structured element is missing.");
      if (pElement->getSubElementsCount() != dimensions)
        cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                "Error: convert structured data into itk fixed array. Reason: matrix has wrong number "
                                "of elements. Expected: "
                                  << dimensions << "; found: " << pElement->getSubElementsCount());
      TFixedArray result;
      result.Fill(0);
      for (auto pos = pElement->getSubElementBegin(); pos != pElement->getSubElementEnd(); ++pos)
      {
        const unsigned int row = detail::readIndexAttribute(
          *pos, "Row", dimensions, "Error: convert structured data into itk fixed array.");
        result[row] = ::cvn::core::convert::toValueGeneric<double>((*pos)->getValue());
      }
      return result;
    }

    /** A "Matrix" element with one "Value" child per entry, row by row; each
     *  child carries "Column", then "Row". */
    template <typename TValue, unsigned int VRows, unsigned int VColumns>
    Element::Pointer streamITKMatrixToSD(const ::itk::Matrix<TValue, VRows, VColumns> &matrix)
    {
      Element::Pointer element = Element::New();
      element->setTag("Matrix");
      for (unsigned int row = 0; row < VRows; ++row)
      {
        for (unsigned int column = 0; column < VColumns; ++column)
        {
          Element::Pointer child = Element::New();
          child->setTag("Value");
          child->setValue(::cvn::core::convert::toStr(static_cast<double>(matrix[row][column]), 10));
          child->setAttribute("Column", ::cvn::core::convert::toStr(column), false);
          child->setAttribute("Row", ::cvn::core::convert::toStr(row), false);
          element->addSubElement(child);
        }
      }
      return element;
    }

    /** Reads a matrix: exactly one "Value" child per entry, each selecting its
     *  entry by "Row" and "Column". Entries no child names stay 0. */
    template <typename TMatrix>
    TMatrix streamSDToITKMatrix(const Element *pElement)
    {
      constexpr unsigned int rows = TMatrix::RowDimensions;
      constexpr unsigned int columns = TMatrix::ColumnDimensions;
      if (!pElement)
        cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                "Cannot convert structured data into itk matrix. Structured element is missing.");
      if (pElement->getSubElementsCount() != rows * columns)
        cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                "Error: convert structured data into itk matrix. Reason: matrix has wrong number of "
                                "elements. Expected: "
                                  << rows * columns << "; found: " << pElement->getSubElementsCount());
      TMatrix result;
      result.Fill(0);
      for (auto pos = pElement->getSubElementBegin(); pos != pElement->getSubElementEnd(); ++pos)
      {
        if ((*pos)->getTag() != "Value")
          cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                  "Error: convert structured data into itk matrix. Reason: contains wrong sub "
                                  "elements, only \"Value\" os allowed. Wrong sub element tag: "
                                    << (*pos)->getTag());
        const std::string errorHead = "Error: convert structured data into itk matrix.";
        const unsigned int row = detail::readIndexAttribute(*pos, "Row", rows, errorHead);
        const unsigned int column = detail::readIndexAttribute(*pos, "Column", columns, errorHead);
        result[row][column] = ::cvn::core::convert::toValueGeneric<double>((*pos)->getValue());
      }
      return result;
    }
  } // namespace structuredData
} // namespace cvn

#endif
