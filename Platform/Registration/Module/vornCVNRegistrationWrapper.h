#ifndef vornCVNRegistrationWrapper_h
#define vornCVNRegistrationWrapper_h

#include "vornBaseData.h"
#include "vornBaseGeometry.h"

#include "cvnRegistration.h"

namespace vorn
{
  /** A registration of the framework as a toolkit data object, so that it can
   *  sit in a data node. Besides the registration it keeps the geometry of
   *  the target image it was determined on (time step 0), the grid that
   *  mapping without a geometry of its own resamples onto. */
  class CVNRegistrationWrapper : public BaseData
  {
  public:
    vornClassMacro(CVNRegistrationWrapper, BaseData);
    itkFactorylessNewMacro(Self);

    using RegistrationType = cvn::core::Registration<3, 3>;

    /** The registration; null before one is set. */
    RegistrationType *GetRegistration() const { return m_Registration; }
    void SetRegistration(RegistrationType *registration);

    /** The target image's grid when the registration was determined; null if unknown. */
    const BaseGeometry *GetTargetGeometry() const { return m_TargetGeometry; }
    /** Keeps a clone of the geometry (null clears it). */
    void SetTargetGeometry(const BaseGeometry *geometry);

    bool IsInitialized() const override { return m_Registration.IsNotNull(); }

  protected:
    CVNRegistrationWrapper();
    ~CVNRegistrationWrapper() override;

  private:
    RegistrationType::Pointer m_Registration;
    BaseGeometry::Pointer m_TargetGeometry;

    CVNRegistrationWrapper(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
