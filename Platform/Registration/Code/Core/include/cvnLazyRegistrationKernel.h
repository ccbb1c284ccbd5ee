/*
 * Postpones the costly creation of a transform until somebody asks for it. A functor is set first;
 * getTransformModel then calls checkAndPrepareTransform, which runs the functor under lock, stores
 * the result and raises an atomic flag. Once the flag is up, the transform pointer is not written
 * again, so it can be read without a lock. Questions about the representation and the null point
 * go to the functor and do not start a generation.
 */
#ifndef cvnLazyRegistrationKernel_h
#define cvnLazyRegistrationKernel_h

#include <atomic>
#include <mutex>

#include "cvnLazyRegistrationKernelInterface.h"
#include "cvnRegistrationKernel.h"

namespace cvn
{
  namespace core
  {
    /** A kernel that generates its transform with a functor on first use,
     *  exactly once, and is safe for use from several threads: the check mutex
     *  serialises preparation, the generation mutex (taken inside it, and alone
     *  by setTransformFunctor) keeps a functor exchange out of a running
     *  generation. A functor that throws leaves the kernel pending. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class LazyRegistrationKernel : public RegistrationKernel<VInputDimensions, VOutputDimensions>,
                                   public LazyRegistrationKernelInterface<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(LazyRegistrationKernel, RegistrationKernel);

      using typename Superclass::TransformType;
      using typename Superclass::TransformPointer;
      using typename Superclass::NullPointType;
      using typename Superclass::RepresentationDescriptorConstPointer;
      using TransformGenerationFunctorType =
        functors::TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;
      using TransformGenerationFunctorConstPointer = typename TransformGenerationFunctorType::ConstPointer;

      /** Null throws. A transform generated before stays in place. */
      void setTransformFunctor(const TransformGenerationFunctorType *functor) override
      {
        // Since null is refused, a functor that has been set can be replaced but not removed;
        // checkAndPrepareTransform relies on this.
        if (!functor)
          cvnExceptionInstanceMacro(ExceptionObject, "Error. Cannot set functor. Functor points to NULL.");
        // Waits for a running generation to end. The order, generation mutex before functor mutex,
        // is the same as in checkAndPrepareTransform, which prevents a deadlock.
        std::lock_guard<std::mutex> generationLock(m_GenerationMutex);
        std::lock_guard<std::mutex> functorLock(m_FunctorMutex);
        m_TransformFunctor = functor;
      }

      const TransformGenerationFunctorType *getTransformFunctor() const override
      {
        // Needs only the short functor lock, so it does not wait for a running generation.
        return currentFunctor().GetPointer();
      }

      bool checkAndPrepareTransform() const override
      {
        // Held during the whole generation: a second thread waits here, then finds the flag set
        // and returns true without generating again.
        std::lock_guard<std::mutex> checkLock(m_CheckMutex);
        if (m_TransformGenerated.load(std::memory_order_acquire))
          return true;
        // Having no functor is reported by false, not by an exception; getTransformModel turns it
        // into one.
        if (currentFunctor().IsNull())
          return false;

        cvnLogInfoStaticMacro("Lazy field kernel needs to generate the field");
        std::lock_guard<std::mutex> generationLock(m_GenerationMutex);
        // Read again because setTransformFunctor may have exchanged the functor before the
        // generation mutex was taken. It cannot have become null. The local pointer also keeps it
        // alive during the call.
        const TransformGenerationFunctorConstPointer functor = currentFunctor();
        // Runs with the check and generation mutexes held, and these are not recursive, so a
        // functor must not call getTransformModel or setTransformFunctor on this kernel. If it
        // throws, the locks are released and the flag stays false, so the next call tries again.
        TransformPointer transform = functor->generateTransform();
        if (transform.IsNull())
          cvnExceptionInstanceMacro(ExceptionObject,
                                    "Error. Cannot generate field. Generation functor returned no transform.");
        m_GeneratedTransform = transform;
        // Published after the store: transformExists() reads it without a lock.
        m_TransformGenerated.store(true, std::memory_order_release);
        cvnLogInfoStaticMacro("Lazy field kernel has generated the field");
        return true;
      }

      TransformType *getTransformModel() const override
      {
        // The first call may take long, as it generates the transform in the calling thread. The
        // kernel keeps ownership of the returned pointer.
        if (!this->checkAndPrepareTransform())
          cvnExceptionInstanceMacro(ExceptionObject, "Error. Cannot return field. checkAndPrepareField() failed.");
        return m_GeneratedTransform.GetPointer();
      }

      // Only looks at the flag, so asking does not start a generation.
      bool transformExists() const override { return m_TransformGenerated.load(std::memory_order_acquire); }

      RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override
      {
        const TransformGenerationFunctorConstPointer functor = currentFunctor();
        // Null here means that the extent is unknown because no functor is set.
        if (functor.IsNull())
          return nullptr;
        return functor->getInFieldRepresentation();
      }

      bool usesNullPoint() const override
      {
        const TransformGenerationFunctorConstPointer functor = currentFunctor();
        return functor.IsNotNull() && functor->getNullPointUsage();
      }

      NullPointType getNullPoint() const override
      {
        const TransformGenerationFunctorConstPointer functor = currentFunctor();
        // Without a functor the default point is returned, while usesNullPoint says false, so
        // callers should ask that first.
        return functor.IsNotNull() ? functor->getNullPoint() : getDefaultNullPoint<VOutputDimensions>();
      }

    protected:
      LazyRegistrationKernel() : m_TransformGenerated(false) {}
      ~LazyRegistrationKernel() override = default;

      /** The generated transform without generating; null while pending. */
      TransformType *generatedTransform() const
      {
        // The acquire load pairs with the release store in checkAndPrepareTransform: whoever sees
        // true also sees the stored pointer.
        return m_TransformGenerated.load(std::memory_order_acquire) ? m_GeneratedTransform.GetPointer() : nullptr;
      }

      /** A new lazy kernel (also for subclasses) sharing the generated transform
       *  and the functor. */
      ::itk::LightObject::Pointer InternalClone() const override
      {
        // Named explicitly rather than through a virtual call, so a subclass that does not
        // override this method is cloned as a plain lazy kernel.
        Pointer clone = LazyRegistrationKernel::New();
        const TransformGenerationFunctorConstPointer functor = currentFunctor();
        // The setter throws on null, so a kernel without a functor must skip it.
        if (functor.IsNotNull())
          clone->setTransformFunctor(functor);
        // The transform object is shared, not duplicated. A kernel that is still pending gives a
        // pending clone, and each of the two then generates a transform of its own.
        if (TransformType *transform = generatedTransform())
        {
          clone->m_GeneratedTransform = transform;
          clone->m_TransformGenerated.store(true, std::memory_order_release);
        }
        return clone.GetPointer();
      }

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
      {
        Superclass::PrintSelf(os, indent);
        const TransformGenerationFunctorConstPointer functor = currentFunctor();
        if (functor.IsNotNull())
        {
          os << indent << "Generation functor : " << std::endl;
          functor->Print(os, 0);
          os << std::endl;
        }
        else
          os << indent << "Generation functor : NULL" << std::endl;
        // Uses generatedTransform() and not getTransformModel(), so that printing a pending kernel
        // does not trigger the generation.
        this->printTransformAndNullPoint(os, indent, generatedTransform());
      }

    private:
      TransformGenerationFunctorConstPointer currentFunctor() const
      {
        // The pointer is copied under the lock, and the copy holds its own reference, so the
        // functor survives an exchange while the caller uses it.
        std::lock_guard<std::mutex> lock(m_FunctorMutex);
        return m_TransformFunctor;
      }

      // Mutable because the const query methods fill it on first use. Read it only after the flag
      // has been seen as true.
      mutable TransformPointer m_GeneratedTransform;
      mutable std::atomic<bool> m_TransformGenerated;
      TransformGenerationFunctorConstPointer m_TransformFunctor;
      // When locks are nested the order is check, generation, functor; taking them in another
      // order can deadlock.
      mutable std::mutex m_CheckMutex;
      mutable std::mutex m_GenerationMutex;
      /** Guards the functor pointer only (short reads and writes). */
      mutable std::mutex m_FunctorMutex;

      LazyRegistrationKernel(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    extern template class LazyRegistrationKernel<3, 3>;
  } // namespace core
} // namespace cvn

#endif
