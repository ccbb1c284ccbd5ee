/*
 * Produces signals by evaluating stored spherical-harmonic series instead of a formula.
 * AddPrototype fills three parallel vectors (coefficients, baseline, direction) that share one
 * index. An evaluation draws that index into m_ModelIndex, turns the gradients into the
 * prototype's frame, sums the series in Evaluate and sets the index back to -1. RandomModel must
 * therefore run before anything that reads the drawn prototype.
 */
#include "vornRawShModel.h"

#include "vornException.h"
#include "vornRotationTowards.h"

#include "vornDiffusionModellingHelperFunctions.h"

#include <vnl/algo/vnl_symmetric_eigensystem.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vorn
{
  namespace
  {
    const double FourPi = 12.566370614359172;
    const double Sqrt2 = 1.4142135623730951;

    int NumberOfBasisFunctions(int order)
    {
      // Counts the functions of all even degrees up to order: 1 for order 0, 6 for 2, 15 for 4.
      return (order + 1) * (order + 2) / 2;
    }
  } // namespace

  template <class ScalarType>
  RawShModel<ScalarType>::RawShModel()
  {
    this->m_RandomGenerator = Superclass::ItkRandGenType::New();
    this->m_RandomGenerator->SetSeed(); // time and processor clock
  }

  template <class ScalarType>
  double RawShModel<ScalarType>::ShBasis(int l, int m, double theta, double phi)
  {
    if (l < 0 || l % 2 != 0 || std::abs(m) > l)
      return 0.0;
    // The whole basis up to degree l is computed and one entry picked: l = 2, m = -2 is entry 3 -
    // 2 = 1.
    std::vector<double> values(NumberOfBasisFunctions(l));
    sh::BasisValues(l, theta, phi, false, values.data());
    return values[l * (l + 1) / 2 + m];
  }

  template <class ScalarType>
  double RawShModel<ScalarType>::ShBasis(int j, double theta, double phi)
  {
    // j = l(l+1)/2 + m with l even: find the l whose block holds j.
    int l = 0;
    // For j = 7 the counts 1 and 6 are too small and 15 is enough, so l = 4 and m = 7 - 10 = -3.
    while (NumberOfBasisFunctions(l) <= j)
      l += 2;
    return ShBasis(l, j - l * (l + 1) / 2, theta, phi);
  }

  template <class ScalarType>
  typename RawShModel<ScalarType>::GradientType
  RawShModel<ScalarType>::LeastSignalDirection(const vnl_vector<double> &c)
  {
    GradientType axis;
    axis[0] = 1;
    axis[1] = 0;
    axis[2] = 0;
    if (c.size() < 6)
      return axis;
    // The order-2 basis functions on the unit sphere as quadratic forms:
    // Y(2,-2) = 3 sqrt2 K22 (x^2 - y^2), Y(2,-1) = -3 sqrt2 K21 xz,
    // Y(2,0) = K20 (2z^2 - x^2 - y^2) / 2, Y(2,1) = 3 sqrt2 K21 yz, Y(2,2) = 6 sqrt2 K22 xy.
    const double k20 = std::sqrt(5 / FourPi);
    // The divisors 6 and 24 are the factorial ratios (l+|m|)! / (l-|m|)! for l = 2: 3!/1! and
    // 4!/0!.
    const double k21 = std::sqrt(5 / FourPi / 6);
    const double k22 = std::sqrt(5 / FourPi / 24);
    vnl_matrix<double> q(3, 3, 0.0);
    // c[0] is left out because a constant adds the same to every direction and cannot move the
    // minimum. The mixed terms below are halved, since each appears twice in the symmetric form.
    q(0, 0) = 3 * Sqrt2 * k22 * c[1] - k20 * c[3] / 2;
    q(1, 1) = -3 * Sqrt2 * k22 * c[1] - k20 * c[3] / 2;
    q(2, 2) = k20 * c[3];
    q(0, 2) = q(2, 0) = -3 * Sqrt2 * k21 * c[2] / 2;
    q(1, 2) = q(2, 1) = 3 * Sqrt2 * k21 * c[4] / 2;
    q(0, 1) = q(1, 0) = 3 * Sqrt2 * k22 * c[5];
    const vnl_symmetric_eigensystem<double> eigen(q);
    // Eigenvalues ascend: column 0 belongs to the smallest.
    for (unsigned int i = 0; i < 3; ++i)
      axis[i] = eigen.V(i, 0);
    return NormalizedOrUnchanged(axis);
  }

  template <class ScalarType>
  void RawShModel<ScalarType>::AddPrototype(const vnl_vector<double> &coefficients, double b0)
  {
    AddPrototype(coefficients, b0, LeastSignalDirection(coefficients));
  }

  template <class ScalarType>
  void
  RawShModel<ScalarType>::AddPrototype(const vnl_vector<double> &coefficients, double b0, const GradientType &direction)
  {
    // Seven coefficients give order 2, because order 4 would need 15.
    int order = 0;
    for (int l = 2; NumberOfBasisFunctions(l) <= static_cast<int>(coefficients.size()); l += 2)
      order = l;
    m_ShOrder = order;
    m_B0Signals.push_back(b0);
    m_ShCoefficients.push_back(coefficients);
    m_PrototypeDirections.push_back(direction);
    m_ModelIndex = -1;
  }

  template <class ScalarType>
  void RawShModel<ScalarType>::RequirePrototypes() const
  {
    if (m_B0Signals.empty())
      vornThrow() << "The prototype signal model (compartment " << this->m_CompartmentId
                  << ") holds no prototype signals: sample them from a diffusion-weighted image first.";
  }

  template <class ScalarType>
  void RawShModel<ScalarType>::RandomModel()
  {
    // Must come first: with no prototypes, size() - 1 below would wrap around to a huge bound.
    RequirePrototypes();
    // Masked rejection: uniform in 0 .. P-1.
    m_ModelIndex = static_cast<int>(this->m_RandomGenerator->GetIntegerVariate(
        static_cast<itk::Statistics::MersenneTwisterRandomVariateGenerator::IntegerType>(m_B0Signals.size() - 1)));
  }

  template <class ScalarType>
  vnl_matrix<double> RawShModel<ScalarType>::Cart2Sph(GradientListType &directions)
  {
    vnl_matrix<double> sphCoords(directions.size(), 2, 0.0);
    for (unsigned int i = 0; i < directions.size(); ++i)
    {
      GradientType &d = directions[i];
      if (d.GetNorm() > 0.0001)
      {
        d.Normalize();
        // Rounding can leave d[2] just outside -1 to 1, where acos would return NaN.
        sphCoords(i, 0) = std::acos(std::clamp(d[2], -1.0, 1.0));
        sphCoords(i, 1) = std::atan2(d[1], d[0]);
      }
    }
    return sphCoords;
  }

  template <class ScalarType>
  vnl_matrix<double> RawShModel<ScalarType>::SetFiberDirection(GradientType &fiberDirection)
  {
    // The draw comes before the rotation, which depends on the chosen prototype. The index stays
    // set on return, because the caller still needs it for the baseline and Evaluate.
    RandomModel();
    const GradientType &prototypeDirection = m_PrototypeDirections.at(m_ModelIndex);
    const vnl_matrix_fixed<double, 3, 3> rotation = RotationTowards(fiberDirection, prototypeDirection);
    // Works on a copy, as the steps below normalise in place and the lengths in m_GradientList
    // must survive. Turning the gradients has the effect of turning the prototype while its
    // coefficients stay untouched.
    GradientListType rotated = this->m_GradientList;
    for (GradientType &g : rotated)
    {
      if (g.GetNorm() > 0.0001)
      {
        g.Normalize();
        g = Rotate(rotation, g);
        g.Normalize();
      }
    }
    return Cart2Sph(rotated);
  }

  template <class ScalarType>
  double RawShModel<ScalarType>::Evaluate(double theta, double phi) const
  {
    const vnl_vector<double> &c = m_ShCoefficients.at(m_ModelIndex);
    // The vector can be longer or shorter than the basis, since m_ShOrder follows the prototype
    // added last; the smaller count keeps both reads in range.
    const int count = std::min(static_cast<int>(c.size()), NumberOfBasisFunctions(m_ShOrder));
    std::vector<double> basis(NumberOfBasisFunctions(m_ShOrder));
    sh::BasisValues(m_ShOrder, theta, phi, false, basis.data());
    double sum = 0;
    for (int j = 0; j < count; ++j)
      sum += c[j] * basis[j];
    return sum;
  }

  template <class ScalarType>
  typename RawShModel<ScalarType>::PixelType RawShModel<ScalarType>::SimulateMeasurement(GradientType &fiberDirection)
  {
    // Has to precede the baseline lookup, as this call sets m_ModelIndex.
    const vnl_matrix<double> sphCoords = SetFiberDirection(fiberDirection);
    const double b0 = m_B0Signals.at(m_ModelIndex);
    PixelType signal;
    signal.SetSize(this->m_GradientList.size());
    // The length test reads the member list because the turned copy holds unit vectors. Row i of
    // sphCoords belongs to gradient i.
    for (unsigned int i = 0; i < this->m_GradientList.size(); ++i)
      signal[i] = this->m_GradientList[i].GetNorm() > 0.001 ? Evaluate(sphCoords(i, 0), sphCoords(i, 1)) : b0;
    m_ModelIndex = -1;
    return signal;
  }

  template <class ScalarType>
  ScalarType RawShModel<ScalarType>::SimulateMeasurement(unsigned int index, GradientType &fiberDirection)
  {
    if (index >= this->m_GradientList.size())
      return 0;
    // Each call draws its own prototype, so values fetched index by index can come from different
    // prototypes, while the vector overload uses one for the whole list.
    RandomModel();
    const GradientType &g = this->m_GradientList[index];
    double value = m_B0Signals.at(m_ModelIndex);
    if (g.GetNorm() > 0.001)
    {
      // The one gradient turned as SetFiberDirection turns the list, without
      // building the list.
      const vnl_matrix_fixed<double, 3, 3> rotation =
          RotationTowards(fiberDirection, m_PrototypeDirections.at(m_ModelIndex));
      const GradientType r = Rotate(rotation, g / g.GetNorm());
      const double norm = r.GetNorm();
      value = Evaluate(std::acos(std::clamp(r[2] / norm, -1.0, 1.0)), std::atan2(r[1], r[0]));
    }
    // Marks the evaluation as over; a later Evaluate without a new draw makes at() throw instead
    // of reusing this prototype.
    m_ModelIndex = -1;
    return value;
  }

  template class RawShModel<double>;
} // namespace vorn
