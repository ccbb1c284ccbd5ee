/*
 * Holds a registration and a private copy of its target grid, and marks the data object modified
 * when either is set.
 */
#include "vornCVNRegistrationWrapper.h"

vorn::CVNRegistrationWrapper::CVNRegistrationWrapper() = default;

vorn::CVNRegistrationWrapper::~CVNRegistrationWrapper() = default;

void vorn::CVNRegistrationWrapper::SetRegistration(RegistrationType *registration)
{
  // Setting the same registration again leaves the modified time alone.
  if (registration == m_Registration.GetPointer())
    return;
  m_Registration = registration;
  this->Modified();
}

void vorn::CVNRegistrationWrapper::SetTargetGeometry(const BaseGeometry *geometry)
{
  m_TargetGeometry = geometry != nullptr ? geometry->Clone() : nullptr;
  this->Modified();
}
