#ifndef vornPlanarFigureReader_h
#define vornPlanarFigureReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads a planar figure file (see PlanarFigureWriter) into a PlanarCircle
   *  or PlanarPolygon. A file that is not such a figure is refused with a
   *  vorn::Exception naming the file and the reason. */
  class PlanarFigureReader : public AbstractFileReader
  {
  public:
    PlanarFigureReader();
    ~PlanarFigureReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    PlanarFigureReader *Clone() const override;

  protected:
    PlanarFigureReader(const PlanarFigureReader &other);
  };
} // namespace vorn

#endif
