/*
 * Works out which stored values make up a tensor and which matrix takes it to image or world axes.
 * For NRRD, FrameFromDictionary finds the frame, using ParseFrame for text entries; for NIfTI,
 * NiftiForm classifies the header and NiftiFrame derives the frame from the image direction.
 * Either frame is meant for ApplyFrame. The functions share no state and report unusable input
 * through their return values.
 */
#include "vornTensorFileLayout.h"

#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornLog.h"
#include "vornNiftiHeader.h"

#include <itkMetaDataObject.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

// In a full matrix the element (row, column) sits at 3 * row + column, so yy is at 3 * 1 + 1 = 4
// and zz at 8. For an unsupported count, indices keeps its old content.
bool vorn::TensorFileLayout::ComponentIndices(unsigned int count, std::array<unsigned int, 6> &indices)
{
  if (count == 6)
    indices = {0, 1, 2, 3, 4, 5};
  else if (count == 9)
    indices = {0, 1, 2, 4, 5, 8};
  else
    return false;
  return true;
}

bool vorn::TensorFileLayout::ParseFrame(const std::string &text, FrameType &frame)
{
  double v[9];
  int consumed = 0;
  const int read = std::sscanf(text.c_str(),
                               " ( %lf , %lf , %lf ) ( %lf , %lf , %lf ) ( %lf , %lf , %lf )%n",
                               &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &consumed);
  // sscanf does not count %n in its result and sets consumed only once the last ")" has matched.
  // Text that breaks off after the ninth number therefore gives read = 9 but consumed = 0 and is
  // refused.
  if (read != 9 || consumed == 0)
    return false;
  for (unsigned int j = 0; j < 3; ++j)
    for (unsigned int i = 0; i < 3; ++i)
      frame(i, j) = v[3 * j + i];
  return true;
}

bool vorn::TensorFileLayout::FrameFromDictionary(const itk::MetaDataDictionary &dictionary,
                                                 const std::string &fileName,
                                                 FrameType &frame)
{
  bool found = false;
  for (const std::string &key : dictionary.GetKeys())
  {
    if (key.find("measurement frame") == std::string::npos)
      continue;
    FrameType candidate;
    bool parsed = false;
    std::string text;
    std::vector<std::vector<double>> vectors;
    // ExposeMetaData returns false when the entry has another type, so the text form is tried
    // first and the list form second.
    if (itk::ExposeMetaData<std::string>(dictionary, key, text))
    {
      parsed = ParseFrame(text, candidate);
    }
    else if (itk::ExposeMetaData<std::vector<std::vector<double>>>(dictionary, key, vectors))
    {
      parsed = vectors.size() == 3;
      // The loop conditions include parsed, so a vector of the wrong length ends the loops before
      // any of its entries is read.
      for (unsigned int j = 0; parsed && j < 3; ++j)
      {
        parsed = vectors[j].size() == 3;
        for (unsigned int i = 0; parsed && i < 3; ++i)
          candidate(i, j) = vectors[j][i];
      }
    }
    if (!parsed)
    {
      VORN_WARN << "Ignoring the header key \"" << key << "\" of " << fileName
                << ": it does not hold a measurement frame of nine numbers.";
      continue;
    }
    // A zero frame would turn every tensor into zero in ApplyFrame. It is passed over without a
    // warning, and a frame found under an earlier key stays in force.
    bool nonZero = false;
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        nonZero = nonZero || std::abs(candidate(i, j)) > 1e-9;
    if (!nonZero)
      continue;
    frame = candidate;
    found = true;
  }
  return found;
}

// Computes F T first and multiplies by F^T second, in double until the final cast. The product is
// symmetric, so its upper triangle is enough. With F = diag(-1, 1, 1), xy and xz change sign while
// the other four components stay.
vorn::TensorFileLayout::TensorType vorn::TensorFileLayout::ApplyFrame(const TensorType &tensor, const FrameType &frame)
{
  double t[3][3];
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      t[i][j] = tensor(i, j);
  double ft[3][3] = {};
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      for (unsigned int k = 0; k < 3; ++k)
        ft[i][j] += frame(i, k) * t[k][j];
  TensorType result;
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = i; j < 3; ++j)
    {
      double v = 0;
      for (unsigned int k = 0; k < 3; ++k)
        v += ft[i][k] * frame(j, k);
      result(i, j) = static_cast<float>(v);
    }
  return result;
}

// The flip is the right-hand factor, so it acts before the direction. An identity direction has
// determinant 1, which gives diag(-1, 1, 1).
vorn::TensorFileLayout::FrameType vorn::TensorFileLayout::NiftiFrame(const FrameType &direction)
{
  const MeasurementFrameType d = direction.GetVnlMatrix();
  return FrameType(d * gradients::FslAxesFlip(d));
}

vorn::TensorFileLayout::NiftiTensorForm vorn::TensorFileLayout::NiftiForm(const NiftiHeaderBytes &read,
                                                                        std::string *shape)
{
  // Has to come first, because read.fields is dereferenced further down.
  if (read.fields == nullptr)
    return NiftiTensorForm::Unmarked;
  const NiftiHeader header = read.Header();
  if (header.IntentCode() != DiffusionIOMimeTypes::NIFTI_INTENT_SYMMATRIX)
    return NiftiTensorForm::Unmarked;
  const long long axes = header.Dim(0);
  // Axes beyond dim[0] count as extent 1 instead of being read from the header.
  auto dim = [&](unsigned int i) { return axes >= static_cast<long long>(i) ? header.Dim(i) : 1; };
  // intent_p1 (NIfTI-1 offset 56, NIfTI-2 offset 80): the matrix's order,
  // 3 for tensors; 0 where a writer left it unset (six values say 3).
  const double order = header.Value(read.fields->twoByteCodes ? 56 : 80, 0);
  const bool tensorOrder = order == 3 || order == 0;
  if (axes == 5 && dim(4) == 1 && dim(5) == 6 && tensorOrder)
    return NiftiTensorForm::SymmetricMatrix;
  if (axes == 4 && dim(4) == 6 && tensorOrder)
    return NiftiTensorForm::MarkedFslVolumes;
  // Filled in for Unknown only; the earlier returns leave the string as it was. The bound of 7 is
  // the most axes a NIfTI header can describe, so a larger dim[0] is reported without extents.
  if (shape != nullptr)
  {
    std::ostringstream text;
    text << "dim[0] = " << axes;
    for (unsigned int i = 4; i <= 5 && static_cast<long long>(i) <= axes && axes <= 7; ++i)
      text << ", dim[" << i << "] = " << dim(i);
    text << ", intent_p1 = " << order;
    *shape = text.str();
  }
  return NiftiTensorForm::Unknown;
}
