#ifndef QvornRenderWindowPart_h
#define QvornRenderWindowPart_h

#include "vornIRenderWindowPart.h"

#include "vornDataStorage.h"
#include "vornInteractionPositionEvent.h"
#include "vornRenderWindow.h"

#include <QPoint>
#include <QWidget>

#include <array>
#include <map>
#include <memory>

class QEvent;
class QTimer;
class QvornVtkOpenGLWidget;

/** The host's four render windows in a 2 x 2 grid: "axial", "sagittal",
 *  "coronal" (2-D) and "3d", renderers "stdmulti.widget0" to "stdmulti.widget3",
 *  all drawing one data storage. Windows render on demand only: a request
 *  of the rendering manager (after a change of data, property, camera or
 *  slice, and whenever a node is added to or removed from the storage)
 *  schedules one repaint of the windows concerned, and Qt repaints on
 *  expose; nothing runs while idle. Where Qt gives no OpenGL (offscreen)
 *  nothing is drawn; renderers, planes, slices and the crosshair still work.
 *
 *  Each 2-D window shows the crosshair (the lines where the other two
 *  windows' slices cut it, in their colours), its plane's name and the
 *  orientation letters at its edges; the 3-D window shows the images as
 *  drawn on the three slices. Moving the pointer over a 2-D window shows
 *  the world position, the voxel index and the value of the top visible
 *  image under it in the status bar.
 *
 *  Input goes to each renderer's dispatcher and so to the display
 *  interaction: a left press or drag in a 2-D window moves the crosshair
 *  (every 2-D window's slice) to the point, the wheel steps that window's
 *  slice, a middle drag pans, a right drag zooms about the point under the
 *  pointer. The part follows the slices so moved (crosshair, slice
 *  listeners); a left drag in the 3-D window turns the camera, which starts
 *  facing the patient, superior up. */
class QvornRenderWindowPart : public QWidget, public vorn::IRenderWindowPart
{
  Q_OBJECT

public:
  explicit QvornRenderWindowPart(vorn::DataStorage *storage, QWidget *parent = nullptr);
  ~QvornRenderWindowPart() override;

  QStringList GetRenderWindowIds() const override;
  vorn::RenderWindow *GetRenderWindow(const QString &id) const override;
  QvornVtkOpenGLWidget *GetWidget(const QString &id) const;
  vorn::Point3D GetSelectedPosition(const QString &id = QString()) const override;
  void SetSelectedPosition(const vorn::Point3D &position, const QString &id = QString()) override;
  void RequestUpdate(unsigned int requestType = 0) override;
  unsigned long AddSliceChangedListener(std::function<void()> listener) override;
  void RemoveSliceChangedListener(unsigned long tag) override;

  /** Fits every window to the storage's data and puts the crosshair in its centre. */
  void Fit();
  /** Renders what is pending now (also scheduled by itself on a request). */
  void ExecutePendingRequests();
  /** The crosshair's world point. */
  vorn::Point3D GetCrosshair() const { return m_Crosshair; }
  /** The status-bar text for a display point of a 2-D window (position,
   *  voxel index and value of the top visible image); empty off the plane. */
  QString DescribePoint(int window, const vorn::InteractionPositionEvent::Point2D &displayPoint) const;

private:
  struct Overlay;
  bool HandleEvent(int window, QEvent *event);
  void UpdateOverlay(int window);
  void UpdateSlicesIn3D();
  void SlicesChanged();
  void FollowSlices(int window, QEvent *event);
  std::array<unsigned int, 3> SlicePositions() const;
  /** Asks for one render of the four windows. */
  void RequestWindowsUpdate();
  /** Shows the readout of the point last pointed at, when it changed (a
   *  node hidden, shown, added or removed changes the value there). */
  void RefreshReadout();

  vorn::DataStorage::Pointer m_Storage;
  std::array<QvornVtkOpenGLWidget *, 4> m_Widgets{};
  std::array<vorn::RenderWindow::Pointer, 4> m_Windows;
  vorn::Point3D m_Crosshair;
  std::map<unsigned long, std::function<void()>> m_Listeners;
  unsigned long m_NextTag = 1;
  QTimer *m_Timer = nullptr;
  QPoint m_LastMouse;
  std::array<unsigned int, 3> m_SlicePositions{};
  std::array<std::unique_ptr<Overlay>, 4> m_Overlays;
  unsigned long m_RequestListener = 0;
  std::array<unsigned long, 2> m_StorageListeners{};
  /** The 2-D window and display point the readout describes (-1: none yet), and its text. */
  int m_ReadoutWindow = -1;
  vorn::InteractionPositionEvent::Point2D m_ReadoutPoint;
  QString m_Readout;
};

#endif
