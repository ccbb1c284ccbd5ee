#ifndef vornTimeNavigationController_h
#define vornTimeNavigationController_h

#include "vornBaseController.h"
#include "vornTimeGeometry.h"

namespace vorn
{
  /** The time step every render window shows: its stepper runs over the time
   *  steps of the input world time geometry (set by the rendering manager
   *  when it initialises the views). */
  class TimeNavigationController : public BaseController
  {
  public:
    vornClassMacro(TimeNavigationController, BaseController);
    itkFactorylessNewMacro(Self);

    /** Sets the stepper to the geometry's time steps (0 for null), keeping
     *  the position where it fits. */
    void SetInputWorldTimeGeometry(const TimeGeometry *geometry);
    const TimeGeometry *GetInputWorldTimeGeometry() const { return m_InputWorldTimeGeometry; }

    unsigned int GetSelectedTimeStep() const { return this->GetStepper()->GetPos(); }

  protected:
    TimeNavigationController() = default;

  private:
    TimeGeometry::ConstPointer m_InputWorldTimeGeometry;
  };
} // namespace vorn

#endif
