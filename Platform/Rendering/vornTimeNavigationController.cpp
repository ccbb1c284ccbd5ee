/*
 * Keeps a world time geometry and sizes the stepper to its time steps.
 */
#include "vornTimeNavigationController.h"

void vorn::TimeNavigationController::SetInputWorldTimeGeometry(const TimeGeometry *geometry)
{
  m_InputWorldTimeGeometry = geometry;
  this->GetStepper()->SetSteps(geometry != nullptr ? geometry->CountTimeSteps() : 0);
  this->Modified();
}
