#ifndef itkOdfMaximaExtractionFilter_h
#define itkOdfMaximaExtractionFilter_h

#include "vornDiffusionModellingHelperFunctions.h"
#include "vornConsoleProgress.h"
#include "vornShConvention.h"

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVector.h>
#include <vnl/vnl_cost_function.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_matrix_fixed.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>


#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace itk
{
  /** The per-peak steps of OdfMaximaExtractionFilter that do not depend on
   *  its template parameters. */
  namespace odfmaxima
  {
    /** Directions per tile of a packed basis. */
    constexpr unsigned int PackedTile = 8;

    /** An N x Nc basis (one row per direction) packed for SampleDirections:
     *  tiles of PackedTile directions, each holding coefficient 0's values of
     *  its directions, then coefficient 1's, and so on; the last tile is
     *  padded with zeros. */
    std::vector<float> PackBasis(const vnl_matrix<float> &basis);

    /** The ODF samples of count voxels over all directionCount directions of
     *  a packed basis: sample i of voxel v, samples[v * samplesStride + i], is
     *  the sum over j in index order of coefficients[v][j] times basis(i, j),
     *  each product rounded to float and added in turn, on whatever vector
     *  unit the processor has (the same bits on every one). */
    void SampleDirections(const float *packed,
                          unsigned int coefficientCount,
                          unsigned int directionCount,
                          const float *const *coefficients,
                          unsigned int count,
                          float *samples,
                          std::size_t samplesStride);

    /** The largest of n samples and +0 (NaN samples count for nothing), as
     *  the sequential max of their double values gives it. */
    float LargestSample(const float *samples, unsigned int n);

    /** Up to four neighbours of each direction that the first pass of the
     *  candidate search tests in vector lanes: i - 1 and i + 1, and one
     *  neighbour each at a larger offset above and below, the same offset for
     *  the PreselectWidth directions of an aligned group (along the spiral of
     *  the dense sampling the neighbours on the next and the previous turn lie
     *  at nearly the same offset for a run of directions). */
    constexpr unsigned int PreselectWidth = 8;
    struct PreselectionTable
    {
      /** Per direction: bit 0 when i - 1 is a neighbour, bit 1 when i + 1 is,
       *  bit 2 when i + up of its group is, bit 3 when i + down is. */
      std::vector<std::int32_t> bits;
      /** Per group of PreselectWidth directions: up (above 1), then down
       *  (below -1); 0 where the group has none. */
      std::vector<std::int32_t> offsets;
    };

    /** The table for n directions whose neighbour lists are in start/list (as
     *  m_NeighbourStart/m_NeighbourList). */
    PreselectionTable BuildPreselection(const int *start, const int *list, unsigned int n);

    /** The directions i in [first, first + count) that can be sampled local
     *  maxima, ascending, into selected (room for count); returns how many.
     *  A direction is kept when samples[i] > limit and none of the neighbours
     *  that table marks has a higher sample: a cheap vectorised first pass
     *  that drops most directions, leaving the full tests to the caller.
     *  AVX2 serves where the processor has it, unless baseline is set. */
    unsigned int PreselectMaxima(const float *samples,
                                 const PreselectionTable &table,
                                 unsigned int n,
                                 unsigned int first,
                                 unsigned int count,
                                 float limit,
                                 int *selected,
                                 bool baseline = false);

    /** Minus the SH series of one voxel at (theta, phi) = (x[0], x[1]): the
     *  cost whose minimum is the refined peak. The gradient is the central
     *  difference with step 1e-5; compute() gives value and gradient in one
     *  pass over the five points. The series is vorn::sh's evaluator in double
     *  (GetValue's values to float rounding, without the rounding noise that
     *  would dominate the finite difference near a maximum); the refinement
     *  evaluates it hundreds of times per voxel. */
    class VnlCostFunction : public vnl_cost_function
    {
    public:
      VnlCostFunction(const vnl_vector<float> &coefficients, int shOrder, bool mrtrixConvention);

      double f(const vnl_vector<double> &x) override;
      void gradf(const vnl_vector<double> &x, vnl_vector<double> &gradient) override;
      void compute(const vnl_vector<double> &x, double *value, vnl_vector<double> *gradient) override;

      static constexpr double GradientStep = 1e-5;

    private:
      bool m_MrtrixConvention;
      int m_ShOrder;
      vnl_vector<float> m_Coefficients;
      const vorn::sh::ShSeriesEvaluator &m_Series;
    };

    /** Minimises cost from x within lower <= x <= upper by bounded L-BFGS-B
     *  with a finite-difference gradient as cost supplies it, making at most
     *  maxEvaluations + 1 evaluations. Afterwards x is the point of the lowest
     *  value seen and bestValue that value; returns whether the run converged.
     *  Reentrant: minimisations on several threads at once are independent. */
    bool MinimizeBounded(vnl_cost_function &cost,
                         vnl_vector<double> &x,
                         const vnl_vector<double> &lower,
                         const vnl_vector<double> &upper,
                         long maxEvaluations,
                         double &bestValue);

    /** Moves the unit vector peak to the nearby maximum of the SH series by
     *  bounded L-BFGS-B over (theta, phi); the run ends at the first cost
     *  evaluation past iterations when that is above 0 (else past 2000), or
     *  when it converges. Safe to call on several threads at once. Afterwards peak points at the maximum and its
     *  length is |v|, where v = scale * (series value there) is returned. */
    double RefinePeak(vnl_vector_fixed<double, 3> &peak,
                      const vnl_vector<float> &coefficients,
                      int shOrder,
                      bool mrtrixConvention,
                      int iterations,
                      double scale);

    /** The refined candidates that are kept, longest first. The candidates are
     *  ordered by decreasing length (ties keep their order); the first one
     *  shorter than relative * maxValue or than absolute ends the list (a
     *  length equal to a threshold passes). A candidate is dropped when a
     *  longer one, or one of equal length before it, lies within the angle:
     *  |cos| above angular, opposite directions counting as the same axis.
     *  The list ends once it holds maxPeaks: whether a candidate is kept
     *  depends on the longer ones only, so the first maxPeaks are the same. */
    std::vector<vnl_vector_fixed<double, 3>> SelectPeaks(const std::vector<vnl_vector_fixed<double, 3>> &candidates,
                                                         double maxValue,
                                                         double relative,
                                                         double absolute,
                                                         double angular,
                                                         std::size_t maxPeaks = static_cast<std::size_t>(-1));
  } // namespace odfmaxima

  /** Extracts the maxima (peaks) of the ODF that an SH coefficient image of
   *  order ShOrder describes, per voxel up to MaxNumPeaks of them, each a
   *  vector whose direction is that of the maximum and whose length is its
   *  value. The ODF is sampled on NrOdfDirections directions; sampled local
   *  maxima are refined on the sphere and then thinned by a relative, an
   *  absolute and an angular threshold.
   *
   *  The results are the peak image (4-D float, three components per peak
   *  along the fourth axis) and the number-of-peaks image, both with the
   *  input's grid; the primary output is not used. A mask, if set, must have
   *  the input's region; voxels where it is 0 are skipped.
   *
   *  The coefficients describe the ODF over world (LPS) directions, whatever
   *  the image's direction matrix, so the peaks are world directions too; the
   *  flips only serve data that was fitted the wrong way round.
   *
   *  Instances exist for float with the orders 2, 4, ..., 12 on the 252 ODF
   *  directions and 4, ..., 12 on the 20242 spiral directions. */
  template <class PixelType, int ShOrder, int NrOdfDirections>
  class OdfMaximaExtractionFilter
    : public ImageToImageFilter<Image<Vector<PixelType, (ShOrder + 1) * (ShOrder + 2) / 2>, 3>, Image<unsigned char, 3>>
  {
  public:
    static constexpr unsigned int NumberOfCoefficients = (ShOrder + 1) * (ShOrder + 2) / 2;

    enum NormalizationMethods
    {
      NO_NORM,         ///< peaks as found
      SINGLE_VEC_NORM, ///< each peak to unit length
      MAX_VEC_NORM     ///< the peaks of a voxel divided by its largest peak value
    };

    using Self = OdfMaximaExtractionFilter;
    using InputImageType = Image<Vector<PixelType, NumberOfCoefficients>, 3>;
    using ItkUcharImgType = Image<unsigned char, 3>;
    using Superclass = ImageToImageFilter<InputImageType, ItkUcharImgType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using PeakImageType = Image<float, 4>;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;
    using ConventionType = vorn::ShConvention::SH_CONVENTION;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(OdfMaximaExtractionFilter, ImageToImageFilter);

    itkSetMacro(MaxNumPeaks, unsigned int);
    /** Relative threshold: peaks below this fraction of the voxel's largest are dropped. */
    itkSetMacro(PeakThreshold, double);
    itkSetMacro(AbsolutePeakThreshold, double);
    /** Cosine of the smallest angle between two kept peaks. */
    itkSetMacro(AngularThreshold, double);
    virtual void SetMaskImage(ItkUcharImgType::Pointer mask);
    itkSetMacro(NormalizationMethod, NormalizationMethods);
    itkSetMacro(FlipX, bool);
    itkSetMacro(FlipY, bool);
    itkSetMacro(FlipZ, bool);
    /** Scale the ODF, and so the peaks, by the voxel's generalized FA. */
    itkSetMacro(ScaleByGfa, bool);
    /** Limit on the cost evaluations of one refinement; none when 0 or less. */
    itkSetMacro(Iterations, int);
    virtual ItkUcharImgType::Pointer GetNumDirectionsImage() { return m_NumDirectionsImage; }
    virtual PeakImageType::Pointer GetPeakImage() { return m_PeakImage; }
    /** The SH basis the coefficients are stored in; only MRTRIX differs from the rest. */
    itkSetMacro(Toolkit, ConventionType);
    itkGetConstMacro(Toolkit, ConventionType);

    /** Builds the sampling sphere that every instance shares: its directions
     *  and the neighbours of each. An update builds it when it is missing; a
     *  caller may build it beforehand, on a thread of its own while the image
     *  is read, since for the dense sampling that takes a good part of a
     *  second. Any thread may call it, any number of times. */
    static void PrepareSamplingSphere();

  protected:
    OdfMaximaExtractionFilter();
    ~OdfMaximaExtractionFilter() override = default;

    /** The set-up, then the voxel rows of the requested region handed out one
     *  at a time to whichever thread is idle (a mask that fills a few slices
     *  would leave most threads of a split into blocks with nothing to do). */
    void GenerateData() override;
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;
    void AfterThreadedGenerateData() override;

    /** The peaks of every voxel of region, as one work unit. */
    void ExtractRegion(const OutputImageRegionType &region);

    /** Finds, refines, selects and writes the peaks of the voxel at index from
     *  its coefficients and its ODF samples; candidates and peakIndex are the
     *  calling work unit's scratch space. */
    void ExtractVoxel(const typename InputImageType::IndexType &index,
                      const vnl_vector<float> &coefficients,
                      const float *samples,
                      bool mrtrix,
                      std::vector<vnl_vector_fixed<double, 3>> &candidates,
                      PeakImageType::IndexType &peakIndex);

    /** Appends the unit directions of the sampled local maxima to candidates
     *  and returns the scale of the voxel's ODF (its GFA, or 1). With values,
     *  the sample of each candidate is appended there. */
    double CollectPeakCandidates(const float *samples,
                                 std::vector<vnl_vector_fixed<double, 3>> &candidates,
                                 double threshold,
                                 std::vector<float> *values = nullptr);

    /** The most candidates of a voxel that are refined. An ODF with clear
     *  maxima has a few (a real scan's voxels at most a few dozen); a flat
     *  one, equal to rounding, has a candidate wherever no neighbour is
     *  higher: a thousand and more on 20242 directions. Beyond this number
     *  only the candidates of the highest samples are refined. */
    static constexpr std::size_t MaxRefinedCandidates = 64;

  private:
    NormalizationMethods m_NormalizationMethod = MAX_VEC_NORM;
    unsigned int m_MaxNumPeaks = 2;
    double m_PeakThreshold = 0.4;
    double m_AbsolutePeakThreshold = 0.0;
    vnl_matrix<float> m_ShBasis; ///< N x Nc
    double m_AngularThreshold = 0.9;
    PeakImageType::Pointer m_PeakImage;
    ItkUcharImgType::Pointer m_NumDirectionsImage;
    ItkUcharImgType::Pointer m_MaskImage;
    ConventionType m_Toolkit = vorn::ShConvention::MRTRIX;
    bool m_FlipX = false;
    bool m_FlipY = false;
    bool m_FlipZ = false;
    bool m_ScaleByGfa = false;
    int m_Iterations = 10;

    /** True while m_MaskImage is the all-ones mask the set-up made. */
    bool m_MaskMadeHere = false;
    /** m_ShBasis packed for odfmaxima::SampleDirections. */
    std::vector<float> m_SampleBasis;
    /** GetAdjacentDirections() of every direction, fetched once per update:
     *  direction i's neighbours are m_NeighbourList[m_NeighbourStart[i] ..
     *  m_NeighbourStart[i + 1]), one flat array read in direction order. */
    std::vector<int> m_NeighbourStart;
    std::vector<int> m_NeighbourList;
    /** odfmaxima::BuildPreselection of those lists. */
    odfmaxima::PreselectionTable m_Preselection;
    /** One progress display (standard error) for all work units, a step per
     *  voxel, advanced a voxel row at a time under m_ProgressMutex. */
    std::unique_ptr<vorn::ConsoleProgress> m_Progress;
    std::mutex m_ProgressMutex;
  };

  extern template class OdfMaximaExtractionFilter<float, 2, 252>;
  extern template class OdfMaximaExtractionFilter<float, 4, 252>;
  extern template class OdfMaximaExtractionFilter<float, 6, 252>;
  extern template class OdfMaximaExtractionFilter<float, 8, 252>;
  extern template class OdfMaximaExtractionFilter<float, 10, 252>;
  extern template class OdfMaximaExtractionFilter<float, 12, 252>;
  extern template class OdfMaximaExtractionFilter<float, 4, 20242>;
  extern template class OdfMaximaExtractionFilter<float, 6, 20242>;
  extern template class OdfMaximaExtractionFilter<float, 8, 20242>;
  extern template class OdfMaximaExtractionFilter<float, 10, 20242>;
  extern template class OdfMaximaExtractionFilter<float, 12, 20242>;
} // namespace itk

#endif
