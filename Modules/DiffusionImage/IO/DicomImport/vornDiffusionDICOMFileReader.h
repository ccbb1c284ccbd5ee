#ifndef vornDiffusionDICOMFileReader_h
#define vornDiffusionDICOMFileReader_h

#include "vornClassicDICOMSeriesReader.h"
#include "vornDiffusionHeaderDICOMFileReader.h"
#include "vornDiffusionImageDICOMHeaderInformation.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <set>
#include <vector>

namespace vorn
{
  class DwiVolumeSource;

  /** The DICOM series reader for diffusion series. The base sorts the files
   *  into blocks, the volumes of a series grouped into one 3-D+t block; the
   *  analysis picks a vendor header reader for every block, reads one header
   *  per volume and keeps the blocks it could read; loading turns each kept
   *  block into one DWI (vector pixels of short, one component per volume,
   *  b-value weighted original directions, reference b-value, import name).
   *
   *  Create a new reader for every read: set the two switches, the sorting
   *  elements and the input files, analyse once, load once. */
  class DiffusionDICOMFileReader : public ClassicDICOMSeriesReader
  {
  public:
    using Self = DiffusionDICOMFileReader;
    using Superclass = ClassicDICOMSeriesReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using HeaderInformationList = std::vector<DiffusionImageDICOMHeaderInformation>;

    itkNewMacro(Self);
    itkTypeMacro(DiffusionDICOMFileReader, ClassicDICOMSeriesReader);

    /** "DiffusionDICOMFileReader" followed by the base's list. */
    std::vector<std::string> GetClassHierarchy() const override;

    /** The reader does not look at files before the analysis: true for every path. */
    bool CanHandleFile(const std::string &path) override;

    /** Sorts the input files (3-D+t grouping on) and keeps the outputs whose
     *  per-volume headers could be read and that give a b-value (a series
     *  without any is no DWI). The maker is matched by the words of its name
     *  whatever their case (SIEMENS, GE, PHILIPS); another maker's series is
     *  read through the standard diffusion elements, with one warning naming
     *  it. Every file of an output must pass DiffusionDicomFileCheck before
     *  any pixel is decoded and store its values as the output's first file
     *  does (DiffusionDicomFileCheck::CheckSameAsFirst), a Siemens file be a
     *  mosaic exactly when the series is one (with the same tile count), and
     *  the files of each volume give the volume's b-value and direction. An
     *  output that fails
     *  is dropped, named with the file and the reason in GetProblems(); entry
     *  i of every list below belongs to output i. */
    void AnalyzeInputFiles() override;

    /** Attaches a DWI to every output; true when every output received one.
     *  An output that cannot be loaded keeps no image; the reason, naming the
     *  file, goes to GetProblems(). Volumes with b > 0 and no direction
     *  (isotropic, trace-weighted) are left out of the DWI with one Warn
     *  naming them. */
    bool LoadImages() override;

    /** What every caller does: analyses, logging an analysis that throws
     *  ("Failed to analyze data. " or "Std Exception " with its text) and
     *  going on with what it left, then loads. */
    bool AnalyzeAndLoadImages();
    /** The analysis of AnalyzeAndLoadImages, logged as there, without the loading. */
    void AnalyzeInputFilesLogged();

    /** Hands output i's DWI to `write` instead of attaching it: for a caller
     *  that writes it and needs no DWI in memory. A mosaic output whose files
     *  store 16 or 8 bits comes without voxels (its grid, gradients and
     *  properties as LoadImages gives them) and with a source that cuts its
     *  volumes one at a time as the writer asks for them
     *  (DiffusionDICOMFileReaderHelper::StreamMosaic); any other output is
     *  loaded as LoadImages loads it, attached, and handed over with a null
     *  source. False when the output cannot be loaded, also when a volume
     *  fails while `write` runs: the reason goes to GetProblems() as in
     *  LoadImages (discarding what it wrote is the writer's part). A failure
     *  of `write` itself is thrown on. */
    using OutputWriter = std::function<void(const Image *dwi, DwiVolumeSource *volumes)>;
    bool LoadOutputInto(std::size_t output, const OutputWriter &write);

    /** One entry per output, "-" where the output's first file lacks the element. */
    std::vector<std::string> patient_names() const { return m_PatientNames; }
    std::vector<std::string> patient_ids() const { return m_PatientIDs; }
    std::vector<std::string> study_instance_uids() const { return m_StudyInstanceUIDs; }
    std::vector<std::string> series_instance_uids() const { return m_SeriesInstanceUIDs; }
    std::vector<std::string> frame_of_reference_uids() const { return m_FrameOfReferenceUIDs; }
    std::vector<std::string> sop_instance_uids() const { return m_SOPInstanceUIDs; }
    /** Image Type (0008,0008) and Series Number (0020,0011) of each output's
     *  first file, "-" when missing. */
    std::vector<std::string> image_types() const { return m_ImageTypes; }
    std::vector<std::string> series_numbers() const { return m_SeriesNumbers; }

    /** Whether output i is a derived series (Image Type DERIVED, or TRACEW,
     *  ADC, FA or EXP among its values): a map computed from a DWI, not one. */
    bool IsDerivedOutput(std::size_t output) const;
    /** "series <number> \"<description>\"" of output i, for messages. */
    std::string DescribeOutput(std::size_t output) const;

    /** The six DICOM identity properties of output i ("DICOM.patient_id",
     *  "DICOM.patient_name", "DICOM.study_instance_uid",
     *  "DICOM.series_instance_uid", "DICOM.sop_instance_uid",
     *  "DICOM.frame_of_reference_uid") with their values; "-" where a list
     *  holds no entry i. */
    std::vector<std::pair<std::string, std::string>> GetIdentityProperties(std::size_t output) const;
    /** Output i's series description unless "-", else its study description
     *  unless "-", else `fallback`; an entry a list lacks counts as "-". */
    std::string GetOutputName(std::size_t output, const std::string &fallback) const;

    /** Study Description (0008,1030) and Series Description (0008,103E) of
     *  each output's first file, "-" when missing. */
    std::vector<std::string> m_StudyDescriptions;
    std::vector<std::string> m_SeriesDescriptions;
    /** Cut the volumes of a mosaic output into slices (on by default). */
    bool m_SplitMosaic = true;
    /** The mosaic switch (m_SplitMosaic). */
    void SetResolveMosaic(bool resolve) { m_SplitMosaic = resolve; }
    bool GetResolveMosaic() const { return m_SplitMosaic; }
    /** Whether the image rotation turns gradients that run along the image
     *  axes (a vendor's private frame) into patient directions (on by
     *  default); copied into such DWIs as "DWMRI.ApplyMatrixToGradients".
     *  Patient-frame gradients never get it. */
    bool m_ApplyRotationToGradients = true;

  protected:
    DiffusionDICOMFileReader();
    /** Copies the base and every list; the header readers are shared. */
    DiffusionDICOMFileReader(const Self &other);
    ~DiffusionDICOMFileReader() override;

    itk::LightObject::Pointer InternalClone() const override;

    /** A series is read whole or not at all: before the blocks become
     *  outputs, every series that the sorting split into several blocks (one
     *  file differing in a tag the grid needs, or one file given another
     *  Series Instance UID beside a larger block of the same study, series
     *  number and description), that holds a file which cannot be read, or a
     *  file whose SOP Instance UID another file with other contents holds, is refused
     *  with one problem line naming the file and the tag. The UIDs of the
     *  refused series are kept: the analysis refuses any other block that
     *  holds a file of one of them. */
    std::vector<DICOMImageBlockDescriptor> Condense3DBlocks(
      const std::vector<DICOMDatasetAccessingImageFrameList> &sortedBlocks) override;

    /** Builds the DWI of one output from its header records and attaches it
     *  to the block; true when the block then holds an image. The image
     *  rotation enters its gradients only when they run along the image axes
     *  (and the apply-rotation switch is on): patient-frame gradients are
     *  world directions as they stand. */
    bool LoadSingleOutputImage(HeaderInformationList headers,
                               DICOMImageBlockDescriptor &block,
                               bool isMosaic,
                               bool gradientsAlongImageAxes = false);

    /** The volumes of a DWI read as they are written (LoadOutputInto). */
    struct StreamedVolumes
    {
      std::unique_ptr<DwiVolumeSource> source;
      /** What the DWI still takes once its volumes are read: its directions
       *  set up (InitializeImage) and its import name. */
      std::function<void()> complete;
    };
    /** LoadSingleOutputImage, returning the DWI. Where `stream` is given and
     *  the mosaic's volumes can be streamed, the DWI holds no voxels, is not
     *  attached, and `stream` gets their source and what completes it. */
    Image::Pointer LoadOutputImage(HeaderInformationList headers,
                                   DICOMImageBlockDescriptor &block,
                                   bool isMosaic,
                                   bool gradientsAlongImageAxes,
                                   StreamedVolumes *stream);

    /** Runs `load`; a failure goes to GetProblems() naming output i, as LoadImages reports it. */
    bool ReportingLoadFailure(std::size_t output, const std::function<void()> &load);

  private:
    void operator=(const Self &) = delete;

    /** The per-output lists, emptied when an analysis starts. */
    void ClearAnalysis();

    std::vector<HeaderInformationList> m_HeaderInformationLists;
    std::vector<DiffusionHeaderDICOMFileReader::Pointer> m_HeaderReaders;
    std::vector<bool> m_IsMosaic;

    std::vector<std::string> m_SOPInstanceUIDs;
    std::vector<std::string> m_FrameOfReferenceUIDs;
    std::vector<std::string> m_SeriesInstanceUIDs;
    std::vector<std::string> m_StudyInstanceUIDs;
    std::vector<std::string> m_PatientNames;
    std::vector<std::string> m_PatientIDs;
    std::vector<std::string> m_ImageTypes;
    std::vector<std::string> m_SeriesNumbers;
    /** The Series Instance UIDs of the series the last analysis refused: a
     *  file of one of them is never loaded in another block. */
    std::set<std::string> m_RefusedSeriesUIDs;
  };
} // namespace vorn

#endif
