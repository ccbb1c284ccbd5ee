#ifndef vornStepper_h
#define vornStepper_h

#include "vornCommon.h"

#include <itkObject.h>

namespace vorn
{
  /** A position among a number of steps (slices, time steps). The position
   *  is clamped: with n steps it stays within [0, n - 1], and is 0 when n is
   *  0. Setters mark the stepper modified only when a value changes. */
  class Stepper : public itk::Object
  {
  public:
    vornClassMacroItkParent(Stepper, itk::Object);
    itkFactorylessNewMacro(Self);

    unsigned int GetPos() const { return m_Pos; }
    void SetPos(unsigned int pos);
    unsigned int GetSteps() const { return m_Steps; }
    /** Clamps the position into the new range. */
    void SetSteps(unsigned int steps);

    void Next();
    void Previous();

  protected:
    Stepper() = default;

  private:
    unsigned int m_Pos = 0;
    unsigned int m_Steps = 0;
  };
} // namespace vorn

#endif
