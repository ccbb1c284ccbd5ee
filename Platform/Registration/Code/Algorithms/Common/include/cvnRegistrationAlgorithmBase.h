#ifndef cvnRegistrationAlgorithmBase_h
#define cvnRegistrationAlgorithmBase_h

#include <atomic>
#include <string>

#include "itkObject.h"

#include "cvnUID.h"

namespace cvn
{
  namespace algorithm
  {
    /** The ITK object beneath every registration algorithm: its state, its
     *  identification and its type.
     *
     *  The state is atomic: stop requests from another thread are written with
     *  compareAndSetCurrentState, so that they never overwrite a later state. */
    class RegistrationAlgorithmBase : public ::itk::Object
    {
    public:
      using Self = RegistrationAlgorithmBase;
      using Superclass = ::itk::Object;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationAlgorithmBase, ::itk::Object);

      struct AlgorithmState
      {
        enum Type
        {
          Idle = 0,
          Initializing = 1,
          Running = 2,
          Stopping = 3,
          Stopped = 4,
          Finalizing = 5,
          Finalized = 6
        };
      };

      struct AlgorithmType
      {
        enum Type
        {
          Analytic = 0,
          Iterative = 1
        };
      };

      using UIDPointer = UID::ConstPointer;

      /** The state; Idle (0) at construction. */
      virtual AlgorithmState::Type getCurrentState() const;

      virtual AlgorithmType::Type getAlgorithmType() const = 0;
      virtual bool isReusable() const = 0;

      virtual UIDPointer getUID() const = 0;
      virtual std::string getAlgorithmProfile() const = 0;
      virtual std::string getAlgorithmDescription() const = 0;

      /** Called once by an algorithm's New() after its first configuration. */
      void doneFirstConfiguration();
      bool isFirstConfigurationDone() const;

    protected:
      RegistrationAlgorithmBase();
      ~RegistrationAlgorithmBase() override;

      /** Stores the state, then calls onStateChange. */
      virtual void setCurrentState(AlgorithmState::Type state);

      /** Stores desired only when the state is expected (one atomic step); then
       *  calls onStateChange. Returns whether it stored. */
      bool compareAndSetCurrentState(AlgorithmState::Type expected, AlgorithmState::Type desired);

      /** Hook after every state change; does nothing here. */
      virtual void onStateChange(AlgorithmState::Type oldState, AlgorithmState::Type newState);

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override;

    private:
      std::atomic<int> m_CurrentState;
      std::atomic<bool> m_FirstConfigurationDone;

      RegistrationAlgorithmBase(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
