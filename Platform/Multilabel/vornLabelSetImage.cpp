/*
 * Fills a label image from a labeled image and keeps one Label for each value found. The active
 * label is remembered as a value with a flag and looked up in the list on each request, so no
 * pointer can outlive a rebuilt list.
 */
#include "vornLabelSetImage.h"

#include "vornImageCast.h"

#include <itkImage.h>
#include <itkImageRegionConstIterator.h>

#include <set>

vorn::LabelSetImage::LabelSetImage() = default;

vorn::LabelSetImage::~LabelSetImage() = default;

void vorn::LabelSetImage::InitializeByLabeledImage(Image::Pointer image)
{
  using LabelImageType = itk::Image<unsigned short, 3>;
  if (image.IsNull() || !image->IsInitialized())
    itkExceptionMacro(<< "InitializeByLabeledImage: no labeled image given.");
  if (image->GetDimension() != 3 || image->GetPixelType().GetNumberOfComponents() != 1)
    itkExceptionMacro(<< "InitializeByLabeledImage: the labeled image must be a 3-D scalar image.");
  LabelImageType::Pointer labels;
  CastToItkImage(image.GetPointer(), labels);
  // The set merges duplicates and iterates in rising order: voxels 5, 1, 5 give the labels 1 and
  // 5.
  std::set<Label::PixelType> values;
  for (itk::ImageRegionConstIterator<LabelImageType> it(labels, labels->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    if (it.Get() != 0)
      values.insert(it.Get());
  // The checks and the conversion are done before this object is touched, so an exception from
  // them leaves it unchanged.
  Image::Pointer self = this;
  CastToVornImage(labels.GetPointer(), self);
  m_Labels.clear();
  for (Label::PixelType value : values)
  {
    Label::Pointer label = Label::New();
    label->SetValue(value);
    label->SetName("Label " + std::to_string(value));
    m_Labels.push_back(label);
  }
  m_HasActiveLabel = false;
  m_ActiveLabel = 0;
}

// The list keeps ownership, so initialising again can end the life of the returned label.
vorn::Label *vorn::LabelSetImage::GetLabel(Label::PixelType value) const
{
  for (const Label::Pointer &label : m_Labels)
    if (label->GetValue() == value)
      return label;
  return nullptr;
}

bool vorn::LabelSetImage::SetActiveLabel(Label::PixelType value)
{
  if (!this->ExistLabel(value))
    return false;
  m_ActiveLabel = value;
  m_HasActiveLabel = true;
  this->Modified();
  return true;
}

vorn::Label *vorn::LabelSetImage::GetActiveLabel() const
{
  return m_HasActiveLabel ? this->GetLabel(m_ActiveLabel) : nullptr;
}
