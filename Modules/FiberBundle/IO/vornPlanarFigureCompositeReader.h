#ifndef vornPlanarFigureCompositeReader_h
#define vornPlanarFigureCompositeReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads a ".pfc" file (XML, one element "comptype": 0 AND, 1 OR, 2 NOT)
   *  into a PlanarFigureComposite without operands. An unknown type is logged
   *  and leaves the composite's initial type (AND); a file without a readable
   *  "comptype" fails with the property tree's error. Registers itself with
   *  the IO registry of the fiber bundle module when constructed. */
  class PlanarFigureCompositeReader : public AbstractFileReader
  {
  public:
    PlanarFigureCompositeReader();
    ~PlanarFigureCompositeReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    PlanarFigureCompositeReader *Clone() const override;

  protected:
    /** A copy holds no registration. */
    PlanarFigureCompositeReader(const PlanarFigureCompositeReader &other);

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
