#ifndef QvornRenderWindowPart_h
#define QvornRenderWindowPart_h

#include "vornIRenderWindowPart.h"

#include "vornDataStorage.h"
#include "vornRenderWindow.h"

#include <QPoint>
#include <QWidget>

#include <array>
#include <map>

class QEvent;
class QTimer;
class QvornVtkOpenGLWidget;

/** The host's four render windows in a 2 x 2 grid: "axial", "sagittal",
 *  "coronal" (2-D) and "3d", renderers "stdmulti.widget0" to "stdmulti.widget3",
 *  all drawing one data storage. Pending render requests are carried out
 *  while the event loop is idle. Where Qt gives no OpenGL (offscreen) nothing
 *  is drawn; renderers, planes, slices and the crosshair still work.
 *
 *  Input goes to each renderer's dispatcher and so to the display
 *  interaction: a left press or drag in a 2-D window moves the crosshair
 *  (every 2-D window's slice) to the point, the wheel steps that window's
 *  slice, a middle drag pans, a right drag zooms. The part follows the
 *  slices so moved (crosshair, slice listeners); a left drag in the 3-D
 *  window turns the camera. */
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
  /** Renders what is pending now (also done by itself when idle). */
  void ExecutePendingRequests();

private:
  bool HandleEvent(int window, QEvent *event);
  void SlicesChanged();
  void FollowSlices(int window, QEvent *event);
  std::array<unsigned int, 3> SlicePositions() const;

  vorn::DataStorage::Pointer m_Storage;
  std::array<QvornVtkOpenGLWidget *, 4> m_Widgets{};
  std::array<vorn::RenderWindow::Pointer, 4> m_Windows;
  vorn::Point3D m_Crosshair;
  std::map<unsigned long, std::function<void()>> m_Listeners;
  unsigned long m_NextTag = 1;
  QTimer *m_Timer = nullptr;
  QPoint m_LastMouse;
  std::array<unsigned int, 3> m_SlicePositions{};
};

#endif
