/*
 * Extracts matrix and offset from one kernel of a wrapped registration, giving null at the first
 * step that cannot be met.
 */
#include "vornVORNRegistrationHelper.h"

#include "cvnRegistrationKernel.h"

#include <itkMatrixOffsetTransformBase.h>

vorn::VORNRegistrationHelper::AffineTransformType::Pointer
vorn::VORNRegistrationHelper::getAffineMatrix(const CVNRegistrationWrapper *wrapper, bool inverse)
{
  if (wrapper == nullptr || wrapper->GetRegistration() == nullptr)
    return nullptr;
  const auto *registration = wrapper->GetRegistration();
  // Casting to itk::Object gives both branches of the conditional one common type.
  const auto *kernel = dynamic_cast<const cvn::core::RegistrationKernel<3, 3> *>(
    inverse ? static_cast<const itk::Object *>(registration->getInverseMapping())
            : static_cast<const itk::Object *>(registration->getDirectMapping()));
  if (kernel == nullptr || !kernel->checkAndPrepareTransform())
    return nullptr;
  const auto *linear =
    dynamic_cast<const itk::MatrixOffsetTransformBase<double, 3, 3> *>(kernel->getTransformModel());
  if (linear == nullptr)
    return nullptr;
  auto result = AffineTransformType::New();
  result->SetMatrix(linear->GetMatrix());
  // SetMatrix recomputes the offset in ITK, so the offset is set last. It already includes the
  // effect of a rotation centre, so the centre needs no copying.
  result->SetOffset(linear->GetOffset());
  return result;
}
