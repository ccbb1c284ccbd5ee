#ifndef vornRegistrationTestSupport_h
#define vornRegistrationTestSupport_h

#include "itkImage.h"

#include "cvnImageRegistrationAlgorithmInterface.h"
#include "cvnPreCachedRegistrationKernel.h"
#include "cvnRegistrationAlgorithm.h"
#include "cvnUID.h"

#include "vornCVNRegistrationWrapper.h"

namespace vorn
{
  namespace testing
  {
    /** An image algorithm on float images whose registration a test hands in;
     *  a null one stands for a stopped or failed run. */
    class ScriptedAlgorithm
      : public cvn::algorithm::RegistrationAlgorithm<3, 3>,
        public cvn::algorithm::facet::ImageRegistrationAlgorithmInterface<itk::Image<float, 3>, itk::Image<float, 3>>
    {
    public:
      using Self = ScriptedAlgorithm;
      using Pointer = itk::SmartPointer<Self>;
      using FloatImage = itk::Image<float, 3>;
      itkNewMacro(Self);

      RegistrationPointer result;
      int determinations = 0;
      FloatImage::ConstPointer moving, target;

      AlgorithmType::Type getAlgorithmType() const override { return AlgorithmType::Analytic; }
      bool isReusable() const override { return true; }
      UIDPointer getUID() const override
      {
        return cvn::algorithm::UID::New("org.vorn", "scripted", "1.0", "test").GetPointer();
      }
      std::string getAlgorithmProfile() const override { return ""; }
      std::string getAlgorithmDescription() const override { return ""; }
      bool isMovingRepresentationRequired() const override { return false; }
      bool isTargetRepresentationRequired() const override { return false; }
      MovingImageConstPointer getMovingImage() const override { return moving; }
      TargetImageConstPointer getTargetImage() const override { return target; }
      void setMovingImage(const FloatImage *image) override { moving = image; }
      void setTargetImage(const FloatImage *image) override { target = image; }

    protected:
      bool doDetermineRegistration() override
      {
        ++determinations;
        return result.IsNotNull();
      }
      void configureAlgorithm() override {}
      bool registrationIsOutdated() const override { return true; }
      RegistrationPointer doGetRegistration() const override { return determinations > 0 ? result : nullptr; }
    };

    /** The registration of a known map T (target to moving point) as data:
     *  T as the inverse kernel and T^-1 as the direct kernel, either left out
     *  on request. TTransform must have a GetInverse. */
    template <class TTransform>
    CVNRegistrationWrapper::Pointer WrapTransform(const TTransform *t, bool direct = true, bool inverse = true)
    {
      using Kernel = cvn::core::PreCachedRegistrationKernel<3, 3>;
      auto registration = cvn::core::Registration<3, 3>::New();
      if (inverse)
      {
        auto kernel = Kernel::New();
        kernel->setTransformModel(const_cast<TTransform *>(t));
        registration->setInverseMapping(kernel);
      }
      if (direct)
      {
        auto kernel = Kernel::New();
        auto inverseTransform = TTransform::New();
        t->GetInverse(inverseTransform);
        kernel->setTransformModel(inverseTransform);
        registration->setDirectMapping(kernel);
      }
      auto wrapper = CVNRegistrationWrapper::New();
      wrapper->SetRegistration(registration);
      return wrapper;
    }
  } // namespace testing
} // namespace vorn

#endif
