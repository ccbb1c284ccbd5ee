/*
 * Rounds the b-value of each gradient direction and encodes the result in the length of a new
 * direction. Update calls GenerateData directly, which rounds all directions through
 * RoundedBValue, finds the smallest value that is no baseline, and scales the directions against
 * it.
 */
#include "itkDwiGradientLengthCorrectionFilter.h"

#include "vornBValueShells.h"

#include <cmath>
#include <limits>
#include <vector>

void itk::DwiGradientLengthCorrectionFilter::SetRoundingValue(int value)
{
  if (m_RoundingValue != value)
  {
    m_RoundingValue = value;
    this->Modified();
  }
}

void itk::DwiGradientLengthCorrectionFilter::SetReferenceBValue(double value)
{
  if (m_ReferenceBValue != value)
  {
    m_ReferenceBValue = value;
    this->Modified();
  }
}

void itk::DwiGradientLengthCorrectionFilter::SetReferenceGradientDirectionContainer(
    SmartPointer<const GradientDirectionContainerType> directions)
{
  if (m_ReferenceGradientDirectionContainer != directions)
  {
    m_ReferenceGradientDirectionContainer = directions;
    this->Modified();
  }
}

void itk::DwiGradientLengthCorrectionFilter::Update()
{
  this->GenerateData();
}

int itk::DwiGradientLengthCorrectionFilter::RoundedBValue(unsigned int index) const
{
  const double norm = m_ReferenceGradientDirectionContainer->ElementAt(index).two_norm();
  // Adding half a step before the cast truncates gives the rounding. With a rounding value of 100,
  // a b-value of 1049 gives 10.99 and so 1000, while 1050 gives 11 and so 1100.
  const double multiples = (m_ReferenceBValue * norm * norm + 0.5 * m_RoundingValue) / m_RoundingValue;
  // A direction that is not a number, or a b-value beyond what the rounding can count, has no rounded b-value.
  const double limit =
      static_cast<double>(std::numeric_limits<int>::max()) / std::abs(static_cast<double>(m_RoundingValue));
  // The comparison is negated so that NaN, for which every comparison is false, also throws. The
  // limit keeps both the cast and the product below within int.
  if (!(std::fabs(multiples) < limit))
    itkExceptionMacro(<< "Gradient direction " << index << " gives the b-value " << m_ReferenceBValue * norm * norm
                      << ", which cannot be rounded to multiples of " << m_RoundingValue << ".");
  return static_cast<int>(multiples) * m_RoundingValue;
}

void itk::DwiGradientLengthCorrectionFilter::GenerateData()
{
  if (m_ReferenceBValue == 0 || m_RoundingValue == 0 || m_ReferenceGradientDirectionContainer.IsNull())
    itkExceptionMacro(<< "Wrong initialization");

  const GradientDirectionContainerType *reference = m_ReferenceGradientDirectionContainer;
  const unsigned int n = static_cast<unsigned int>(reference->Size());

  // Everything is computed before any result changes, so a failed run keeps the previous results.
  double newBValue = std::numeric_limits<double>::max();
  std::vector<int> rounded(n);
  for (unsigned int i = 0; i < n; ++i)
  {
    rounded[i] = RoundedBValue(i);
    if (!vorn::IsBaselineBValue(rounded[i]) && rounded[i] < newBValue)
      newBValue = rounded[i];
  }

  auto output = GradientDirectionContainerType::New();
  for (unsigned int i = 0; i < n; ++i)
  {
    // A zero vector rounds to 0 and takes the other branch, so the division by the norm is not
    // reached with length 0.
    if (!vorn::IsBaselineBValue(rounded[i]))
    {
      const GradientDirectionType &g = reference->ElementAt(i);
      // The b-value goes with the squared length, hence the root: for rounded values 1000 and 3000
      // the lengths are 1 and about 1.732.
      output->push_back(g / g.two_norm() * std::sqrt(rounded[i] / newBValue));
    }
    else
      output->push_back(GradientDirectionType(0.0));
  }
  m_NewBValue = newBValue;
  m_OutputGradientDirectionContainer = output;
}
