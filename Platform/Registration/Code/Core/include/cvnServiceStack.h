#ifndef cvnServiceStack_h
#define cvnServiceStack_h

#include <algorithm>
#include <vector>

#include "itkObject.h"

#include "cvnFastLockedThreadingPolicy.h"

namespace cvn
{
  namespace core
  {
    namespace services
    {
      /** What a load policy may do with the stack that owns it. Neither
       *  operation locks: callers hold the stack lock. */
      template <class TProviderBase>
      class ServiceRepositoryPolicyLoadInterface
      {
      public:
        using ProviderBaseType = TProviderBase;

        /** False (and nothing changes) when the provider is on the stack
         *  already; else referenced and put on top. */
        virtual bool addProviderByPolicy(ProviderBaseType *pProvider) = 0;
        /** False when the provider is not on the stack; else released and
         *  removed, the others keeping their order. */
        virtual bool removeProviderByPolicy(ProviderBaseType *pProvider) = 0;

        virtual ~ServiceRepositoryPolicyLoadInterface() = default;
      };

      /** Base of the load policies: knows the load interface of its stack. */
      template <class TProviderBase>
      class GenericStaticLoadPolicyBase
      {
      public:
        using ProviderBaseType = TProviderBase;
        using LoadInterfaceType = ServiceRepositoryPolicyLoadInterface<TProviderBase>;

      protected:
        GenericStaticLoadPolicyBase() = default;
        virtual ~GenericStaticLoadPolicyBase() = default;

        /** Puts the stack's providers on it (called under the stack lock). */
        virtual void doLoading() = 0;

        /** The stack that owns the policy (not counted). */
        LoadInterfaceType *_pLoadInterface = nullptr;
      };

      /** A stack of service providers: the topmost provider that can handle a
       *  request serves it. The stack holds one reference per provider. */
      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy = FastLockedThreadingPolicy>
      class ServiceStack : public ::itk::Object,
                           public TLoadPolicy,
                           public TThreadingPolicy,
                           public ServiceRepositoryPolicyLoadInterface<TProviderBase>
      {
      public:
        using Self = ServiceStack;
        using Superclass = ::itk::Object;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using ProviderBaseType = TProviderBase;
        using RequestType = typename TProviderBase::RequestType;

        itkTypeMacro(ServiceStack, ::itk::Object);

        /** An empty stack; reloaded (emptied, then loaded by the policy) when
         *  reload is true. No object-factory lookup. */
        static Pointer New(bool reload)
        {
          Pointer stack = new Self;
          stack->UnRegister();
          if (reload)
            stack->reload();
          return stack;
        }

        ::itk::LightObject::Pointer CreateAnother() const override { return New(false).GetPointer(); }

        bool addProviderByPolicy(ProviderBaseType *pProvider) override
        {
          if (!pProvider || std::find(m_Providers.begin(), m_Providers.end(), pProvider) != m_Providers.end())
            return false;
          pProvider->Register();
          m_Providers.push_back(pProvider);
          return true;
        }

        bool removeProviderByPolicy(ProviderBaseType *pProvider) override
        {
          auto position = std::find(m_Providers.begin(), m_Providers.end(), pProvider);
          if (position == m_Providers.end())
            return false;
          m_Providers.erase(position);
          pProvider->UnRegister();
          return true;
        }

        /** Empties the stack, top first, then lets the policy load it; each
         *  step under the stack lock. */
        void reload()
        {
          this->lock();
          unloadAll();
          this->unlock();
          this->lock();
          try
          {
            this->doLoading();
          }
          catch (...)
          {
            this->unlock();
            throw;
          }
          this->unlock();
        }

        /** The topmost provider that handles the request (not counted), or
         *  null. Walks under the stack lock. */
        ProviderBaseType *findProvider(const RequestType &request)
        {
          ProviderBaseType *result = nullptr;
          this->lock();
          for (auto it = m_Providers.rbegin(); it != m_Providers.rend(); ++it)
            if ((*it)->canHandleRequest(request))
            {
              result = *it;
              break;
            }
          this->unlock();
          return result;
        }

        std::size_t getProviderCount() const { return m_Providers.size(); }

      protected:
        ServiceStack() { this->_pLoadInterface = this; }
        ~ServiceStack() override { unloadAll(); }

        void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
        {
          Superclass::PrintSelf(os, indent);
          os << indent << "Provider count: " << m_Providers.size() << std::endl;
          os << indent << "Stack content (in descending priority): " << std::endl;
          for (auto it = m_Providers.rbegin(); it != m_Providers.rend(); ++it)
            os << indent.GetNextIndent() << (*it)->getProviderName() << std::endl;
        }

      private:
        void unloadAll()
        {
          while (!m_Providers.empty())
          {
            ProviderBaseType *top = m_Providers.back();
            m_Providers.pop_back();
            top->UnRegister();
          }
        }

        /** Bottom (first added) to top (last added). */
        std::vector<ProviderBaseType *> m_Providers;

        ServiceStack(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace services
  } // namespace core
} // namespace cvn

#endif
