#ifndef vornDICOMSortCriterion_h
#define vornDICOMSortCriterion_h

#include "vornDICOMDatasetAccessingImageFrameInfo.h"

namespace vorn
{
  /** Orders two frames; frames this criterion finds equal are passed on to
   *  the secondary criterion, and equal to the end of the chain they keep
   *  their order. Every criterion is a strict weak ordering, so a chain is one
   *  too. */
  class DICOMSortCriterion : public itk::LightObject
  {
  public:
    using Self = DICOMSortCriterion;
    using Superclass = itk::LightObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkTypeMacro(DICOMSortCriterion, itk::LightObject);

    /** The tags this criterion and those after it read. */
    std::vector<DICOMTag> GetTagsOfInterest() const;

    bool IsLeftBefore(const DICOMDatasetAccessingImageFrameInfo *left,
                      const DICOMDatasetAccessingImageFrameInfo *right) const;

    ConstPointer GetSecondaryCriterion() const { return m_SecondaryCriterion; }

    /** One line per criterion of the chain. */
    void PrintChain(std::ostream &os) const;

  protected:
    explicit DICOMSortCriterion(const DICOMSortCriterion *secondaryCriterion);
    ~DICOMSortCriterion() override;

    /** Negative when left comes first, positive when right does, 0 for a tie. */
    virtual int Compare(const DICOMDatasetAccessingImageFrameInfo *left,
                        const DICOMDatasetAccessingImageFrameInfo *right) const = 0;
    virtual std::vector<DICOMTag> GetOwnTagsOfInterest() const = 0;
    virtual std::string Describe() const = 0;

  private:
    DICOMSortCriterion(const Self &) = delete;
    void operator=(const Self &) = delete;

    ConstPointer m_SecondaryCriterion;
  };
} // namespace vorn

#endif
