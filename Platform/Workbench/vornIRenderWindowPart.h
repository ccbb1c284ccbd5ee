#ifndef vornIRenderWindowPart_h
#define vornIRenderWindowPart_h

#include "vornNumericTypes.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vorn
{
  class RenderWindow;

  /** The render windows of the workbench: "axial", "sagittal", "coronal"
   *  (2-D) and "3d", whose renderers are named "stdmulti.widget0" to
   *  "stdmulti.widget3", and the crosshair position they share. */
  class IRenderWindowPart
  {
  public:
    virtual ~IRenderWindowPart() = default;

    /** The ids of the windows, in the order above. */
    virtual QStringList GetRenderWindowIds() const = 0;
    /** The window of that id, or null. */
    virtual RenderWindow *GetRenderWindow(const QString &id) const = 0;
    /** The crosshair position (id empty) or the centre of that window's current slice. */
    virtual Point3D GetSelectedPosition(const QString &id = QString()) const = 0;
    /** Moves every 2-D window's slice (id empty) or only that window's to the point. */
    virtual void SetSelectedPosition(const Point3D &position, const QString &id = QString()) = 0;
    /** Asks for a redraw: 0 all windows, 1 the 2-D ones, 2 the 3-D one. */
    virtual void RequestUpdate(unsigned int requestType = 0) = 0;

    /** Called after the slice of a 2-D window changed; returns a tag for RemoveSliceChangedListener. */
    virtual unsigned long AddSliceChangedListener(std::function<void()> listener) = 0;
    virtual void RemoveSliceChangedListener(unsigned long tag) = 0;
  };
} // namespace vorn

#endif
