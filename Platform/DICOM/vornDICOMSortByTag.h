#ifndef vornDICOMSortByTag_h
#define vornDICOMSortByTag_h

#include "vornDICOMSortCriterion.h"

namespace vorn
{
  /** Orders frames by the value of one tag: frames without it first, then
   *  values that are one number, by number, then all other values as text. */
  class DICOMSortByTag : public DICOMSortCriterion
  {
  public:
    using Self = DICOMSortByTag;
    using Superclass = DICOMSortCriterion;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkTypeMacro(DICOMSortByTag, DICOMSortCriterion);

    static Pointer New(const DICOMTag &tag, const DICOMSortCriterion *secondaryCriterion = nullptr);

    DICOMTag GetTag() const { return m_Tag; }

  protected:
    DICOMSortByTag(const DICOMTag &tag, const DICOMSortCriterion *secondaryCriterion);
    ~DICOMSortByTag() override;

    int Compare(const DICOMDatasetAccessingImageFrameInfo *left,
                const DICOMDatasetAccessingImageFrameInfo *right) const override;
    std::vector<DICOMTag> GetOwnTagsOfInterest() const override;
    std::string Describe() const override;

  private:
    DICOMTag m_Tag;
  };
} // namespace vorn

#endif
