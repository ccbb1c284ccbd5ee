#ifndef cvnCachedJacobianEuler3DTransform_h
#define cvnCachedJacobianEuler3DTransform_h

#include <algorithm>
#include <cmath>

#include "itkEuler3DTransform.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The Euler 3-D transform whose Jacobian with respect to the
       *  parameters takes its angle terms from a table made when the angles
       *  change (every SetParameters: once per metric evaluation), instead of
       *  six sines and cosines and some fifty products for every point. The
       *  terms and the sums over the point's offsets are the base class's
       *  own, in its order, so every Jacobian is the base class's bit for
       *  bit. Everything else, the class name included ("Euler3DTransform",
       *  so transform files and printouts do not change), is the base's. */
      template <typename TParametersValueType = double>
      class CachedJacobianEuler3DTransform : public ::itk::Euler3DTransform<TParametersValueType>
      {
      public:
        using Self = CachedJacobianEuler3DTransform;
        using Superclass = ::itk::Euler3DTransform<TParametersValueType>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using typename Superclass::InputPointType;
        using typename Superclass::JacobianType;

        itkNewMacro(Self);

        void ComputeJacobianWithRespectToParameters(const InputPointType &p, JacobianType &jacobian) const override
        {
          jacobian.SetSize(3, this->GetNumberOfLocalParameters());
          jacobian.Fill(0.0);
          const double px = p[0] - this->GetCenter()[0];
          const double py = p[1] - this->GetCenter()[1];
          const double pz = p[2] - this->GetCenter()[2];
          const double *a = m_Terms;
          if (m_TermsZYX)
          {
            jacobian[0][0] = a[0] * py + a[1] * pz;
            jacobian[1][0] = a[2] * py + a[3] * pz;
            jacobian[2][0] = a[4] * py + a[5] * pz;
            jacobian[0][1] = a[6] * px + a[7] * py + a[8] * pz;
            jacobian[1][1] = a[9] * px + a[10] * py + a[11] * pz;
            jacobian[2][1] = a[12] * px + a[13] * py + a[14] * pz;
            jacobian[0][2] = a[15] * px + a[16] * py + a[17] * pz;
            jacobian[1][2] = a[18] * px + a[19] * py + a[20] * pz;
          }
          else
          {
            jacobian[0][0] = a[0] * px + a[1] * py + a[2] * pz;
            jacobian[1][0] = a[3] * px + a[4] * py + a[5] * pz;
            jacobian[2][0] = a[6] * px + a[7] * py + a[8] * pz;
            jacobian[0][1] = a[9] * px + a[10] * pz;
            jacobian[1][1] = a[11] * px + a[12] * pz;
            jacobian[2][1] = a[13] * px + a[14] * pz;
            jacobian[0][2] = a[15] * px + a[16] * py + a[17] * pz;
            jacobian[1][2] = a[18] * px + a[19] * py + a[20] * pz;
          }
          jacobian[2][2] = 0;
          for (unsigned int dim = 0; dim < 3; ++dim)
            jacobian[dim][3 + dim] = 1.0;
        }

        void SetIdentity() override
        {
          Superclass::SetIdentity();
          refreshTerms();
        }

      protected:
        CachedJacobianEuler3DTransform() { refreshTerms(); }
        ~CachedJacobianEuler3DTransform() override = default;

        /** Every change of the angles or of the rotation order ends here
         *  (SetParameters, SetRotation, SetMatrix, SetComputeZYX,
         *  SetFixedParameters); SetIdentity is the one exception. */
        void ComputeMatrix() override
        {
          Superclass::ComputeMatrix();
          refreshTerms();
        }

      private:
        /** The angle terms of the base class's Jacobian, written as it writes
         *  them, in the order the sums above use them. */
        void refreshTerms()
        {
          const double cx = std::cos(this->GetAngleX());
          const double sx = std::sin(this->GetAngleX());
          const double cy = std::cos(this->GetAngleY());
          const double sy = std::sin(this->GetAngleY());
          const double cz = std::cos(this->GetAngleZ());
          const double sz = std::sin(this->GetAngleZ());
          m_TermsZYX = this->GetComputeZYX();
          if (m_TermsZYX)
          {
            const double terms[21] = { (cz * sy * cx + sz * sx),  (-cz * sy * sx + sz * cx),
                                       (sz * sy * cx - cz * sx),  (-sz * sy * sx - cz * cx),
                                       (cy * cx),                 (-cy * sx),
                                       (-cz * sy),                (cz * cy * sx),
                                       (cz * cy * cx),            (-sz * sy),
                                       (sz * cy * sx),            (sz * cy * cx),
                                       (-cy),                     (-sy * sx),
                                       (-sy * cx),                (-sz * cy),
                                       (-sz * sy * sx - cz * cx), (-sz * sy * cx + cz * sx),
                                       (cz * cy),                 (cz * sy * sx - sz * cx),
                                       (cz * sy * cx + sz * sx) };
            std::copy(terms, terms + 21, m_Terms);
          }
          else
          {
            const double terms[21] = { (-sz * cx * sy),           (sz * sx),
                                       (sz * cx * cy),            (cz * cx * sy),
                                       (-cz * sx),                (-cz * cx * cy),
                                       (sx * sy),                 (cx),
                                       (-sx * cy),                (-cz * sy - sz * sx * cy),
                                       (cz * cy - sz * sx * sy),  (-sz * sy + cz * sx * cy),
                                       (sz * cy + cz * sx * sy),  (-cx * cy),
                                       (-cx * sy),                (-sz * cy - cz * sx * sy),
                                       (-cz * cx),                (-sz * sy + cz * sx * cy),
                                       (cz * cy - sz * sx * sy),  (-sz * cx),
                                       (cz * sy + sz * sx * cy) };
            std::copy(terms, terms + 21, m_Terms);
          }
        }

        double m_Terms[21] = {};
        bool m_TermsZYX = false;

        CachedJacobianEuler3DTransform(const Self &) = delete;
        void operator=(const Self &) = delete;
      };

      /** How a transform policy makes its transform: with its New(), but the
       *  double Euler 3-D transform as the cached-Jacobian one (the same
       *  transform to every caller, faster in the metrics). */
      template <class TTransform>
      struct TransformModelMaker
      {
        static typename TTransform::Pointer New() { return TTransform::New(); }
      };

      template <>
      struct TransformModelMaker<::itk::Euler3DTransform<double>>
      {
        static ::itk::Euler3DTransform<double>::Pointer New()
        {
          return CachedJacobianEuler3DTransform<double>::New().GetPointer();
        }
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
