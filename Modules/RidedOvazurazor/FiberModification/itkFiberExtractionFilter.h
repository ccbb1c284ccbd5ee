#ifndef itkFiberExtractionFilter_h
#define itkFiberExtractionFilter_h

#include "vornFiberBundle.h"

#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkProcessObject.h>

#include <string>
#include <vector>

namespace itk
{
  /** Splits a tractogram by ROI images. The positives hold the fibers a ROI
   *  (or a label pair) accepts, the single negative tractogram of a run the
   *  fibers no ROI accepted. Three methods:
   *  - overlap: a fiber goes to the ROI that covers the largest fraction of
   *    its length (voxels >= Threshold), if that fraction reaches
   *    OverlapFraction; ties keep the earlier ROI;
   *  - endpoints: the first and last point must lie in the ROI (one of them
   *    without BothEnds);
   *  - labels (ENDPOINTS mode with LABEL_IMAGE input): the labels under the
   *    two fiber ends are matched against the label lists; outputs are named
   *    by label pair and/or ROI.
   *  Overlap and endpoint positives are joined into one tractogram named ""
   *  unless SplitByRoi.
   *
   *  Update() runs the extraction at once, outside the pipeline. Results
   *  accumulate over repeated Update() calls, and the label method switches
   *  BothEnds on for good when start and end labels are both given: use one
   *  filter per extraction. The ROI images are borrowed and must outlive
   *  Update(). Labels are the nearest voxel's value truncated to a 32-bit
   *  integer; list entries (0..65535) match equal values only. */
  template <class PixelType>
  class FiberExtractionFilter : public ProcessObject
  {
  public:
    ITK_DISALLOW_COPY_AND_ASSIGN(FiberExtractionFilter);

    enum ExtractionMode : int32_t
    {
      OVERLAP = 0,
      ENDPOINTS = 1
    };
    enum RoiInputType : int32_t
    {
      SCALAR_IMAGE = 0,
      LABEL_IMAGE = 1
    };

    using Self = FiberExtractionFilter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using ItkFloatImgType = Image<PixelType, 3>;
    using InterpolatorType = LinearInterpolateImageFunction<ItkFloatImgType, float>;
    using BundleList = std::vector<vorn::FiberBundle::Pointer>;

    itkNewMacro(Self);
    itkTypeMacro(FiberExtractionFilter, ProcessObject);

    /** Runs the extraction every time it is called. */
    void Update() override { this->GenerateData(); }

    itkSetObjectMacro(FiberBundle, vorn::FiberBundle);
    itkSetMacro(Mode, ExtractionMode);
    itkSetMacro(InputType, RoiInputType);
    itkSetMacro(BothEnds, bool);
    itkGetConstMacro(BothEnds, bool);
    itkSetMacro(OverlapFraction, float);
    itkSetMacro(NoNegatives, bool);
    itkSetMacro(NoPositives, bool);
    itkSetMacro(Interpolate, bool);
    itkSetMacro(Threshold, float);
    itkSetMacro(SkipSelfConnections, bool);
    itkSetMacro(KeepMatchedSelfConnections, bool);
    itkSetMacro(SplitLabels, bool);
    itkSetMacro(SplitByRoi, bool);
    itkSetMacro(MinFibersPerTract, unsigned int);
    itkSetMacro(PairedStartEndLabels, bool);

    /** Replaces the ROI list unless one of the images is null (logged; list kept). */
    void SetRoiImages(const std::vector<ItkFloatImgType *> &rois);
    void SetRoiImageNames(const std::vector<std::string> &names) { m_RoiImageNames = names; }
    void SetLabels(const std::vector<unsigned short> &labels) { m_Labels = labels; }
    void SetStartLabels(const std::vector<unsigned short> &labels) { m_StartLabels = labels; }
    void SetEndLabels(const std::vector<unsigned short> &labels) { m_EndLabels = labels; }

    BundleList GetPositives() const { return m_Positives; }
    BundleList GetNegatives() const { return m_Negatives; }
    std::vector<std::string> GetPositiveLabels() const { return m_PositiveLabels; }

  protected:
    FiberExtractionFilter();
    ~FiberExtractionFilter() override = default;

    void GenerateData() override;

    void ExtractOverlap(vorn::FiberBundle::Pointer fib);
    void ExtractEndpoints(vorn::FiberBundle::Pointer fib);
    void ExtractLabels(vorn::FiberBundle::Pointer fib);
    /** Whether the point lies in the interpolator's current ROI (value >= Threshold). */
    bool IsPositive(const Point<float, 3> &point);
    /** A new tractogram with the listed fibers of the input and their weights. */
    vorn::FiberBundle::Pointer CreateBundleFromIds(const std::vector<unsigned int> &ids);

  private:
    /** Walks the fibers with the progress display; for each fiber of at least
     *  two points and each ROI (set on the interpolator) calls
     *  accept(fiber, k, first point, last point). Returns the fibers no call accepted. */
    template <typename TAccept>
    std::vector<unsigned int> TestFiberEnds(vorn::FiberBundle *fib, TAccept &&accept);
    /** Name of ROI k: its given name, else "Roi" and k. */
    std::string RoiName(std::size_t k) const;
    /** The label under the point in the interpolator's current image: the
     *  nearest voxel's value truncated to 32 bits, 0 outside the image. */
    long long LabelAt(const Point<float, 3> &point) const;
    /** Appends the negative tractogram unless NoNegatives. */
    void AddNegatives(const std::vector<unsigned int> &negatives);
    /** The per-ROI positives of the overlap and endpoint methods, joined unless SplitByRoi. */
    void AddRoiPositives(const std::vector<std::vector<unsigned int>> &perRoi);

    vorn::FiberBundle::Pointer m_FiberBundle;
    BundleList m_Positives;
    BundleList m_Negatives;
    std::vector<ItkFloatImgType *> m_RoiImages;
    std::vector<std::string> m_RoiImageNames;
    ExtractionMode m_Mode = OVERLAP;
    RoiInputType m_InputType = SCALAR_IMAGE;
    bool m_BothEnds = true;
    float m_OverlapFraction = 0.8f;
    bool m_NoNegatives = false;
    bool m_NoPositives = false;
    bool m_Interpolate = false;
    float m_Threshold = 0.5f;
    std::vector<unsigned short> m_Labels;
    bool m_SkipSelfConnections = false;
    bool m_KeepMatchedSelfConnections = false;
    bool m_SplitByRoi = false;
    bool m_SplitLabels = false;
    unsigned int m_MinFibersPerTract = 0;
    std::vector<unsigned short> m_StartLabels;
    std::vector<unsigned short> m_EndLabels;
    bool m_PairedStartEndLabels = false;
    std::vector<std::string> m_PositiveLabels;
    typename InterpolatorType::Pointer m_Interpolator;
  };
} // namespace itk

#include "itkFiberExtractionFilter.hxx"

#endif
