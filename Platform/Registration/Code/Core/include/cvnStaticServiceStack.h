#ifndef cvnStaticServiceStack_h
#define cvnStaticServiceStack_h

#include "cvnFastLockedThreadingPolicy.h"

namespace cvn
{
  namespace core
  {
    namespace services
    {
      /** Creates the process-wide stack on first use: New(false), then a
       *  reload. */
      class DefaultSLStaticPolicy
      {
      public:
        template <class TConcreteServiceStack>
        static typename TConcreteServiceStack::Pointer createStack()
        {
          typename TConcreteServiceStack::Pointer stack = TConcreteServiceStack::New(false);
          stack->reload();
          return stack;
        }
      };

      /** The facade of one process-wide service stack.
       *
       *  The stack and getProvider are defined in libVornCVN only (its compiled
       *  instances; see cvnStaticServiceStack.tpp), so every library that asks
       *  reaches the one stack. Lock order: the static lock (creation and the
       *  whole lookup), then the stack's own lock (the walk). The provider
       *  found is used after both are released. */
      template <class TConcreteServiceStack,
                class TLoadStaticPolicy = DefaultSLStaticPolicy,
                class TThreadingStaticPolicy = FastLockedThreadingStaticPolicy>
      class StaticServiceStack
      {
      public:
        using ConcreteServiceStackType = TConcreteServiceStack;
        using ProviderBaseType = typename TConcreteServiceStack::ProviderBaseType;
        using RequestType = typename TConcreteServiceStack::RequestType;

        /** The topmost provider that handles the request (not counted), or
         *  null. Creates and loads the stack on first use. */
        static ProviderBaseType *getProvider(const RequestType &request);

        /** The process-wide stack (created on first use), for inspection. */
        static ConcreteServiceStackType *getStack();

      private:
        static ConcreteServiceStackType *ensureStack();

        static typename TConcreteServiceStack::Pointer _spConcreteStack;
      };
    } // namespace services
  } // namespace core
} // namespace cvn

#endif
