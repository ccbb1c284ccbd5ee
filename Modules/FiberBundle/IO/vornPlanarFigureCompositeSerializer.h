#ifndef vornPlanarFigureCompositeSerializer_h
#define vornPlanarFigureCompositeSerializer_h

#include "vornBaseDataSerializer.h"

namespace vorn
{
  /** Saves a PlanarFigureComposite of a scene as "<unique name>_<hint>.pfc" in the
   *  scene's working directory and returns that name; "" with an Error line
   *  when the data is of another class or the save fails. */
  class PlanarFigureCompositeSerializer : public BaseDataSerializer
  {
  public:
    vornClassMacro(PlanarFigureCompositeSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);

    std::string Serialize() override;

  protected:
    PlanarFigureCompositeSerializer();
    ~PlanarFigureCompositeSerializer() override;
  };
} // namespace vorn

#endif
