/*
 * Describes where a vector field lies in physical space and converts that description to a grid
 * region, and to a structured-data tree and back. The values come from the setters, from an image
 * through createFieldRepresentation, or from a tree through streamFromSDInternal, which checks the
 * spacing before it stores anything. To get a region, the code compares directions, builds the
 * offset-to-index matrix and then derives a start index and a count for each axis. The size is a
 * physical extent, not a count, so the spacing must be set before a region is requested. There is
 * no locking: threads that share a descriptor must not change it.
 */
#ifndef cvnFieldRepresentationDescriptor_h
#define cvnFieldRepresentationDescriptor_h

#include <cmath>
#include <limits>

#include "itkImage.h"
#include "itkImageRegion.h"
#include "itkLightObject.h"
#include "itkMath.h"
#include "itkMatrix.h"
#include "itkObjectFactory.h"
#include "itkPoint.h"
#include "itkVector.h"
#include "vnl/algo/vnl_determinant.h"

#include "cvnExceptionObject.h"
#include "cvnSDITKStreamingHelper.h"
#include "cvnSDStreamingInterface.h"
#include "cvnVolumeSize.h"

namespace cvn
{
  namespace core
  {
    /** The regular grid on which a field is or can be represented: physical
     *  extent, origin, spacing and direction. Reads and writes itself as a
     *  structured-data tree. Cloning gives a descriptor with the construction
     *  values (extent, origin and spacing 0, identity direction), not a copy. */
    template <unsigned int VDimensions>
    class FieldRepresentationDescriptor : public ::itk::LightObject, public ::cvn::structuredData::StreamingInterface
    {
    public:
      using Self = FieldRepresentationDescriptor<VDimensions>;
      using Superclass = ::itk::LightObject;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      static constexpr unsigned int Dimensions = VDimensions;

      using SizeType = continuous::VolumeSize<VDimensions>;
      using PointType = ::itk::Point<double, VDimensions>;
      using SpacingType = ::itk::Vector<double, VDimensions>;
      using DirectionType = ::itk::Matrix<double, VDimensions, VDimensions>;
      using ImageRegionType = ::itk::ImageRegion<VDimensions>;

      // Creation goes through New(), which returns a smart pointer; the protected constructor
      // keeps descriptors off the stack, where reference counting would not work.
      itkNewMacro(Self);
      itkTypeMacro(FieldRepresentationDescriptor, ::itk::LightObject);

      // The getters return references into the descriptor, so a caller that keeps one sees later
      // changes and must not outlive the object.
      const SizeType &getSize() const { return m_Size; }
      // The setters store what they are given without a check, and itk::LightObject has no
      // modification time, so nothing records that a value changed.
      void setSize(const SizeType &size) { m_Size = size; }
      const PointType &getOrigin() const { return m_Origin; }
      void setOrigin(const PointType &origin) { m_Origin = origin; }
      const SpacingType &getSpacing() const { return m_Spacing; }
      // Zero is accepted here, as it is also the start value, but the matrix and region
      // computations then throw. Values read from a tree are held to a stricter rule, see
      // streamFromSDInternal.
      void setSpacing(const SpacingType &spacing) { m_Spacing = spacing; }
      const DirectionType &getDirection() const { return m_Direction; }
      void setDirection(const DirectionType &direction) { m_Direction = direction; }

      /** Maps a physical offset from the origin to a continuous grid index:
       *  the inverse of direction times the diagonal spacing. A direction with
       *  determinant 0 fails with "Bad direction"; a singular product (a zero
       *  spacing) fails in ITK's matrix inverse. */
      DirectionType computePhysicalPointToIndexMatrix() const;

      /** The region the field covers in a grid that starts at imageOrigin and
       *  has this descriptor's spacing and direction (which must equal
       *  imageDirection exactly). Not clipped; the index may be negative. */
      ImageRegionType getRepresentedLocalImageRegion(const PointType &imageOrigin,
                                                     const DirectionType &imageDirection) const;

      ::cvn::structuredData::Element::Pointer streamToSDInternal() const override;

      /** Reads the four fields (children "Size", "Origin", "Spacing",
       *  "Direction", in any order, the first of each tag). All or nothing: on
       *  any failure the descriptor keeps its values. */
      void streamFromSDInternal(const ::cvn::structuredData::Element *pElement) override;

    protected:
      // A default itk::Matrix is all zeros and would have determinant 0, which
      // computePhysicalPointToIndexMatrix refuses. Identity makes the direction of a new
      // descriptor usable at once.
      FieldRepresentationDescriptor() { m_Direction.SetIdentity(); }
      ~FieldRepresentationDescriptor() override = default;

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override;

    private:
      // Physical extent per axis, in the same unit as the spacing. The number of grid points is
      // not stored but derived as floor(size / spacing).
      SizeType m_Size;
      PointType m_Origin{ 0.0 };
      // Zero means "not set yet": it makes the scaled direction singular, so an unfinished
      // descriptor fails instead of giving a region.
      SpacingType m_Spacing{ 0.0 };
      // Column j is the physical direction of grid axis j, which is why the spacing is applied by
      // column.
      DirectionType m_Direction;

      // Descriptors are shared through smart pointers; copying one would also copy its identity as
      // a reference-counted object.
      FieldRepresentationDescriptor(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    /** A descriptor of an image's grid: extent = region size × spacing, the
     *  image's spacing, origin and direction (the region's start is not used). */
    template <unsigned int VDimensions>
    typename FieldRepresentationDescriptor<VDimensions>::Pointer createFieldRepresentation(
      const ::itk::Image<::itk::Vector<double, VDimensions>, VDimensions> &image)
    {
      using DescriptorType = FieldRepresentationDescriptor<VDimensions>;
      typename DescriptorType::Pointer descriptor = DescriptorType::New();
      // The largest possible region is the whole logical grid, not just the buffered part, so the
      // result does not depend on which pixels are in memory.
      const auto regionSize = image.GetLargestPossibleRegion().GetSize();
      const auto spacing = image.GetSpacing();
      typename DescriptorType::SizeType size;
      // 64 grid points with spacing 0.5 give an extent of 32; getRepresentedLocalImageRegion turns
      // that back into 32 / 0.5 = 64. The extent thus counts a full cell per grid point, not the
      // distance between the first and last point (31.5).
      for (unsigned int i = 0; i < VDimensions; ++i)
        size[i] = static_cast<double>(regionSize[i]) * spacing[i];
      descriptor->setSize(size);
      descriptor->setSpacing(spacing);
      descriptor->setOrigin(image.GetOrigin());
      descriptor->setDirection(image.GetDirection());
      return descriptor;
    }

    template <unsigned int VDimensions>
    typename FieldRepresentationDescriptor<VDimensions>::DirectionType
      FieldRepresentationDescriptor<VDimensions>::computePhysicalPointToIndexMatrix() const
    {
      // The direction is tested on its own, before the spacing is mixed in, so that a bad
      // direction and a zero spacing are reported as different errors. The argument false turns
      // off balancing of the matrix.
      const double determinant = vnl_determinant(m_Direction.GetVnlMatrix().as_matrix(), false);
      // The comparison is exact: a nearly singular direction passes and is inverted.
      if (determinant == 0.0)
      {
        std::ostringstream message;
        // The text follows the layout of ITK's own exception macro: class name, object address,
        // then the reason and the matrix.
        message << "ITK ERROR: " << this->GetNameOfClass() << "(" << static_cast<const void *>(this)
                << "): Bad direction, determinant is 0. Direction is ";
        m_Direction.GetVnlMatrix().print(message);
        // This is ITK's exception type, whereas the direction and count checks in
        // getRepresentedLocalImageRegion throw the framework's ExceptionObject.
        throw ::itk::ExceptionObject(logbook::sourceFileText(__FILE__), __LINE__, message.str(), "unknown");
      }
      // Multiplying column j by spacing j equals direction times a diagonal spacing matrix, which
      // maps an index to a physical offset. The inverse maps back: with identity direction and
      // spacing 2 on the first axis, an offset of 5 there becomes index 2.5.
      DirectionType scaled;
      for (unsigned int i = 0; i < VDimensions; ++i)
        for (unsigned int j = 0; j < VDimensions; ++j)
          scaled[i][j] = m_Direction[i][j] * m_Spacing[j];
      // GetInverse throws for a singular matrix, which is how a zero spacing is caught. It returns
      // a VNL matrix, hence the explicit conversion.
      return DirectionType(scaled.GetInverse());
    }

    template <unsigned int VDimensions>
    typename FieldRepresentationDescriptor<VDimensions>::ImageRegionType
      FieldRepresentationDescriptor<VDimensions>::getRepresentedLocalImageRegion(
        const PointType &imageOrigin, const DirectionType &imageDirection) const
    {
      // One region can describe the field in the other grid only if the axes of both are parallel.
      // Elements are compared without tolerance, so directions that differ by rounding alone are
      // refused, and so is a NaN, as it equals nothing.
      bool same = true;
      for (unsigned int i = 0; i < VDimensions; ++i)
        for (unsigned int j = 0; j < VDimensions; ++j)
          if (!(m_Direction[i][j] == imageDirection[i][j]))
            same = false;
      if (!same)
      {
        // Both matrices are printed to text first so that the message can show them side by side.
        std::ostringstream fieldDirection;
        std::ostringstream otherDirection;
        m_Direction.GetVnlMatrix().print(fieldDirection);
        imageDirection.GetVnlMatrix().print(otherDirection);
        cvnExceptionInstanceMacro(ExceptionObject,
                                  "Directions of field representation and image are not the same. Cannot determin "
                                  "image region. Field direction: "
                                    << fieldDirection.str() << "; image direction: " << otherDirection.str());
      }

      // Computed once before the axis loop. It also throws for a zero spacing, so the division
      // further down is not reached with one.
      const DirectionType toIndex = computePhysicalPointToIndexMatrix();
      typename ImageRegionType::IndexType index;
      typename ImageRegionType::SizeType size;
      for (unsigned int i = 0; i < VDimensions; ++i)
      {
        // Row i of the matrix times the origin offset gives the continuous index on axis i. All
        // offset components take part, because with a rotated direction a shift along one physical
        // axis moves several indices.
        double x = 0.0;
        for (unsigned int j = 0; j < VDimensions; ++j)
          x += toIndex[i][j] * (m_Origin[j] - imageOrigin[j]);
        // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2. A field that starts
        // before imageOrigin therefore gets a negative index.
        index[i] = ::itk::Math::RoundHalfIntegerUp<::itk::IndexValueType>(x);

        // A grid count must be a finite, non-negative number: a negative or
        // non-finite quotient (negative spacing set by hand) is refused instead
        // of being converted to an unsigned count.
        const double count = std::floor(m_Size[i] / m_Spacing[i]);
        // The conditions are negated so that NaN, for which each comparison is false, is refused
        // too. The upper limit must be checked before the cast, since converting a double that
        // does not fit an integer type is undefined.
        if (!(count >= 0.0) || !(count < static_cast<double>(std::numeric_limits<::itk::SizeValueType>::max())))
          cvnExceptionInstanceMacro(ExceptionObject,
                                    "Error: cannot determine image region. Reason: field size and spacing give no "
                                    "valid grid size. Axis: "
                                      << i << "; size: " << m_Size[i] << "; spacing: " << m_Spacing[i]);
        // The count is already rounded down, so a partial cell at the end is dropped: extent 10
        // with spacing 3 gives 3.
        size[i] = static_cast<::itk::SizeValueType>(count);
      }
      return ImageRegionType(index, size);
    }

    template <unsigned int VDimensions>
    ::cvn::structuredData::Element::Pointer FieldRepresentationDescriptor<VDimensions>::streamToSDInternal() const
    {
      using ::cvn::structuredData::Element;
      Element::Pointer root = Element::New();
      root->setTag("FieldRepresentationDescriptor");
      // For those who inspect the tree: streamFromSDInternal takes the dimension from the template
      // parameter and does not read this attribute.
      root->setAttribute("Dimensions", convert::toStr(VDimensions), false);

      // Each helper builds the child element, and the tag set afterwards names the field. These
      // tags must match the strings looked up in streamFromSDInternal, or written trees can no
      // longer be read.
      Element::Pointer size = SizeType::streamToStructuredData(m_Size);
      size->setTag("Size");
      root->addSubElement(size);

      Element::Pointer origin = ::cvn::structuredData::streamITKFixedArrayToSD(m_Origin);
      origin->setTag("Origin");
      root->addSubElement(origin);

      Element::Pointer spacing = ::cvn::structuredData::streamITKFixedArrayToSD(m_Spacing);
      spacing->setTag("Spacing");
      root->addSubElement(spacing);

      Element::Pointer direction = ::cvn::structuredData::streamITKMatrixToSD(m_Direction);
      direction->setTag("Direction");
      root->addSubElement(direction);

      return root;
    }

    template <unsigned int VDimensions>
    void FieldRepresentationDescriptor<VDimensions>::streamFromSDInternal(const ::cvn::structuredData::Element *pElement)
    {
      // Checked first because the child iterators are taken from the element right after.
      if (!pElement)
        cvnExceptionInstanceMacro(ExceptionObject,
                                  "Error: cannot stream from structured data. Reason: passed structured element "
                                  "points to NULL.");

      const auto begin = pElement->getSubElementBegin();
      const auto end = pElement->getSubElementEnd();

      // Each search starts again at begin rather than at the last hit; this is what makes the
      // order of the children irrelevant.
      auto pos = ::cvn::structuredData::findNextSubElement(begin, end, "Size", "", "");
      if (pos == end)
        cvnExceptionInstanceMacro(ExceptionObject,
                                  "Error: cannot stream from structured data. Reason: sub element \"Size\" is missing.");
      // Parsed into a local, like the fields below. The members are not touched until everything
      // has been read and checked.
      const SizeType size = SizeType::streamFromStructuredData(*pos);

      pos = ::cvn::structuredData::findNextSubElement(begin, end, "Origin", "", "");
      if (pos == end)
        cvnExceptionInstanceMacro(
          ExceptionObject, "Error: cannot stream from structured data. Reason: sub element \"Origin\" is missing.");
      const PointType origin = ::cvn::structuredData::streamSDToITKFixedArray<PointType>(*pos);

      pos = ::cvn::structuredData::findNextSubElement(begin, end, "Spacing", "", "");
      if (pos == end)
        cvnExceptionInstanceMacro(
          ExceptionObject, "Error: cannot stream from structured data. Reason: sub element \"Spacing\" is missing.");
      const SpacingType spacing = ::cvn::structuredData::streamSDToITKFixedArray<SpacingType>(*pos);

      pos = ::cvn::structuredData::findNextSubElement(begin, end, "Direction", "", "");
      if (pos == end)
        cvnExceptionInstanceMacro(
          ExceptionObject, "Error: cannot stream from structured data. Reason: sub element \"Direction\" is missing.");
      const DirectionType direction = ::cvn::structuredData::streamSDToITKMatrix<DirectionType>(*pos);

      // Every user of a descriptor divides by the spacing.
      for (unsigned int i = 0; i < VDimensions; ++i)
        if (!(spacing[i] > 0.0) || !std::isfinite(spacing[i]))
          cvnExceptionInstanceMacro(ExceptionObject,
                                    "Error: cannot stream from structured data. Reason: spacing must be finite and "
                                    "greater than 0. Spacing: "
                                      << spacing);

      // Reached only when all four children were found and parsed and the spacing passed, so size,
      // origin, spacing and direction change together.
      m_Size = size;
      m_Origin = origin;
      m_Spacing = spacing;
      m_Direction = direction;
    }

    template <unsigned int VDimensions>
    void FieldRepresentationDescriptor<VDimensions>::PrintSelf(std::ostream &os, ::itk::Indent indent) const
    {
      // The base class prints first, as is the custom for ITK's PrintSelf chain. Numbers are each
      // followed by a blank, so a size of 1, 2, 3 appears as "(1 2 3 )".
      Superclass::PrintSelf(os, indent);
      os << indent << "field size: (";
      for (unsigned int i = 0; i < VDimensions; ++i)
        os << m_Size[i] << " ";
      os << ")\n";
      os << indent << "field origin: (";
      for (unsigned int i = 0; i < VDimensions; ++i)
        os << m_Origin[i] << " ";
      os << ")\n";
      os << indent << "field spacing: (";
      for (unsigned int i = 0; i < VDimensions; ++i)
        os << m_Spacing[i] << " ";
      os << ")\n" << std::endl;
      os << indent << "field direction: (";
      m_Direction.GetVnlMatrix().print(os);
      os << ")\n" << std::endl;
    }

    // Files that include this header do not instantiate the 3-D class themselves but link to one
    // explicit instantiation, which must exist in a source file. Other dimensions are still
    // instantiated where they are used.
    extern template class FieldRepresentationDescriptor<3>;
  } // namespace core
} // namespace cvn

#endif
