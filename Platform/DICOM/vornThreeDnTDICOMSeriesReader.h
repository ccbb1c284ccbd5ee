#ifndef vornThreeDnTDICOMSeriesReader_h
#define vornThreeDnTDICOMSeriesReader_h

#include "vornDICOMITKSeriesGDCMReader.h"

namespace vorn
{
  /** A series reader that can group the volumes of a block, the same slice
   *  positions repeated over time, into one 3-D+t output. */
  class ThreeDnTDICOMSeriesReader : public DICOMITKSeriesGDCMReader
  {
  public:
    using Self = ThreeDnTDICOMSeriesReader;
    using Superclass = DICOMITKSeriesGDCMReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(ThreeDnTDICOMSeriesReader, DICOMITKSeriesGDCMReader);

    /** On (the default): a block whose slice positions each repeat T times
     *  becomes one output whose frames run volume after volume, with the
     *  integer property "timesteps" = T. Off: one output per volume. */
    itkSetMacro(Group3DandT, bool);
    itkGetConstMacro(Group3DandT, bool);
    itkBooleanMacro(Group3DandT);

    /** On (the default): volumes are grouped only within one Series Instance
     *  UID, even where the sorting elements do not split by it. */
    itkSetMacro(OnlyCondenseSameSeries, bool);
    itkGetConstMacro(OnlyCondenseSameSeries, bool);
    itkBooleanMacro(OnlyCondenseSameSeries);

  protected:
    ThreeDnTDICOMSeriesReader();
    ThreeDnTDICOMSeriesReader(const Self &other);
    ~ThreeDnTDICOMSeriesReader() override;

    std::vector<DICOMImageBlockDescriptor> Condense3DBlocks(
      const std::vector<DICOMDatasetAccessingImageFrameList> &sortedBlocks) override;
    void InternalPrintConfiguration(std::ostream &os) const override;

  private:
    void operator=(const Self &) = delete;

    bool m_Group3DandT = true;
    bool m_OnlyCondenseSameSeries = true;
  };
} // namespace vorn

#endif
