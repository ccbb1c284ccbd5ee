#ifndef QvornWorkbenchWindow_h
#define QvornWorkbenchWindow_h

#include "ambrelPluginFramework.h"

#include "vornDataNode.h"
#include "vornStandaloneDataStorage.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <itkIntTypes.h>

#include <map>
#include <memory>

class QCloseEvent;
class QDockWidget;
class QMenu;
class QTextStream;
class QvornAbstractView;
class QvornDataManagerView;
class QvornRenderWindowPart;
class QvornStatusBar;
class QvornViewSite;

namespace vorn
{
  class IRenderWindowPart;
}

/** The main window of the VornWorkbench host: the data manager, the render
 *  windows, the views of the loaded plug-ins as dock widgets, and the File,
 *  Window and Help menus. */
class QvornWorkbenchWindow : public QMainWindow
{
  Q_OBJECT

public:
  explicit QvornWorkbenchWindow(QWidget *parent = nullptr);
  ~QvornWorkbenchWindow() override;

  /** Loads and starts the plug-ins of the folder and fills the menus; returns the number started. */
  int LoadPlugins(const QString &folder);
  const ambrel::PluginFramework &GetPlugins() const { return m_Plugins; }

  vorn::StandaloneDataStorage *GetDataStorage() const { return m_Storage; }
  QvornViewSite *GetSite() const { return m_Site.get(); }
  QvornDataManagerView *GetDataManager() const { return m_DataManager; }
  /** The four render windows. */
  QvornRenderWindowPart *GetRenderWindowPart() const;

  /** Reads the file through the IO registry and adds its data as nodes.
   *  On failure one warning names the file and the reason, and the storage is
   *  left as it was. */
  bool OpenFile(const QString &path);
  /** Opens the files one by one; when they are the first data of the
   *  workbench, the windows are then fitted to all of them. Returns the
   *  number opened. */
  int OpenFiles(const QStringList &paths);
  /** Writes the node's data. A path without the extension of a file type
   *  that can hold the data gets the extension of the type named (else of the
   *  first such type). Success is shown in the status bar; a warning names
   *  the file and the reason on failure. */
  bool SaveNode(vorn::DataNode *node, const QString &path, const QString &mimeTypeName = QString());
  /** Asks for a file name (offering the node's name made safe for a file
   *  name, and the file types that can hold its data) and saves the node
   *  there; false when the user cancels or the save fails. */
  bool SaveNodeAs(vorn::DataNode *node);
  /** A node's name as a file name: characters that file systems refuse or
   *  read as paths or patterns (/ \ : * ? " ' < > | and control characters)
   *  become "_"; blanks and dots at the ends go. Never empty. */
  static QString SafeFileName(const QString &name);
  /** The open dialog's name filters: all readable types, one a format, any file. */
  static QString OpenFileFilter();

  /** The nodes whose data were made or changed in the workbench and not
   *  saved since (a node read from a file and unchanged does not count,
   *  nor helper objects or data no file type can hold), in storage order. */
  QList<vorn::DataNode::Pointer> GetUnsavedNodes() const;
  /** Whether the workbench may close: with unsaved nodes the user is asked
   *  to save them all, to discard them or to cancel. */
  bool ConfirmClose();
  /** Whether the nodes may be removed: when some of them are unsaved, the
   *  user is asked as on closing, the question naming every node that would
   *  go. Without unsaved ones they may, and the status bar names them. */
  bool ConfirmRemove(const QList<vorn::DataNode::Pointer> &nodes);

  /** Opens the view of that id once (a second call shows the same one); null when no plug-in declares it. */
  QvornAbstractView *ShowView(const QString &viewId);
  QvornAbstractView *FindView(const QString &viewId) const;
  /** Applies the perspective of that id; false when none is declared or it fails. */
  bool OpenPerspective(const QString &perspectiveId);

  /** Opens the files, then every declared view, drives the lifecycle and a
   *  selection of the loaded nodes through each, applies every perspective.
   *  No dialog opens: messages count as failures. Writes one line a file,
   *  plug-in, view and perspective; returns 0 when all worked, else 1. */
  int RunSmokeTest(QTextStream &out, const QStringList &files = QStringList());

public slots:
  void OnFileOpen();
  void OnFileSave();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  /** The nodes among these that GetUnsavedNodes counts, in their order. */
  QList<vorn::DataNode::Pointer> UnsavedAmong(const QList<vorn::DataNode::Pointer> &nodes) const;
  /** Asks whether to save the unsaved nodes before the action, names them
   *  (and first the nodes the action concerns, when given); saves them all
   *  on Save All. True when the action may go on. */
  bool AskToSave(const QList<vorn::DataNode::Pointer> &unsaved,
                 const QString &title,
                 const QString &lead,
                 const QString &question);
  /** Notes the node's data as it is now as saved (read from or written to a file). */
  void MarkSaved(const vorn::DataNode *node);
  void BuildMenus();
  void FillPluginMenus();
  void ShowHelpPage(const QString &resourcePath);
  /** Tabs of tabbed docks show their whole titles (the bar scrolls instead). */
  void ShowWholeTabLabels();
  /** The declaration of a started plug-in's view; null for none. */
  const ambrel::PluginDescription::View *DeclaredView(const QString &viewId) const;

  vorn::StandaloneDataStorage::Pointer m_Storage;
  std::unique_ptr<QvornViewSite> m_Site;
  ambrel::PluginFramework m_Plugins;
  QvornDataManagerView *m_DataManager = nullptr;
  QvornRenderWindowPart *m_RenderWindowPart = nullptr;
  QMenu *m_ShowViewMenu = nullptr;
  QMenu *m_PerspectiveMenu = nullptr;
  QMenu *m_HelpMenu = nullptr;
  struct OpenView
  {
    QByteArray className;
    QPointer<QvornAbstractView> view;
    QDockWidget *dock = nullptr;
  };
  QMap<QString, OpenView> m_Views;
  bool m_FirstLoad = true;
  struct SavedData
  {
    const vorn::BaseData *data;
    itk::ModifiedTimeType time;
  };
  std::map<const vorn::DataNode *, SavedData> m_Saved;
  unsigned long m_RemovedListener = 0;
  std::unique_ptr<QvornStatusBar> m_StatusBar;
};

#endif
