// Definitions of the static service stack facade. Only libVornCVN includes
// this file, for its compiled instances: every library then shares the one
// stack and the one static lock.
#ifndef cvnStaticServiceStack_tpp
#define cvnStaticServiceStack_tpp

#include "cvnStaticServiceStack.h"

namespace cvn
{
  namespace core
  {
    namespace services
    {
      template <class TStack, class TLoad, class TThreading>
      typename TStack::Pointer StaticServiceStack<TStack, TLoad, TThreading>::_spConcreteStack;

      template <class TStack, class TLoad, class TThreading>
      TStack *StaticServiceStack<TStack, TLoad, TThreading>::ensureStack()
      {
        if (_spConcreteStack.IsNull())
          _spConcreteStack = TLoad::template createStack<TStack>();
        return _spConcreteStack.GetPointer();
      }

      template <class TStack, class TLoad, class TThreading>
      typename StaticServiceStack<TStack, TLoad, TThreading>::ProviderBaseType *
        StaticServiceStack<TStack, TLoad, TThreading>::getProvider(const RequestType &request)
      {
        FastMutexLockSentinel sentinel;
        TThreading::activateSentinel(sentinel);
        return ensureStack()->findProvider(request);
      }

      template <class TStack, class TLoad, class TThreading>
      TStack *StaticServiceStack<TStack, TLoad, TThreading>::getStack()
      {
        FastMutexLockSentinel sentinel;
        TThreading::activateSentinel(sentinel);
        return ensureStack();
      }
    } // namespace services
  } // namespace core
} // namespace cvn

#endif
