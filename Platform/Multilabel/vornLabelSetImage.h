#ifndef vornLabelSetImage_h
#define vornLabelSetImage_h

#include "vornImage.h"
#include "vornLabel.h"

#include <vector>

namespace vorn
{
  /** A segmentation: a 3-D image of unsigned short labels (0 is no label). */
  class LabelSetImage : public Image
  {
  public:
    vornClassMacro(LabelSetImage, Image);
    itkFactorylessNewMacro(Self);

    using LabelVectorType = std::vector<Label::Pointer>;

    /** Takes the grid (extents, origin, spacing, direction) and the voxel
     *  values of a 3-D scalar image as labels, with one Label for each value
     *  other than 0 that occurs, in rising order (named after the value).
     *  Throws itk::ExceptionObject for a null image or one that is not a 3-D
     *  scalar image, leaving this image as it was. */
    void InitializeByLabeledImage(Image::Pointer image);

    /** The labels, in rising value order. */
    LabelVectorType GetLabels() const { return m_Labels; }
    /** The label of the value, or null. */
    Label *GetLabel(Label::PixelType value) const;
    bool ExistLabel(Label::PixelType value) const { return this->GetLabel(value) != nullptr; }
    /** Makes the label of the value the active one; a value without label
     *  is refused (returns false) and leaves the active label as it was. */
    bool SetActiveLabel(Label::PixelType value);
    /** The active label, or null when none was chosen. */
    Label *GetActiveLabel() const;

  protected:
    LabelSetImage();
    ~LabelSetImage() override;

  private:
    LabelVectorType m_Labels;
    Label::PixelType m_ActiveLabel = 0;
    bool m_HasActiveLabel = false;
  };
} // namespace vorn

#endif
