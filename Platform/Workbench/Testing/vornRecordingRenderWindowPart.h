#ifndef vornRecordingRenderWindowPart_h
#define vornRecordingRenderWindowPart_h

#include "vornIRenderWindowPart.h"

#include "vornDataStorage.h"
#include "vornRenderWindow.h"

#include <array>

#include <QMap>

#include <map>

namespace vorn
{
  /** A render window part for view tests: four windows that are never
   *  drawn ("axial", "sagittal", "coronal", "3d" with renderers
   *  "stdmulti.widget0" to "stdmulti.widget3" on the storage), the crosshair,
   *  update requests counted by type, and slice changes the test announces. */
  class RecordingRenderWindowPart : public IRenderWindowPart
  {
  public:
    explicit RecordingRenderWindowPart(DataStorage *storage = nullptr);
    ~RecordingRenderWindowPart() override;
    /** Gives the windows the storage's data to slice (as a first load does). */
    void InitializeViews();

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
    DataStorage::Pointer m_Storage;
    std::array<RenderWindow::Pointer, 4> m_Windows;
    Point3D m_Position;
    QMap<unsigned int, int> m_Updates;
    std::map<unsigned long, std::function<void()>> m_Listeners;
    unsigned long m_NextTag = 1;
  };
} // namespace vorn

#endif
