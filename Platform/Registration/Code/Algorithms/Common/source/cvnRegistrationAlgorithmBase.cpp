/*
 * Holds the lifecycle state of a registration algorithm in an atomic, with a flag for the first
 * configuration. Both setters swap the state first and then call onStateChange() with the old and
 * new state.
 */
#include "cvnRegistrationAlgorithmBase.h"

namespace cvn
{
  namespace algorithm
  {
    RegistrationAlgorithmBase::RegistrationAlgorithmBase()
      : m_CurrentState(AlgorithmState::Idle), m_FirstConfigurationDone(false)
    {
    }

    RegistrationAlgorithmBase::~RegistrationAlgorithmBase() = default;

    RegistrationAlgorithmBase::AlgorithmState::Type RegistrationAlgorithmBase::getCurrentState() const
    {
      return static_cast<AlgorithmState::Type>(m_CurrentState.load());
    }

    void RegistrationAlgorithmBase::setCurrentState(AlgorithmState::Type state)
    {
      // The exchange yields the state it replaced in one atomic step. The hook also runs when old
      // and new state are equal.
      const auto oldState = static_cast<AlgorithmState::Type>(m_CurrentState.exchange(state));
      onStateChange(oldState, state);
    }

    bool RegistrationAlgorithmBase::compareAndSetCurrentState(AlgorithmState::Type expected,
                                                              AlgorithmState::Type desired)
    {
      // On failure compare_exchange_strong overwrites its first argument with the state it found,
      // so it gets a local int. A failed attempt does not call the hook.
      int value = expected;
      if (!m_CurrentState.compare_exchange_strong(value, desired))
        return false;
      onStateChange(expected, desired);
      return true;
    }

    void RegistrationAlgorithmBase::onStateChange(AlgorithmState::Type, AlgorithmState::Type) {}

    void RegistrationAlgorithmBase::doneFirstConfiguration() { m_FirstConfigurationDone = true; }

    bool RegistrationAlgorithmBase::isFirstConfigurationDone() const { return m_FirstConfigurationDone; }

    void RegistrationAlgorithmBase::PrintSelf(std::ostream &os, ::itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Current state: " << getCurrentState() << std::endl;
      // Fetched once and held, so the null test and toStr() use the same object.
      const UIDPointer uid = getUID();
      os << indent << "UID: " << (uid.IsNotNull() ? uid->toStr() : std::string("(none)")) << std::endl;
    }
  } // namespace algorithm
} // namespace cvn
