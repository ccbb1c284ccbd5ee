#ifndef vornPlanarFigureWriter_h
#define vornPlanarFigureWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes a PlanarCircle or PlanarPolygon as XML:
   *
   *    <PlanarFigure kind="circle">   (or "polygon")
   *      <Plane origin="x y z" axis0="x y z" axis1="x y z" normal="x y z"/>
   *      <ControlPoint u="..." v="..."/> ...
   *    </PlanarFigure>
   *
   *  axis0, axis1 and normal are the columns of the plane's index-to-world
   *  matrix (their lengths are the spacing); u and v are in mm. A failed
   *  write leaves no file. */
  class PlanarFigureWriter : public AbstractFileWriter
  {
  public:
    PlanarFigureWriter();
    ~PlanarFigureWriter() override;

    void Write() override;
    PlanarFigureWriter *Clone() const override;

  protected:
    PlanarFigureWriter(const PlanarFigureWriter &other);
  };
} // namespace vorn

#endif
