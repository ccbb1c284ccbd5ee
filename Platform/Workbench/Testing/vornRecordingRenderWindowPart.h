#ifndef vornRecordingRenderWindowPart_h
#define vornRecordingRenderWindowPart_h

#include "vornIRenderWindowPart.h"

#include <QMap>

#include <map>

namespace vorn
{
  /** A render window part without windows for view tests: it keeps the
   *  crosshair position, counts update requests by type and lets the test
   *  announce slice changes. */
  class RecordingRenderWindowPart : public IRenderWindowPart
  {
  public:
    QStringList GetRenderWindowIds() const override;
    RenderWindow *GetRenderWindow(const QString &id) const override;
    Point3D GetSelectedPosition(const QString &id = QString()) const override;
    void SetSelectedPosition(const Point3D &position, const QString &id = QString()) override;
    void RequestUpdate(unsigned int requestType = 0) override;
    unsigned long AddSliceChangedListener(std::function<void()> listener) override;
    void RemoveSliceChangedListener(unsigned long tag) override;

    /** Calls the slice listeners, as a slice move in a 2-D window would. */
    void AnnounceSliceChange();
    int GetUpdateRequests(unsigned int requestType = 0) const { return m_Updates.value(requestType); }
    int GetSliceListenerCount() const { return static_cast<int>(m_Listeners.size()); }

  private:
    Point3D m_Position{0.0};
    QMap<unsigned int, int> m_Updates;
    std::map<unsigned long, std::function<void()>> m_Listeners;
    unsigned long m_NextTag = 1;
  };
} // namespace vorn

#endif
