#ifndef vornViewTestHarness_h
#define vornViewTestHarness_h

#include "QvornDialogRecorder.h"
#include "QvornViewSite.h"
#include "ambrelPluginFramework.h"
#include "vornRecordingRenderWindowPart.h"

#include "vornBaseData.h"
#include "vornDataNode.h"
#include "vornStandaloneDataStorage.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QApplication;
class QvornAbstractView;

namespace vorn
{
  /** Drives views as the workbench would, without a screen: the
   *  application (offscreen unless QT_QPA_PLATFORM is set), a data storage,
   *  the site with the data manager's selection and lifecycle calls, a
   *  render window part that records updates and keeps the crosshair, and a
   *  dialog recorder. Views are created by class name from the registered
   *  extension classes, usually after loading plug-ins. */
  class ViewTestHarness
  {
  public:
    /** The application object of the process, created on first call. */
    static QApplication *EnsureApplication();
    /** The build's plug-in folder (VORN_PLUGIN_PATH, else <program>/../plugins). */
    static QString PluginFolder();

    /** withRenderWindowPart false: views find no render window part. */
    explicit ViewTestHarness(bool withRenderWindowPart = true);
    ~ViewTestHarness();

    ambrel::PluginFramework &Plugins() { return m_Plugins; }
    /** Loads the plug-ins of the folder (default: PluginFolder()); returns the number started. */
    int LoadPlugins(const QString &folder = QString());

    /** A new view of the registered class, its site set and its controls
     *  created in a widget of its own; null for an unknown class. Owned by
     *  the harness. */
    QvornAbstractView *CreateView(const char *className);
    template <class T>
    T *CreateView(const char *className)
    {
      return qobject_cast<T *>(this->CreateView(className));
    }
    /** The widget a view's controls were created in. */
    QWidget *GetViewWidget(QvornAbstractView *view) const;

    StandaloneDataStorage *GetDataStorage() const { return m_Storage; }
    QvornViewSite *GetSite() const { return m_Site.get(); }
    RecordingRenderWindowPart *GetRenderWindowPart() { return m_Part.get(); }
    QvornDialogRecorder &Dialogs() { return m_Dialogs; }

    /** A new node holding the data, named, added below the parent (or at the top). */
    DataNode::Pointer AddNode(BaseData *data, const std::string &name, DataNode *parent = nullptr);
    void Select(const QList<DataNode::Pointer> &nodes);
    void Activate(QvornAbstractView *view) { m_Site->ActivateView(view); }
    void Deactivate(QvornAbstractView *view) { m_Site->DeactivateView(view); }
    void Show(QvornAbstractView *view) { m_Site->ShowView(view); }
    void Hide(QvornAbstractView *view) { m_Site->HideView(view); }
    /** Render window updates the views asked for through the site. */
    int GetUpdateRequests() const { return m_Site->GetRenderWindowUpdateRequests(); }

  private:
    struct CreatedView
    {
      QByteArray className;
      QPointer<QvornAbstractView> view;
      std::unique_ptr<QWidget> widget;
    };
    StandaloneDataStorage::Pointer m_Storage;
    std::unique_ptr<RecordingRenderWindowPart> m_Part;
    std::unique_ptr<QvornViewSite> m_Site;
    QvornDialogRecorder m_Dialogs;
    ambrel::PluginFramework m_Plugins;
    std::vector<CreatedView> m_Views;
  };
} // namespace vorn

#endif
