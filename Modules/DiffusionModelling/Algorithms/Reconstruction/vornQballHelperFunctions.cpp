/*
 * Prepares a gradient set for the Q-ball fit and supplies the checks, matrix products and printing
 * around it. SplitGradients copies the directions, sorts the volume indices into baselines and
 * weighted ones, and leaves the fit list undoubled through SetDoubled. A caller can test the
 * weighted indices with OnHalfSphere and call SetDoubled again to change that list. Bad input ends
 * in Fail, which throws itk::ExceptionObject.
 */
#include "vornQballHelperFunctions.h"

#include <algorithm>

#include <itkMacro.h>

#include <cmath>
#include <sstream>

namespace
{
  [[noreturn]] void Fail(const std::string &text, const char *location)
  {
    throw itk::ExceptionObject(__FILE__, __LINE__, text, location);
  }
} // namespace

vorn::qball::GradientSplit vorn::qball::SplitGradients(
  const GradientDirectionsContainerType *directions,
  const std::function<bool(const GradientDirectionType &)> &isBaseline)
{
  GradientSplit split;
  split.directions = GradientDirectionsContainerType::New();
  // A null container counts as an empty set and gives a split with empty index lists.
  const unsigned int count = directions ? static_cast<unsigned int>(directions->Size()) : 0;
  split.directions->Reserve(count);
  for (unsigned int i = 0; i < count; ++i)
  {
    GradientDirectionType g = directions->ElementAt(i);
    if (!std::isfinite(g[0]) || !std::isfinite(g[1]) || !std::isfinite(g[2]))
    {
      std::ostringstream text;
      text << "Gradient direction " << i << " has a non-finite component";
      Fail(text.str(), "vorn::qball::SplitGradients");
    }
    if (isBaseline(g))
      split.baselines.push_back(i);
    else
    {
      // (0, 3, 4) becomes (0, 0.6, 0.8). isBaseline has to claim zero vectors, because dividing by
      // a zero length would put NaN into the set.
      g /= g.magnitude();
      split.weighted.push_back(i);
    }
    split.directions->SetElement(i, g);
  }
  split.SetDoubled(false);
  return split;
}

void vorn::qball::GradientSplit::SetDoubled(bool twice)
{
  doubled = twice;
  // Starting again from weighted keeps repeated calls from growing the list. Weighted volumes {1,
  // 2, 4} give {1, 2, 4, 1, 2, 4} when doubled, so columns k and k + 3 read the same volume.
  fit = weighted;
  if (doubled)
    fit.insert(fit.end(), weighted.begin(), weighted.end());
}

void vorn::qball::ThrowNotAVectorImage(const itk::DataObject *input)
{
  Fail(std::string("There is only one Gradient image. I expect that to be a VectorImage. But its of type: ") +
         (input ? input->GetNameOfClass() : "none"),
       "vorn::qball::CheckedDwi");
}

void vorn::qball::CheckComponentCount(std::size_t weighted, std::size_t baselines, unsigned int components)
{
  if (weighted + baselines == components)
    return;
  std::ostringstream text;
  text << weighted << " gradients + " << baselines << "baselines = " << weighted + baselines
       << " directions specified but image has " << components << " components.";
  Fail(text.str(), "vorn::qball::CheckComponentCount");
}

bool vorn::qball::HasEqualDirections(const GradientDirectionsContainerType *directions)
{
  const unsigned int count = static_cast<unsigned int>(directions->Size());
  // Compares each pair once and exactly, so a direction and its opposite count as different.
  for (unsigned int i = 0; i < count; ++i)
    for (unsigned int j = i + 1; j < count; ++j)
    {
      const GradientDirectionType &a = directions->ElementAt(i), &b = directions->ElementAt(j);
      if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
        return true;
    }
  return false;
}

bool vorn::qball::OnHalfSphere(const GradientDirectionsContainerType *directions,
                               const std::vector<unsigned int> &indices)
{
  // Opposite directions cancel: (1, 0, 0) with (-1, 0, 0) has mean length 0, while (1, 0, 0) with
  // (0, 1, 0) has about 0.71 and gives true. An empty index list leaves the mean at zero and gives
  // false.
  GradientDirectionType mean(0.0);
  for (unsigned int i : indices)
    mean += directions->ElementAt(i);
  if (!indices.empty())
    mean /= static_cast<double>(indices.size());
  return mean.magnitude() > 0.1;
}

void vorn::qball::MultiplyFloat(const vnl_matrix<float> &m, const float *v, float *out)
{
  for (unsigned int r = 0; r < m.rows(); ++r)
  {
    const float *row = m[r];
    float sum = 0.0f;
    for (unsigned int c = 0; c < m.cols(); ++c)
      sum += row[c] * v[c];
    out[r] = sum;
  }
}

void vorn::qball::MultiplyFloatTransposed(const vnl_matrix<float> &mT, const float *v, float *out)
{
  const unsigned int rows = mT.cols();
  // The loop below adds into out, so it must start at zero; out must not overlap v, which is still
  // read after this.
  std::fill(out, out + rows, 0.0f);
  for (unsigned int c = 0; c < mT.rows(); ++c)
  {
    const float *column = mT[c];
    const float vc = v[c];
#pragma omp simd
    // The vectorised loop runs over separate sums, so no single sum is reordered; vectorising over
    // c instead could change the rounding.
    for (unsigned int r = 0; r < rows; ++r)
      out[r] += column[r] * vc;
  }
}

void vorn::qball::PrintGradientSettings(std::ostream &os,
                                        itk::Indent indent,
                                        const GradientDirectionsContainerType *directions,
                                        unsigned int numberOfGradientDirections,
                                        unsigned int numberOfBaselineImages,
                                        int threshold,
                                        float bValue)
{
  if (directions)
  {
    os << indent << "GradientDirectionContainer: ";
    directions->Print(os);
    os << std::endl;
  }
  else
    os << indent << "GradientDirectionContainer: (Gradient directions not set)" << std::endl;
  os << indent << "NumberOfGradientDirections: " << numberOfGradientDirections << std::endl;
  os << indent << "NumberOfBaselineImages: " << numberOfBaselineImages << std::endl;
  os << indent << "Threshold for reference B0 image: " << threshold << std::endl;
  os << indent << "BValue: " << bValue << std::endl;
}
