#ifndef vornPlanarFigureComposite_h
#define vornPlanarFigureComposite_h

#include "vornBaseData.h"

#include <cstdint>

namespace vorn
{
  /** A compound region of interest: AND, OR or NOT of the figures and
   *  composites whose nodes are derived from the composite's own node in a
   *  data storage. The object itself carries only the operation. */
  class PlanarFigureComposite : public BaseData
  {
  public:
    /** The values are those of the ".pfc" file. */
    enum OperationType : std::int32_t
    {
      AND = 0,
      OR = 1,
      NOT = 2
    };

    vornClassMacro(PlanarFigureComposite, BaseData);
    itkFactorylessNewMacro(Self);

    /** Stores the value as it is; does not mark the object modified. */
    void setOperationType(OperationType type) { m_OperationType = type; }
    OperationType getOperationType() const { return m_OperationType; }

  protected:
    PlanarFigureComposite();
    ~PlanarFigureComposite() override;

  private:
    OperationType m_OperationType = AND;
  };
} // namespace vorn

#endif
