#ifndef vornPlanarPolygon_h
#define vornPlanarPolygon_h

#include "vornPlanarFigure.h"

namespace vorn
{
  /** A polygon whose corners are the control points, in order; closed
   *  (the last corner joins the first) unless switched open, as while the
   *  user is still adding corners. */
  class PlanarPolygon : public PlanarFigure
  {
  public:
    vornClassMacro(PlanarPolygon, PlanarFigure);
    itkFactorylessNewMacro(Self);

    bool IsClosed() const override { return m_Closed; }
    void SetClosed(bool closed)
    {
      if (m_Closed == closed)
        return;
      m_Closed = closed;
      this->Modified();
    }

  protected:
    PlanarPolygon() = default;

  private:
    bool m_Closed = true;
  };
} // namespace vorn

#endif
