#ifndef itkFitFibersToImageFilter_h
#define itkFitFibersToImageFilter_h

// Fits a non-negative weight to every fiber of one or more tractograms (or one
// weight to every tractogram) so that the weighted fibers explain a peak
// image, a diffusion-weighted image under a signal model, or a 3-D scalar
// image. Header code, compiled into the programs that use it.

#include "VnlCostFunction.h"
#include "vornDiffusionSignalModel.h"
#include "vornFiberBundle.h"

#include <itkImage.h>
#include <itkImageSource.h>
#include <itkVectorImage.h>
#include <vnl/vnl_sparse_matrix.h>
#include <vnl/vnl_sparse_matrix_linear_system.h>
#include <vnl/vnl_vector.h>

#include <memory>
#include <vector>

namespace itk
{
  /** Set the tractograms and one input image (peak image, or DWI with a
   *  signal model, or scalar image; when several are set they are used in
   *  that order), optionally a mask, then Update(). The fitted weights are
   *  written into the tractograms' fibers and kept in GetWeights(); the
   *  fitted, residual, over- and underexplained images of the input kind
   *  and the coverage and overshoot figures describe the fit. The image
   *  source's own output is never allocated. */
  class FitFibersToImageFilter : public ImageSource<Image<float, 4>>
  {
  public:
    using PeakImgType = Image<float, 4>;
    using VectorImgType = VectorImage<short, 3>;
    using DoubleImgType = Image<double, 3>;
    using UcharImgType = Image<unsigned char, 3>;

    using Self = FitFibersToImageFilter;
    using Superclass = ImageSource<PeakImgType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using RegularizationType = VnlCostFunction::REGU;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(FitFibersToImageFilter, ImageSource);

    itkSetObjectMacro(ScalarImage, DoubleImgType);
    virtual DoubleImgType *GetScalarImage() { return m_ScalarImage; }
    itkSetObjectMacro(PeakImage, PeakImgType);
    virtual PeakImgType *GetPeakImage() { return m_PeakImage; }
    itkSetObjectMacro(DiffImage, VectorImgType);
    virtual VectorImgType *GetDiffImage() { return m_DiffImage; }
    itkSetObjectMacro(MaskImage, UcharImgType);
    virtual UcharImgType *GetMaskImage() { return m_MaskImage; }
    itkSetMacro(FitIndividualFibers, bool);
    itkGetMacro(FitIndividualFibers, bool);
    itkSetMacro(GradientTolerance, double);
    itkGetMacro(GradientTolerance, double);
    itkSetMacro(Lambda, double);
    itkGetMacro(Lambda, double);
    itkSetMacro(MaxIterations, int);
    itkGetMacro(MaxIterations, int);
    itkSetMacro(FilterOutliers, bool);
    itkGetMacro(FilterOutliers, bool);
    itkSetMacro(Verbose, bool);
    itkGetMacro(Verbose, bool);
    virtual vnl_vector<double> GetWeights() { return m_Weights; }
    virtual vnl_vector<double> GetRmsDiffPerBundle() { return m_RmsDiffPerBundle; }
    virtual PeakImgType::Pointer GetFittedImage() { return m_FittedImage; }
    virtual PeakImgType::Pointer GetResidualImage() { return m_ResidualImage; }
    virtual PeakImgType::Pointer GetOverexplainedImage() { return m_OverexplainedImage; }
    virtual PeakImgType::Pointer GetUnderexplainedImage() { return m_UnderexplainedImage; }
    virtual VectorImgType::Pointer GetFittedImageDiff() { return m_FittedImageDiff; }
    virtual VectorImgType::Pointer GetResidualImageDiff() { return m_ResidualImageDiff; }
    virtual VectorImgType::Pointer GetOverexplainedImageDiff() { return m_OverexplainedImageDiff; }
    virtual VectorImgType::Pointer GetUnderexplainedImageDiff() { return m_UnderexplainedImageDiff; }
    virtual DoubleImgType::Pointer GetFittedImageScalar() { return m_FittedImageScalar; }
    virtual DoubleImgType::Pointer GetResidualImageScalar() { return m_ResidualImageScalar; }
    virtual DoubleImgType::Pointer GetOverexplainedImageScalar() { return m_OverexplainedImageScalar; }
    virtual DoubleImgType::Pointer GetUnderexplainedImageScalar() { return m_UnderexplainedImageScalar; }
    itkGetMacro(Coverage, double);
    itkGetMacro(Overshoot, double);
    itkGetMacro(RMSE, double);
    itkGetMacro(MeanWeight, double);
    itkGetMacro(MedianWeight, double);
    itkGetMacro(MinWeight, double);
    itkGetMacro(MaxWeight, double);
    itkGetMacro(NumUnknowns, unsigned int);
    itkGetMacro(NumResiduals, unsigned int);
    itkGetMacro(NumCoveredDirections, unsigned int);

    void SetTractograms(const std::vector<vorn::FiberBundle::Pointer> &tractograms) { m_Tractograms = tractograms; }
    std::vector<vorn::FiberBundle::Pointer> GetTractograms() { return m_Tractograms; }
    /** Not owned: the model must outlive Update(). */
    void SetSignalModel(vorn::DiffusionSignalModel<double> *model) { m_SignalModel = model; }
    void SetRegularization(VnlCostFunction::REGU regularization) { m_Regularization = regularization; }
    VnlCostFunction::REGU GetRegularization() { return m_Regularization; }

    // The names the fiber fit view uses for the same operations.
    void SetDwi(VectorImgType *dwi) { SetDiffImage(dwi); }
    void SetFitPerFiber(bool perFiber) { SetFitIndividualFibers(perFiber); }
    void SetMinGradient(double tolerance) { SetGradientTolerance(tolerance); }
    void SetMaxIter(int iterations) { SetMaxIterations(iterations); }
    void SetOptimizerTrace(bool trace) { SetVerbose(trace); }
    PeakImgType::Pointer GetFittedPeakImage() { return GetFittedImage(); }
    PeakImgType::Pointer GetResidualPeakImage() { return GetResidualImage(); }
    PeakImgType::Pointer GetOverexplainedPeakImage() { return GetOverexplainedImage(); }
    PeakImgType::Pointer GetUnderexplainedPeakImage() { return GetUnderexplainedImage(); }
    VectorImgType::Pointer GetFittedDwi() { return GetFittedImageDiff(); }
    VectorImgType::Pointer GetResidualDwi() { return GetResidualImageDiff(); }
    DoubleImgType::Pointer GetFittedScalarImage() { return GetFittedImageScalar(); }
    DoubleImgType::Pointer GetResidualScalarImage() { return GetResidualImageScalar(); }

    // The system builders and output builders, one per input kind (public
    // so that the systems can be inspected).
    void CreatePeakSystem();
    void CreateDiffSystem();
    void CreateScalarSystem();
    void GeneratePeakOutputImages();
    void GenerateDiffOutputImages();
    void GenerateScalarOutputImages();

    /** The system A w ~ b of the last build (A scaled to image units after a fit). */
    const vnl_sparse_matrix<double> &GetSystemMatrix() const { return m_A; }
    const vnl_vector<double> &GetSystemVector() const { return m_b; }
    double GetMeanTractDensity() const { return m_MeanTractDensity; }
    double GetMeanSignal() const { return m_MeanSignal; }
    const std::vector<unsigned int> &GetGroupSizes() const { return m_GroupSizes; }

  protected:
    FitFibersToImageFilter();
    ~FitFibersToImageFilter() override = default;

    void GenerateData() override;

    std::vector<vorn::FiberBundle::Pointer> m_Tractograms;
    PeakImgType::Pointer m_PeakImage;
    VectorImgType::Pointer m_DiffImage;
    DoubleImgType::Pointer m_ScalarImage;
    UcharImgType::Pointer m_MaskImage;
    bool m_FitIndividualFibers = true;
    double m_GradientTolerance = 1e-5;
    double m_Lambda = 1.0;
    int m_MaxIterations = 20;
    double m_Coverage = 0;
    double m_Overshoot = 0;
    double m_RMSE = 0;
    bool m_FilterOutliers = false;
    double m_MeanWeight = 1.0;
    double m_MedianWeight = 1.0;
    double m_MinWeight = 1.0;
    double m_MaxWeight = 1.0;
    bool m_Verbose = true;
    unsigned int m_NumUnknowns = 0;
    unsigned int m_NumResiduals = 0;
    unsigned int m_NumCoveredDirections = 0;
    vnl_vector<double> m_RmsDiffPerBundle;
    vnl_vector<double> m_Weights;
    PeakImgType::Pointer m_UnderexplainedImage;
    PeakImgType::Pointer m_OverexplainedImage;
    PeakImgType::Pointer m_ResidualImage;
    PeakImgType::Pointer m_FittedImage;
    VectorImgType::Pointer m_UnderexplainedImageDiff;
    VectorImgType::Pointer m_OverexplainedImageDiff;
    VectorImgType::Pointer m_ResidualImageDiff;
    VectorImgType::Pointer m_FittedImageDiff;
    DoubleImgType::Pointer m_UnderexplainedImageScalar;
    DoubleImgType::Pointer m_OverexplainedImageScalar;
    DoubleImgType::Pointer m_ResidualImageScalar;
    DoubleImgType::Pointer m_FittedImageScalar;
    vorn::DiffusionSignalModel<double> *m_SignalModel = nullptr;
    vnl_sparse_matrix<double> m_A;
    vnl_vector<double> m_b;
    VnlCostFunction m_Costs;
    unsigned int m_SizeX = 0;
    unsigned int m_SizeY = 0;
    unsigned int m_SizeZ = 0;
    int m_NumDirections = 0;
    double m_MeanTractDensity = 0;
    double m_MeanSignal = 0;
    unsigned int m_FiberIndex = 0;
    VnlCostFunction::REGU m_Regularization = VnlCostFunction::VOXEL_VARIANCE;
    std::vector<unsigned int> m_GroupSizes;
    /** The linear system the cost refers to; made anew by every Update. */
    std::unique_ptr<vnl_sparse_matrix_linear_system<double>> m_LinearSystem;

  private:
    /** The first steps every builder shares: grid, mask, row count, the
     *  three log lines and the emptied system. */
    void PrepareSystem(const char *builder, unsigned int rowsPerVoxel);
    /** Walks every fiber of every tractogram in order, counting the
     *  fibers on a progress display, recording the group sizes and advancing
     *  m_FiberIndex, and calls visit(column, p, q, pieces) for every segment
     *  (p, q) in single precision, pieces the voxels that the segment crosses
     *  on the geometry image's grid that lie inside its region and the mask,
     *  each with the length inside it measured with spacing. A fiber of
     *  fewer than two points is skipped (logged when asked to, under the
     *  builder's name). */
    template <typename TGeometryImage, typename TVisit>
    void WalkTractograms(const TGeometryImage *geometry,
                         const itk::Vector<double, 3> &spacing,
                         const char *builder,
                         bool reportOnePointFibers,
                         TVisit &&visit);
    /** Whether a listed voxel takes part: inside the region and the mask. */
    template <typename TGeometryImage>
    bool VoxelUsed(const TGeometryImage *geometry, const itk::Index<3> &index) const;
    /** The no-overlap test and the scaling of b that end every build. */
    void FinishSystem(double tractDensitySum, double signalSum, unsigned int covered);
    /** A w with the current system and weights, one entry per row. */
    vnl_vector<double> FittedVector() const;
  };
} // namespace itk

#include "itkFitFibersToImageFilter.hxx"

#endif
