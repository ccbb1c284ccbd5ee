/*
 * Centres the start transform of a registration on the two images, if asked to, before the
 * optimisation begins. Two boolean settings steer this and are published by name through the
 * property interface, where names unknown here pass on to the superclass. They are merely stored
 * when set; prepInitializeTransformation reads them later, so they have to be set before that step
 * of a run. The transform is changed in place, on the same model object that the derived
 * algorithms configure.
 */
#ifndef cvnITKInitializedMultiResImageRegistrationAlgorithm_h
#define cvnITKInitializedMultiResImageRegistrationAlgorithm_h

#include <sstream>
#include <type_traits>

#include "itkCenteredTransformInitializer.h"

#include "cvnITKMultiResImageRegistrationAlgorithm.h"

namespace cvn
{
  namespace algorithm
  {
    namespace boxed
    {
      /** A multi-resolution algorithm that can centre its transform on the two
       *  images (by geometry or by moments) before the run starts. */
      template <class TMovingImage,
                class TTargetImage,
                class TIdentificationPolicy,
                class TInterpolatorPolicy,
                class TMetricPolicy,
                class TOptimizerPolicy,
                class TTransformPolicy,
                class TPyramidesPolicy>
      class ITKInitializedMultiResImageRegistrationAlgorithm
        : public itk::ITKMultiResImageRegistrationAlgorithm<TMovingImage,
                                                           TTargetImage,
                                                           TIdentificationPolicy,
                                                           TInterpolatorPolicy,
                                                           TMetricPolicy,
                                                           TOptimizerPolicy,
                                                           TTransformPolicy,
                                                           TPyramidesPolicy>
      {
      public:
        using Self = ITKInitializedMultiResImageRegistrationAlgorithm<TMovingImage,
                                                                      TTargetImage,
                                                                      TIdentificationPolicy,
                                                                      TInterpolatorPolicy,
                                                                      TMetricPolicy,
                                                                      TOptimizerPolicy,
                                                                      TTransformPolicy,
                                                                      TPyramidesPolicy>;
        using Superclass = itk::ITKMultiResImageRegistrationAlgorithm<TMovingImage,
                                                                     TTargetImage,
                                                                     TIdentificationPolicy,
                                                                     TInterpolatorPolicy,
                                                                     TMetricPolicy,
                                                                     TOptimizerPolicy,
                                                                     TTransformPolicy,
                                                                     TPyramidesPolicy>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using typename Superclass::MetaPropertyPointer;
        using typename Superclass::MetaPropertyVectorType;
        using typename Superclass::MetaPropertyNameType;
        using typename Superclass::TransformParametersType;

        // Supplies GetNameOfClass for this layer; a derived algorithm that wants to report a name
        // of its own overrides it.
        itkTypeMacro(ITKInitializedMultiResImageRegistrationAlgorithm, ITKMultiResImageRegistrationAlgorithm);

      protected:
        ITKInitializedMultiResImageRegistrationAlgorithm() = default;
        ~ITKInitializedMultiResImageRegistrationAlgorithm() override = default;

        /** Both switches off; the layers above may turn them on. */
        void configureAlgorithm() override
        {
          // An override has to call this method before it turns a switch on, since the assignments
          // here would undo an earlier choice.
          m_PreinitTransform = false;
          m_PreinitByCenterOfGravity = false;
        }

        void compileInfos(MetaPropertyVectorType &infos) const override
        {
          // Superclass entries come first, then the two of this layer. A name added here also
          // needs a branch in doGetProperty and doSetProperty, otherwise it falls through to the
          // superclass there.
          Superclass::compileInfos(infos);
          infos.push_back(MetaPropertyInfo::New("PreinitTransform", typeid(bool), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("PreinitByCenterOfGravity", typeid(bool), true, true).GetPointer());
        }

        MetaPropertyPointer doGetProperty(const MetaPropertyNameType &name) const override
        {
          // The value is wrapped as bool, the type announced in compileInfos; both places have to
          // agree for a caller that relies on the announced type.
          if (name == "PreinitTransform")
            return ::cvn::core::MetaProperty<bool>::New(m_PreinitTransform).GetPointer();
          if (name == "PreinitByCenterOfGravity")
            return ::cvn::core::MetaProperty<bool>::New(m_PreinitByCenterOfGravity).GetPointer();
          return Superclass::doGetProperty(name);
        }

        void doSetProperty(const MetaPropertyNameType &name, const ::cvn::core::MetaPropertyBase *pProperty) override
        {
          // The accessor writes straight into the member. No transform is touched yet, so the
          // order in which the two switches are set does not matter.
          if (name == "PreinitTransform")
            ::cvn::core::MetaPropertyAccessor<bool>::unwrapPropertyValue(pProperty, m_PreinitTransform);
          else if (name == "PreinitByCenterOfGravity")
            ::cvn::core::MetaPropertyAccessor<bool>::unwrapPropertyValue(pProperty, m_PreinitByCenterOfGravity);
          else
            Superclass::doSetProperty(name, pProperty);
        }

        void prepInitializeTransformation() override
        {
          // The superclass prepares the transform first, so that the centring below works on its
          // result and is not overwritten by it.
          Superclass::prepInitializeTransformation();

          auto *transform = this->getTransformModel();
          if (m_PreinitTransform)
          {
            this->fireAlgorithmEvent("Preinitialize transform.");
            using TransformType = std::remove_pointer_t<decltype(transform)>;
            using InitializerType = ::itk::CenteredTransformInitializer<TransformType, TTargetImage, TMovingImage>;
            // The initializer is typed on the concrete transform model, derived from the pointer
            // above, so the same code serves any transform policy whose model offers a centre and
            // a translation.
            typename InitializerType::Pointer initializer = InitializerType::New();
            initializer->SetMovingImage(this->getInternalMovingImage());
            // The target is the fixed image: the toolkit's transform maps points of the target to
            // points of the moving image. Swapping the two would reverse the sign of the computed
            // translation.
            initializer->SetFixedImage(this->getInternalTargetImage());
            initializer->SetTransform(transform);
            // Moments use the centres of mass of the intensities, geometry the middle of the image
            // extents. Moments suit images whose content lies off centre, but they depend on the
            // grey values being comparable in distribution.
            if (m_PreinitByCenterOfGravity)
            {
              this->fireAlgorithmEvent("Preinitialize by moments.");
              initializer->MomentsOn();
            }
            else
            {
              this->fireAlgorithmEvent("Preinitialize by image geometry.");
              initializer->GeometryOn();
            }
            // Sets the centre of rotation to the target's centre and the translation to the
            // difference of the centres. With the target centred at (50, 50, 50) and the moving
            // image at (60, 50, 40), the translation becomes (10, 0, -10). A translation set
            // earlier is replaced.
            initializer->InitializeTransform();
          }

          // Stands outside the condition, so the current transform is handed on as the start even
          // when no centring was asked for.
          this->takeTransformAsStart("Preinitialized transform to: ");
        }

        // Master switch: while it is false, the images have no influence on the start transform in
        // this layer.
        bool m_PreinitTransform = false;
        // Selects moments over geometry; it is read only when m_PreinitTransform is true and has
        // no effect alone.
        bool m_PreinitByCenterOfGravity = false;

      private:
        // Instances are shared through smart pointers, and a copy would duplicate an object that
        // carries its own reference count.
        ITKInitializedMultiResImageRegistrationAlgorithm(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace boxed
  } // namespace algorithm
} // namespace cvn

#endif
