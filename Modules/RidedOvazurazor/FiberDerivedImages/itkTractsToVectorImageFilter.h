#ifndef itkTractsToVectorImageFilter_h
#define itkTractsToVectorImageFilter_h

#include "vornFiberBundle.h"

#include <itkImage.h>
#include <itkImageSource.h>
#include <itkVectorContainer.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

namespace itk
{
  /** Principal fiber directions per voxel. Every segment's unit direction is
   *  filed under each voxel it crosses with the weight fiber weight x length
   *  inside; per voxel the directions are clustered by angle into weighted
   *  means (peaks), sorted by length, cut to MaxNumDirections and normalised.
   *  The peaks go into a 4-D image (peak n of voxel (x,y,z) at (x,y,z,3n+c),
   *  longest first, unused slots 0), the count of peaks per voxel into an
   *  8-bit image. The grid is the mask's; without a mask an all-ones mask on
   *  the bundle's bounding box is generated and kept in the filter.
   *
   *  A run needs a bundle, 1 to 255 directions and an angular threshold (a
   *  cosine) above 0. It throws "Maximum peak size is 0.0!" after both images
   *  are complete when no peak has length. The size threshold is stored for
   *  callers but does not change the result. The image source's own output
   *  stays empty: take GetDirectionImage and GetNumDirectionsImage. */
  template <class PixelType>
  class TractsToVectorImageFilter : public ImageSource<Image<PixelType, 4>>
  {
  public:
    ITK_DISALLOW_COPY_AND_ASSIGN(TractsToVectorImageFilter);

    enum NormalizationMethod : int32_t
    {
      GlobalMaximum = 0,
      SingleVector = 1,
      VoxelWiseMaximum = 2
    };

    using Self = TractsToVectorImageFilter;
    using Superclass = ImageSource<Image<PixelType, 4>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using DirectionType = vnl_vector_fixed<double, 3>;
    using DirectionContainerType = VectorContainer<unsigned int, DirectionType>;
    using ContainerType = VectorContainer<unsigned int, typename DirectionContainerType::Pointer>;
    using DirectionImageType = Image<float, 4>;
    using UcharImageType = Image<unsigned char, 3>;

    itkNewMacro(Self);
    itkTypeMacro(TractsToVectorImageFilter, ImageSource);

    itkSetMacro(SizeThreshold, float);
    itkGetConstMacro(SizeThreshold, float);
    itkSetMacro(AngularThreshold, float);
    itkGetConstMacro(AngularThreshold, float);
    itkSetMacro(NormalizationMethod, NormalizationMethod);
    itkSetMacro(MaxNumDirections, unsigned long);
    itkGetConstMacro(MaxNumDirections, unsigned long);
    itkSetObjectMacro(MaskImage, UcharImageType);
    itkSetObjectMacro(FiberBundle, vorn::FiberBundle);
    itkSetMacro(OnlyUseMaskGeometry, bool);
    itkGetModifiableObjectMacro(DirectionContainer, ContainerType);
    itkGetModifiableObjectMacro(NumDirectionsImage, UcharImageType);
    itkGetModifiableObjectMacro(DirectionImage, DirectionImageType);
    /** The mask of the last run, generated when none was set. */
    itkGetModifiableObjectMacro(MaskImage, UcharImageType);

    /** Clusters unit directions with the given weights (same length) by angle
     *  and returns the cluster means scaled by the cluster weights. Levels
     *  repeat on the means until one merges nothing. */
    typename DirectionContainerType::Pointer ClusterDirections(typename DirectionContainerType::Pointer directions,
                                                               std::vector<double> weights);

  protected:
    TractsToVectorImageFilter() = default;
    ~TractsToVectorImageFilter() override = default;

    void GenerateData() override;

  private:
    /** The all-ones mask on the bundle's bounding box (extent + 1 voxels, no shift). */
    void GenerateMask();

    NormalizationMethod m_NormalizationMethod = GlobalMaximum;
    vorn::FiberBundle::Pointer m_FiberBundle;
    float m_AngularThreshold = 0.7f;
    typename UcharImageType::Pointer m_MaskImage;
    typename ContainerType::Pointer m_DirectionsPerVoxel;
    unsigned long m_MaxNumDirections = 3;
    float m_SizeThreshold = 0.3f;
    bool m_OnlyUseMaskGeometry = false;
    typename DirectionImageType::Pointer m_DirectionImage;
    typename ContainerType::Pointer m_DirectionContainer;
    typename UcharImageType::Pointer m_NumDirectionsImage;
  };
} // namespace itk

#include "itkTractsToVectorImageFilter.hxx"

#endif
