#ifndef vornBaseController_h
#define vornBaseController_h

#include "vornStepper.h"

namespace vorn
{
  /** Base of the navigation controllers: one stepper. */
  class BaseController : public itk::Object
  {
  public:
    vornClassMacroItkParent(BaseController, itk::Object);

    Stepper *GetStepper() const { return m_Stepper; }

  protected:
    BaseController() : m_Stepper(Stepper::New()) {}

  private:
    Stepper::Pointer m_Stepper;
  };
} // namespace vorn

#endif
