#ifndef vornLocalStorageHandler_h
#define vornLocalStorageHandler_h

#include "vornBaseRenderer.h"

#include <map>
#include <memory>

namespace vorn
{
  /** What a renderer calls on the handlers registered with it when it goes
   *  away, so that no mapper keeps state for a renderer that is gone. */
  class LocalStorageHandlerBase
  {
  public:
    virtual ~LocalStorageHandlerBase() = default;
    /** Deletes the renderer's storage; with unregisterFromBaseRenderer also
     *  unregisters this handler from the renderer. */
    virtual void ClearLocalStorage(BaseRenderer *renderer, bool unregisterFromBaseRenderer = true) = 0;
  };

  /** One storage of type L per renderer, for a mapper: created on first
   *  request and registered with that renderer (RegisterLocalStorageHandler),
   *  deleted when the renderer clears it or the handler is destroyed (which
   *  unregisters it from every renderer that still holds a storage). */
  template <class L>
  class LocalStorageHandler : public LocalStorageHandlerBase
  {
  public:
    LocalStorageHandler() = default;
    LocalStorageHandler(const LocalStorageHandler &) = delete;
    LocalStorageHandler &operator=(const LocalStorageHandler &) = delete;

    ~LocalStorageHandler() override
    {
      for (auto &entry : m_BaseRenderer2LS)
        entry.first->UnregisterLocalStorageHandler(this);
    }

    /** The renderer's storage, created (and the handler registered) when missing. */
    L *GetLocalStorage(BaseRenderer *renderer)
    {
      auto it = m_BaseRenderer2LS.find(renderer);
      if (it != m_BaseRenderer2LS.end())
        return it->second.get();
      L *storage = new L;
      m_BaseRenderer2LS[renderer].reset(storage);
      renderer->RegisterLocalStorageHandler(this);
      return storage;
    }

    /** The renderer's storage, or null; creates nothing. */
    L *FindLocalStorage(BaseRenderer *renderer) const
    {
      auto it = m_BaseRenderer2LS.find(renderer);
      return it != m_BaseRenderer2LS.end() ? it->second.get() : nullptr;
    }

    void ClearLocalStorage(BaseRenderer *renderer, bool unregisterFromBaseRenderer = true) override
    {
      auto it = m_BaseRenderer2LS.find(renderer);
      if (it == m_BaseRenderer2LS.end())
        return;
      if (unregisterFromBaseRenderer)
        renderer->UnregisterLocalStorageHandler(this);
      m_BaseRenderer2LS.erase(it);
    }

    std::size_t GetNumberOfLocalStorages() const { return m_BaseRenderer2LS.size(); }

  private:
    std::map<BaseRenderer *, std::unique_ptr<L>> m_BaseRenderer2LS;
  };
} // namespace vorn

#endif
