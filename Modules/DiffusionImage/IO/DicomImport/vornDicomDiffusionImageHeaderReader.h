#ifndef vornDicomDiffusionImageHeaderReader_h
#define vornDicomDiffusionImageHeaderReader_h

#include "vornDiffusionImageHeaderInformation.h"

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageSeriesReader.h>

#include <string>
#include <vector>

namespace gdcm
{
  class DataSet;
  class ImageReader;
} // namespace gdcm

namespace vorn
{
  /** The older per-series diffusion header reader, kept as programming
   *  interface: reads a whole series with ITK, decides the vendor and lets a
   *  vendor reader fill one DiffusionImageHeaderInformation record. Reports
   *  progress on standard output and problems on standard error. */
  class DicomDiffusionImageHeaderReader : public itk::Object
  {
  public:
    using Self = DicomDiffusionImageHeaderReader;
    using Superclass = itk::Object;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    using VolumeType = itk::Image<short, 3>;
    using VolumeReaderType = itk::ImageSeriesReader<VolumeType>;

    enum LegacyDicomVendor
    {
      Siemens = 0,
      SiemensMosaic = 1,
      Philips = 2,
      GE = 3,
      Unknown = 4
    };

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DicomDiffusionImageHeaderReader, itk::Object);

    /** The class's name followed by those of its bases. */
    virtual std::vector<std::string> GetClassHierarchy() const;

    /** The series' files; their order is the slice order. */
    void SetFileNames(const std::vector<std::string> &fileNames) { m_DicomFilenames = fileNames; }

    /** Reads the series and fills a new output record through the vendor's
     *  reader. Nothing happens without files. */
    virtual void Update();

    DiffusionImageHeaderInformation::Pointer GetOutput() const { return m_Output; }

    /** Reads the whole series (pixels included) and tells its vendor from the
     *  first file's manufacturer and image type. */
    LegacyDicomVendor GetVendorID();

    /** The public header values of the series, its slice locations and axes. */
    void ReadPublicTags();

    /** Negates the slice axis when the slices run against it. */
    void ReadPublicTags2();

    /** Negates the gradient's third component when the slices run against
     *  the slice axis. */
    void TransformGradients();

  protected:
    DicomDiffusionImageHeaderReader();
    ~DicomDiffusionImageHeaderReader() override;

    /** Hands a vendor reader the series as read so far and the record to fill. */
    void ShareSeries(const DicomDiffusionImageHeaderReader &from);

    /** The value of a key of dictionary i of the series ("" when missing). */
    std::string DictionaryValue(std::size_t i, const char *key) const;

    /** Clears the slice order flag when file 1 lies behind file 0 along the
     *  slice axis (series of two or more files). */
    void TestSliceOrder();

    /** Reads file i of the series with GDCM and returns its CSA text (empty
     *  without element (0029,1010)); throws itk::ExceptionObject when GDCM
     *  cannot read the file. */
    std::string ReadSiemensHeader(std::size_t i, gdcm::ImageReader &reader);

    /** Appends the values of the first CSA element of that name at or after
     *  start and returns their number (0 when none follows). Throws
     *  vorn::Exception naming the file last read for a damaged element. */
    int ExtractCsaValues(const std::string &text,
                         const std::string &name,
                         std::vector<double> &values,
                         std::size_t start) const;

    /** b-value and direction from the private elements (0019,100C) and
     *  (0019,100E); false when either is missing (a direction under 24 bytes
     *  counts as missing). A b-value of 0 is returned without direction when
     *  zeroMeansBaseline is set. */
    static bool ReadPrivateDiffusion(const gdcm::DataSet &dataset,
                                     bool zeroMeansBaseline,
                                     float &bValue,
                                     vnl_vector_fixed<double, 3> &direction);

    /** Stores a b-value and the direction scaled to unit length, applies the
     *  slice order sign and logs both. */
    void SetDiffusion(float bValue, vnl_vector_fixed<double, 3> direction);

    std::vector<std::string> m_DicomFilenames;
    DiffusionImageHeaderInformation::Pointer m_Output;
    itk::GDCMImageIO::Pointer m_GdcmIO;
    VolumeReaderType::Pointer m_VolumeReader;
    bool m_SliceOrderAlongNormal = true;
    int m_SliceCount = 0;
    std::vector<float> m_SliceLocations;
    /** The file ReadSiemensHeader read last, for messages. */
    std::string m_CurrentFile;

  private:
    DicomDiffusionImageHeaderReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };

  /** Appends value unless values holds an equal one (a NaN is never equal). */
  void InsertUnique(std::vector<float> &values, float value);
} // namespace vorn

#endif
