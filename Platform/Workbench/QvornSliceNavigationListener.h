#ifndef QvornSliceNavigationListener_h
#define QvornSliceNavigationListener_h

#include <QObject>

namespace vorn
{
  class IRenderWindowPart;
}

/** Emits SliceChanged when the slice of a 2-D window of the bound render
 *  window part changes. */
class QvornSliceNavigationListener : public QObject
{
  Q_OBJECT

public:
  explicit QvornSliceNavigationListener(QObject *parent = nullptr);
  ~QvornSliceNavigationListener() override;

  /** Binds to the part (null unbinds); binding the part bound already changes nothing. */
  void RenderWindowPartActivated(vorn::IRenderWindowPart *part);
  void RenderWindowPartDeactivated(vorn::IRenderWindowPart *part);
  vorn::IRenderWindowPart *GetRenderWindowPart() const { return m_Part; }

signals:
  void SliceChanged();

private:
  vorn::IRenderWindowPart *m_Part = nullptr;
  unsigned long m_Tag = 0;
};

#endif
