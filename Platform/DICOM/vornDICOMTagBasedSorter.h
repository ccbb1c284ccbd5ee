#ifndef vornDICOMTagBasedSorter_h
#define vornDICOMTagBasedSorter_h

#include "vornDICOMSortCriterion.h"

#include <memory>

namespace vorn
{
  /** Splits frames into blocks: frames that differ in any distinguishing tag
   *  go to different blocks (in the order their first frame was met); then
   *  orders every block by the sort criterion. */
  class DICOMTagBasedSorter : public itk::LightObject
  {
  public:
    using Self = DICOMTagBasedSorter;
    using Superclass = itk::LightObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(DICOMTagBasedSorter, itk::LightObject);

    /** Maps a tag value to the text that is compared, so that values a
     *  processor deems alike land in one block. */
    class TagValueProcessor
    {
    public:
      virtual ~TagValueProcessor() = default;
      virtual std::string operator()(const std::string &value) const = 0;
    };

    /** Adds a distinguishing tag; the sorter takes over the processor (null:
     *  values are compared as scanned). */
    void AddDistinguishingTag(const DICOMTag &tag, TagValueProcessor *processor = nullptr);
    std::vector<DICOMTag> GetDistinguishingTags() const;

    void SetSortCriterion(const DICOMSortCriterion *criterion) { m_SortCriterion = criterion; }
    DICOMSortCriterion::ConstPointer GetSortCriterion() const { return m_SortCriterion; }

    /** The distinguishing tags and those of the criterion chain. */
    std::vector<DICOMTag> GetTagsOfInterest() const;

    std::vector<DICOMDatasetAccessingImageFrameList> Sort(const DICOMDatasetAccessingImageFrameList &frames) const;

    void PrintConfiguration(std::ostream &os) const;

  protected:
    DICOMTagBasedSorter();
    ~DICOMTagBasedSorter() override;

  private:
    DICOMTagBasedSorter(const Self &) = delete;
    void operator=(const Self &) = delete;

    struct Distinguishing
    {
      DICOMTag tag;
      std::shared_ptr<const TagValueProcessor> processor;
    };
    std::vector<Distinguishing> m_DistinguishingTags;
    DICOMSortCriterion::ConstPointer m_SortCriterion;
  };
} // namespace vorn

#endif
