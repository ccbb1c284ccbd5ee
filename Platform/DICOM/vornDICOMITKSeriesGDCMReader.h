#ifndef vornDICOMITKSeriesGDCMReader_h
#define vornDICOMITKSeriesGDCMReader_h

#include "vornBaseProperty.h"
#include "vornDICOMFileReader.h"
#include "vornDICOMTagBasedSorter.h"

#include <functional>
#include <map>
#include <utility>

namespace vorn
{
  /** Sorts DICOM files into 3-D image blocks. The analysis takes the input
   *  files in name order, scans their tags of interest (files GDCM cannot
   *  parse are skipped, named in GetProblems()), reads each SOP instance
   *  once, lets each sorting element split and order the frames in turn,
   *  orders the blocks by Series Number and Series Instance UID, and
   *  condenses them into outputs: one per 3-D volume. Without an added
   *  sorting element it sorts with CreateDefaultSorter(). */
  class DICOMITKSeriesGDCMReader : public DICOMFileReader
  {
  public:
    using Self = DICOMITKSeriesGDCMReader;
    using Superclass = DICOMFileReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    /** Tag to the name of the image property it is meant for. */
    using AdditionalTagsOfInterest = std::map<DICOMTag, std::string>;
    /** Turns the values one tag has across a block's frames into a property. */
    using TagLookupTableToPropertyFunctor = std::function<BaseProperty::Pointer(const std::vector<std::string> &)>;

    itkNewMacro(Self);
    itkTypeMacro(DICOMITKSeriesGDCMReader, DICOMFileReader);

    std::vector<std::string> GetClassHierarchy() const override;

    /** A new sorter splitting by Rows, Columns, Pixel Spacing, Imager Pixel
     *  Spacing, Image Orientation (Patient), Series Instance UID, Slice
     *  Thickness and Number of Frames, ordering by Image Position (Patient),
     *  then Acquisition Number, Acquisition Time, Trigger Time and SOP
     *  Instance UID. */
    static DICOMTagBasedSorter::Pointer CreateDefaultSorter();

    /** Appends the sorter to the sorting elements (or puts it first). */
    virtual void AddSortingElement(DICOMTagBasedSorter *sorter, bool atFront = false);
    const std::vector<DICOMTagBasedSorter::ConstPointer> &GetSortingElements() const { return m_Sorters; }

    /** Readable GDCM files. */
    bool CanHandleFile(const std::string &path) override;
    void AnalyzeInputFiles() override;
    /** Plain image blocks are not loaded by this reader: a reader that knows
     *  the kind of series it reads loads them. */
    bool LoadImages() override;

    std::vector<DICOMTag> GetTagsOfInterest() const override;
    /** Keeps the cache; the next analysis scans the inputs anew and replaces it. */
    void SetTagCache(DICOMTagCache *cache) override;
    DICOMTagCache::Pointer GetTagCache() const { return m_TagCache; }
    bool operator==(const DICOMFileReader &other) const override;

    /** Further tags to scan, each with the property name it is meant for. */
    void SetAdditionalTagsOfInterest(const AdditionalTagsOfInterest &tags);
    const AdditionalTagsOfInterest &GetAdditionalTagsOfInterest() const { return m_AdditionalTagsOfInterest; }
    /** Kept for readers that turn tag values into image properties when they load. */
    void SetTagLookupTableToPropertyFunctor(const TagLookupTableToPropertyFunctor &functor);

    bool LoadVornImageForOutput(std::size_t index);

    /** One line per file or series the last analysis (and load) left out,
     *  naming it and the reason: files that are no DICOM, series whose
     *  frames cannot be assigned to volumes, and what a derived reader adds. */
    const std::vector<std::string> &GetProblems() const { return m_Problems; }

    /** The input files the last analysis could not read (damaged, or no
     *  DICOM GDCM can parse), each with its problem line. */
    const std::vector<std::pair<std::string, std::string>> &GetUnreadableFiles() const { return m_UnreadableFiles; }

    /** Files that hold the SOP Instance UID of a file read before them (in
     *  name order) but differ from it: the file read, the other file. */
    const std::map<std::string, std::string> &GetConflictingInstances() const { return m_ConflictingInstances; }

  protected:
    DICOMITKSeriesGDCMReader();
    DICOMITKSeriesGDCMReader(const Self &other);
    ~DICOMITKSeriesGDCMReader() override;

    void InternalPrintConfiguration(std::ostream &os) const override;

    /** The outputs made from the sorted blocks: here one block per volume,
     *  a block whose slice positions repeat unevenly being dropped and named
     *  in GetProblems(). */
    virtual std::vector<DICOMImageBlockDescriptor> Condense3DBlocks(
      const std::vector<DICOMDatasetAccessingImageFrameList> &sortedBlocks);

    /** Throws vorn::Exception: see LoadImages. */
    virtual bool LoadVornImageForImageBlockDescriptor(DICOMImageBlockDescriptor &block) const;

    /** Splits a sorted block into volumes. Frames whose positions along the
     *  slice normal lie less than a tenth of the slice thickness apart (of the pixel
     *  spacing without one) are one slice position (the frames without one
     *  count as one position), holding that slice of successive volumes in
     *  acquisition order (Acquisition Number, Acquisition Time, Trigger Time,
     *  Instance Number, SOP Instance UID). Each frame of a mosaic (Image Type
     *  MOSAIC) is a volume of its own, in that order. False, with problem
     *  naming the block's files and the repeat counts, when the positions do
     *  not all repeat equally often. */
    static bool SplitIntoVolumes(const DICOMDatasetAccessingImageFrameList &block,
                                 std::vector<DICOMDatasetAccessingImageFrameList> &volumes,
                                 std::string &problem);

    /** Records a file or series left out (GetProblems) and logs it as a Warn. */
    void AddProblem(const std::string &problem);
    void ClearProblems() { m_Problems.clear(); }

  private:
    void operator=(const Self &) = delete;

    std::vector<DICOMTagBasedSorter::ConstPointer> EffectiveSorters() const;

    std::vector<DICOMTagBasedSorter::ConstPointer> m_Sorters;
    DICOMTagBasedSorter::ConstPointer m_DefaultSorter;
    DICOMTagCache::Pointer m_TagCache;
    AdditionalTagsOfInterest m_AdditionalTagsOfInterest;
    TagLookupTableToPropertyFunctor m_TagLookupTableToPropertyFunctor;
    std::vector<std::string> m_Problems;
    std::vector<std::pair<std::string, std::string>> m_UnreadableFiles;
    std::map<std::string, std::string> m_ConflictingInstances;
  };
} // namespace vorn

#endif
