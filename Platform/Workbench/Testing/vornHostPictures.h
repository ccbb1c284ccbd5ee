#ifndef vornHostPictures_h
#define vornHostPictures_h

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <string>

class QvornWorkbenchWindow;

namespace vorn
{
  /** Pictures of the host window in tests that draw: the window shown at a
   *  screen's size, its renders let run, a render window's framebuffer
   *  read back and its pixels counted. Each picture can be kept for a
   *  person to look at: with VORN_TEST_PICTURES naming a folder, Keep
   *  writes it there as PNG. */
  namespace HostPictures
  {
    /** The application on a platform that draws (xcb where DISPLAY is set);
     *  false with the reason when no OpenGL widget can draw here. */
    bool CanDraw(std::string &reason);
    /** Shows the window at the size and lets the first renders run. */
    void Show(QvornWorkbenchWindow &window, QSize size = QSize(1280, 800));
    /** Lets the event loop run until the pending renders are drawn; no other
     *  event is sent. */
    void Settle(QvornWorkbenchWindow &window, int milliseconds = 300);
    /** What the render window of that id ("axial" ... "3d") shows now. */
    QImage Window(QvornWorkbenchWindow &window, const QString &id);
    /** The number of pixels in the area (all of the picture when empty) that pass. */
    int Count(const QImage &picture, const std::function<bool(const QColor &)> &passes, QRect area = QRect());
    /** Writes the picture to $VORN_TEST_PICTURES/<name>.png when that is set. */
    void Keep(const QImage &picture, const QString &name);
  } // namespace HostPictures
} // namespace vorn

#endif
