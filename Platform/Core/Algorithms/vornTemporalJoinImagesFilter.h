#ifndef vornTemporalJoinImagesFilter_h
#define vornTemporalJoinImagesFilter_h

#include "vornBaseDataSource.h"
#include "vornImage.h"

#include <vector>

namespace vorn
{
  /** Joins 3-D images of one time step into one 3-D+t image: input i becomes
   *  time step i. Its span starts at the first minimum time bound (step 0)
   *  or where step i - 1 ends, and ends at maximum time bound i; the output
   *  carries them in an ArbitraryTimeGeometry, each step with the geometry
   *  of its input.
   *
   *  Update throws vorn::Exception, leaving the output alone, when an input
   *  is missing or has no voxels, the inputs differ in pixel type, channels
   *  or extents, an input has more than one time step, the number of maximum
   *  bounds is not the number of inputs, or the bounds do not rise. */
  class TemporalJoinImagesFilter : public BaseDataSource
  {
  public:
    vornClassMacro(TemporalJoinImagesFilter, BaseDataSource);
    itkFactorylessNewMacro(Self);

    using TimeBoundsVectorType = std::vector<double>;

    using itk::ProcessObject::SetInput;
    void SetInput(unsigned int index, const Image *image);
    const Image *GetInput(unsigned int index) const;

    void SetFirstMinTimeBound(double bound);
    double GetFirstMinTimeBound() const { return m_FirstMinTimeBound; }
    void SetMaxTimeBounds(const TimeBoundsVectorType &bounds);
    const TimeBoundsVectorType &GetMaxTimeBounds() const { return m_MaxTimeBounds; }

    Image *GetOutput();

  protected:
    TemporalJoinImagesFilter();
    ~TemporalJoinImagesFilter() override;

    itk::DataObject::Pointer MakeOutput(DataObjectPointerArraySizeType index) override;
    void GenerateOutputInformation() override {}
    void GenerateData() override;

  private:
    double m_FirstMinTimeBound = 0.0;
    TimeBoundsVectorType m_MaxTimeBounds;
  };
} // namespace vorn

#endif
