/*
 * Keeps a position within a step count; Next relies on the clamp in SetPos to stop at the last
 * step.
 */
#include "vornStepper.h"

#include <algorithm>

void vorn::Stepper::SetPos(unsigned int pos)
{
  const unsigned int clamped = m_Steps == 0 ? 0 : std::min(pos, m_Steps - 1);
  if (clamped == m_Pos)
    return;
  m_Pos = clamped;
  this->Modified();
}

void vorn::Stepper::SetSteps(unsigned int steps)
{
  if (steps == m_Steps)
    return;
  m_Steps = steps;
  m_Pos = steps == 0 ? 0 : std::min(m_Pos, steps - 1);
  this->Modified();
}

void vorn::Stepper::Next()
{
  this->SetPos(m_Pos + 1);
}

void vorn::Stepper::Previous()
{
  // The position is unsigned, so 0 - 1 would wrap and be clamped to the last step.
  if (m_Pos > 0)
    this->SetPos(m_Pos - 1);
}
