/*
 * Feeds toolkit images to a registration algorithm and wraps the registration it determines.
 * SetData must come first: it tries the supported pixel types through SetTypedData, which fills
 * the algorithm and records the target with its geometry. GetVORNRegistrationWrapper then asks the
 * algorithm for the registration and attaches the recorded geometry, so that the result carries
 * the grid of the pair set last.
 */
#include "vornCVNAlgorithmHelper.h"

#include "vornException.h"
#include "vornImage.h"
#include "vornImageCast.h"

#include "cvnImageRegistrationAlgorithmInterface.h"
#include "cvnRegistrationAlgorithmInterface.h"

vorn::CVNAlgorithmHelper::CVNAlgorithmHelper(cvn::algorithm::RegistrationAlgorithmBase *algorithm)
  : m_Algorithm(algorithm)
{
}

vorn::CVNAlgorithmHelper::~CVNAlgorithmHelper() = default;

// Returns false, with nothing changed, when the algorithm has no interface for TImage; a failed
// conversion leaves by exception instead.
template <typename TImage>
bool vorn::CVNAlgorithmHelper::SetTypedData(const Image *moving, const Image *target)
{
  using Interface = cvn::algorithm::facet::ImageRegistrationAlgorithmInterface<TImage, TImage>;
  auto *algorithm = dynamic_cast<Interface *>(m_Algorithm.GetPointer());
  if (algorithm == nullptr)
    return false;

  typename TImage::Pointer movingItk;
  CastToItkImage(moving, movingItk);
  // The target counts as unchanged only if its address and modified time both match and the
  // algorithm still holds a target. m_LastTarget keeps a reference, so no other image can turn up
  // at the old address.
  const bool sameTarget = m_LastTarget.GetPointer() == target && m_LastTargetTime == target->GetMTime() &&
                          algorithm->getTargetImage().IsNotNull();
  typename TImage::Pointer targetItk;
  if (!sameTarget)
    CastToItkImage(target, targetItk);

  // Both conversions are done by now, so one that throws leaves the algorithm with its previous
  // pair.
  algorithm->setMovingImage(movingItk);
  if (!sameTarget)
  {
    algorithm->setTargetImage(targetItk);
    m_LastTarget = const_cast<Image *>(target);
    m_LastTargetTime = target->GetMTime();
    m_TargetGeometry = target->GetGeometry(0) != nullptr ? target->GetGeometry(0)->Clone() : nullptr;
  }
  return true;
}

void vorn::CVNAlgorithmHelper::SetData(const BaseData *moving, const BaseData *target)
{
  if (m_Algorithm.IsNull())
    vornThrow() << "CVNAlgorithmHelper: no registration algorithm is set.";
  const auto *movingImage = dynamic_cast<const Image *>(moving);
  const auto *targetImage = dynamic_cast<const Image *>(target);
  if (movingImage == nullptr || targetImage == nullptr || !movingImage->IsInitialized() ||
      !targetImage->IsInitialized())
  {
    // The algorithm may still hold an earlier pair; the cleared flag keeps
    // GetVORNRegistrationWrapper from returning a registration of that pair.
    m_HasImages = false;
    return;
  }
  // The float attempt runs only if the short one returned false, so an algorithm with both
  // interfaces gets short images.
  if (!SetTypedData<itk::Image<short, 3>>(movingImage, targetImage) &&
      !SetTypedData<itk::Image<float, 3>>(movingImage, targetImage))
    vornThrow() << "CVNAlgorithmHelper: the algorithm " << m_Algorithm->GetNameOfClass()
                << " registers neither 3-D short nor 3-D float images.";
  m_HasImages = true;
}

vorn::CVNRegistrationWrapper::Pointer vorn::CVNAlgorithmHelper::GetVORNRegistrationWrapper()
{
  if (!m_HasImages)
    vornThrow() << "CVNAlgorithmHelper: the moving or the target data is no image.";
  auto *algorithm = dynamic_cast<cvn::algorithm::facet::RegistrationAlgorithmInterface<3, 3> *>(m_Algorithm.GetPointer());
  if (algorithm == nullptr)
    vornThrow() << "CVNAlgorithmHelper: the algorithm " << m_Algorithm->GetNameOfClass()
                << " is no 3-D to 3-D registration algorithm.";
  auto registration = algorithm->getRegistration();
  if (registration.IsNull())
    vornThrow() << "CVNAlgorithmHelper: the algorithm " << m_Algorithm->GetNameOfClass()
                << " yielded no registration (the run was stopped or failed).";
  auto wrapper = CVNRegistrationWrapper::New();
  wrapper->SetRegistration(registration);
  wrapper->SetTargetGeometry(m_TargetGeometry);
  return wrapper;
}
