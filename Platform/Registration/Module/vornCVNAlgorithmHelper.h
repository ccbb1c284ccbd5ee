#ifndef vornCVNAlgorithmHelper_h
#define vornCVNAlgorithmHelper_h

#include "vornBaseData.h"
#include "vornCVNRegistrationWrapper.h"
#include "vornImage.h"

#include "cvnRegistrationAlgorithmBase.h"

#include <itkImage.h>

namespace vorn
{
  /** Runs a framework image registration algorithm on toolkit images.
   *
   *  The algorithm's image type is found by its interface: 3-D short images,
   *  else 3-D float images. SetData converts both images to that type as
   *  copies (the caller may release its images while the algorithm holds the
   *  copies); a target that comes again unchanged is not converted again.
   *  The target's geometry is recorded and handed to every wrapper. */
  class CVNAlgorithmHelper
  {
  public:
    explicit CVNAlgorithmHelper(cvn::algorithm::RegistrationAlgorithmBase *algorithm);
    ~CVNAlgorithmHelper();

    CVNAlgorithmHelper(const CVNAlgorithmHelper &) = delete;
    CVNAlgorithmHelper &operator=(const CVNAlgorithmHelper &) = delete;

    /** Gives the algorithm the image to align (moving) and the image it is
     *  aligned onto (target), replacing the previous pair. Objects that are
     *  not initialised images are kept and refused by
     *  GetVORNRegistrationWrapper. Conversion failures (a vector image, a
     *  null algorithm, an algorithm of another image type) throw
     *  vorn::Exception, leaving the previous pair in place. */
    void SetData(const BaseData *moving, const BaseData *target);

    /** The registration the algorithm determines for the pair set last
     *  (determined now when outdated). Throws vorn::Exception when no pair of
     *  images was set or the algorithm yields no registration (a stopped or
     *  failed run); the algorithm's own exceptions pass. */
    CVNRegistrationWrapper::Pointer GetVORNRegistrationWrapper();
    CVNRegistrationWrapper::Pointer GetVornRegistrationWrapper() { return GetVORNRegistrationWrapper(); }

  private:
    template <typename TImage>
    bool SetTypedData(const Image *moving, const Image *target);

    cvn::algorithm::RegistrationAlgorithmBase::Pointer m_Algorithm;
    bool m_HasImages = false;
    itk::Object::Pointer m_LastTarget;
    itk::ModifiedTimeType m_LastTargetTime = 0;
    BaseGeometry::Pointer m_TargetGeometry;
  };
} // namespace vorn

#endif
