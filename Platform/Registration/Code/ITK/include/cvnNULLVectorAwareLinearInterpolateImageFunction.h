/*
 * A vector interpolator for fields with holes: a marked pixel makes the result a hole instead of
 * blending its marker value into valid neighbours. EvaluateAtContinuousIndex replaces the
 * evaluation of the linear base class, splitting the position into a base index and fractions and
 * visiting the surrounding corners. The marker and the flag are plain settings that evaluation
 * only reads.
 */
#ifndef cvnNULLVectorAwareLinearInterpolateImageFunction_h
#define cvnNULLVectorAwareLinearInterpolateImageFunction_h

#include <cmath>
#include <limits>

#include "itkVectorLinearInterpolateImageFunction.h"

namespace itk
{
  namespace cvn
  {
    /** Linear vector interpolation that treats one vector, the null vector, as
     *  a missing value: as soon as a neighbour with non-zero weight holds it
     *  (exactly, in every component) the result is the null vector. Neighbours
     *  of zero weight are never looked at. The result is the weighted sum
     *  without normalisation; the loop ends as soon as the summed weights are
     *  exactly 1. With the flag off it is plain linear interpolation. */
    template <class TInputImage, class TCoordRep = double>
    class NULLVectorAwareLinearInterpolateImageFunction
      : public VectorLinearInterpolateImageFunction<TInputImage, TCoordRep>
    {
    public:
      using Self = NULLVectorAwareLinearInterpolateImageFunction;
      using Superclass = VectorLinearInterpolateImageFunction<TInputImage, TCoordRep>;
      using Pointer = SmartPointer<Self>;
      using ConstPointer = SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(NULLVectorAwareLinearInterpolateImageFunction, VectorLinearInterpolateImageFunction);

      static constexpr unsigned int ImageDimension = Superclass::ImageDimension;
      static constexpr unsigned int Dimension = Superclass::Dimension;
      using typename Superclass::PixelType;
      using typename Superclass::OutputType;
      using typename Superclass::IndexType;
      using typename Superclass::ContinuousIndexType;

      itkSetMacro(UseNullVector, bool);
      itkGetConstMacro(UseNullVector, bool);
      itkSetMacro(NullVector, PixelType);
      itkGetConstMacro(NullVector, PixelType);

      // Meant for positions in or at the edge of the buffer. Lower corners are clamped only to the
      // start index and upper ones only to the end index, so a position up to half a voxel outside
      // takes the edge value.
      OutputType EvaluateAtContinuousIndex(const ContinuousIndexType &index) const override
      {
        IndexType base;
        double distance[ImageDimension];
        for (unsigned int d = 0; d < ImageDimension; ++d)
        {
          // floor rather than truncation: -0.3 gives base -1 and distance 0.7, where a cast alone
          // would give base 0 and a negative weight.
          base[d] = static_cast<IndexValueType>(std::floor(index[d]));
          distance[d] = index[d] - static_cast<double>(base[d]);
        }

        OutputType output;
        output.Fill(0.0);
        double totalOverlap = 0.0;
        const unsigned int neighbours = 1u << ImageDimension;
        for (unsigned int counter = 0; counter < neighbours; ++counter)
        {
          double overlap = 1.0;
          IndexType neighbour;
          for (unsigned int d = 0; d < ImageDimension; ++d)
          {
            // Bit d of the counter picks the upper corner on axis d. In 2-D with distances 0.25
            // and 0.5 the counters 0 to 3 get the weights 0.375, 0.125, 0.375 and 0.125, which sum
            // to 1.
            if (counter & (1u << d))
            {
              neighbour[d] = std::min(base[d] + 1, this->m_EndIndex[d]);
              overlap *= distance[d];
            }
            else
            {
              neighbour[d] = std::max(base[d], this->m_StartIndex[d]);
              overlap *= 1.0 - distance[d];
            }
          }

          // On an exact grid position this keeps a null vector in an adjacent voxel from spoiling
          // a valid value.
          if (overlap != 0.0)
          {
            const PixelType &value = this->GetInputImage()->GetPixel(neighbour);
            // Returns at once and discards the partial sum. The marker is copied by component
            // because pixel and output component types may differ.
            if (m_UseNullVector && isNullVector(value))
            {
              OutputType nullOutput;
              for (unsigned int k = 0; k < Dimension; ++k)
                nullOutput[k] = m_NullVector[k];
              return nullOutput;
            }
            totalOverlap += overlap;
            for (unsigned int k = 0; k < Dimension; ++k)
              output[k] += overlap * static_cast<double>(value[k]);
          }
          // On a grid point the first corner has weight 1 and the loop ends after one lookup. If
          // rounding keeps the sum off 1, the loop simply runs through all corners.
          if (totalOverlap == 1.0)
            return output;
        }
        return output;
      }

    protected:
      NULLVectorAwareLinearInterpolateImageFunction()
      {
        // The default marker is the most negative finite value in each component, so a zero vector
        // remains a valid displacement.
        m_NullVector.Fill(std::numeric_limits<typename PixelType::ValueType>::lowest());
      }
      ~NULLVectorAwareLinearInterpolateImageFunction() override = default;

    private:
      // One differing component is enough to make a vector valid.
      bool isNullVector(const PixelType &value) const
      {
        for (unsigned int k = 0; k < Dimension; ++k)
          if (!(value[k] == m_NullVector[k]))
            return false;
        return true;
      }

      bool m_UseNullVector = true;
      PixelType m_NullVector;

      NULLVectorAwareLinearInterpolateImageFunction(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace cvn
} // namespace itk

#endif
