#ifndef itkRemoveDwiChannelFilter_h
#define itkRemoveDwiChannelFilter_h

#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

namespace itk
{
  /** \class RemoveDwiChannelFilter
   *  \brief Removes volumes (channels) from a DWI together with their gradient directions.
   *
   *  The kept channels stay in their input order; GetOutputDirections gives a new
   *  container per run whose entry c is the direction of output channel c. The two
   *  setters only store their value: build one filter per removal.
   */
  template <class TScalar>
  class RemoveDwiChannelFilter : public ImageToImageFilter<VectorImage<TScalar, 3>, VectorImage<TScalar, 3>>
  {
  public:
    using Self = RemoveDwiChannelFilter;
    using Superclass = ImageToImageFilter<VectorImage<TScalar, 3>, VectorImage<TScalar, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(RemoveDwiChannelFilter, ImageToImageFilter);

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;

    /** Input channel indices to drop; their order does not matter. */
    void SetChannelsToRemove(std::vector<unsigned int> channels) { m_ChannelsToRemove = channels; }
    /** One direction per input channel; read, never changed. */
    void SetInputDirections(typename GradientDirectionContainerType::Pointer directions)
    {
      m_InputDirections = directions;
    }
    /** The directions of the kept channels, built by the last run (null before it). */
    typename GradientDirectionContainerType::Pointer GetOutputDirections() { return m_OutputDirections; }

  protected:
    RemoveDwiChannelFilter();
    ~RemoveDwiChannelFilter() override = default;

    /** The output's vector length is known only after the channel list has been
     *  checked: BeforeThreadedGenerateData allocates it. */
    void AllocateOutputs() override {}
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread) override;

    std::vector<unsigned int> m_ChannelsToRemove;
    typename GradientDirectionContainerType::Pointer m_InputDirections;
    typename GradientDirectionContainerType::Pointer m_OutputDirections;

  private:
    bool IsRemoved(unsigned int channel) const;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkRemoveDwiChannelFilter.hxx"
#endif

#endif
