#include "usModuleActivator.h"
#include "vornPlanarFigureReader.h"
#include "vornPlanarFigureWriter.h"

#include <memory>

namespace vorn
{
  /** Creates the figure file reader and writer (each registers itself) when
   *  the library's module starts; deleting them withdraws them. */
  class PlanarFigureActivator : public us::ModuleActivator
  {
  public:
    void Load(us::ModuleContext *) override
    {
      m_Reader = std::make_unique<PlanarFigureReader>();
      m_Writer = std::make_unique<PlanarFigureWriter>();
    }
    void Unload(us::ModuleContext *) override
    {
      m_Reader.reset();
      m_Writer.reset();
    }

  private:
    std::unique_ptr<PlanarFigureReader> m_Reader;
    std::unique_ptr<PlanarFigureWriter> m_Writer;
  };
} // namespace vorn

US_EXPORT_MODULE_ACTIVATOR(vorn::PlanarFigureActivator)
