#ifndef vornPlanarFigureCompositeWriter_h
#define vornPlanarFigureCompositeWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes a PlanarFigureComposite's operation type as a ".pfc" file (XML,
   *  indented by two spaces, utf-8). Operands are nodes of their own and are
   *  not written. A write without output location is refused; a failed write
   *  leaves no file. Registers itself with the IO registry of the fiber
   *  bundle module when constructed. */
  class PlanarFigureCompositeWriter : public AbstractFileWriter
  {
  public:
    PlanarFigureCompositeWriter();
    ~PlanarFigureCompositeWriter() override;

    void Write() override;
    PlanarFigureCompositeWriter *Clone() const override;

  protected:
    PlanarFigureCompositeWriter(const PlanarFigureCompositeWriter &other);

  private:
    us::ServiceRegistration<AbstractFileWriter> m_ServiceRegistration;
  };
} // namespace vorn

#endif
