/*
 * Runs the workbench's main window: it loads files into one data storage, opens plug-in views and
 * perspectives as docks, and guards unsaved work. The view menu and the page layouts both end in
 * ShowView, which creates a view once and afterwards only brings it forward. Loading and saving
 * record the state of the data in m_Saved; closing and removing compare the current state with it.
 * Views are created by class name, get the site before their controls, and are destroyed by the
 * same class name before the site goes. The smoke test drives these same paths with dialogs that
 * answer by themselves.
 */
#include "QvornWorkbenchWindow.h"

#include "QvornAbstractView.h"
#include "QvornDataManagerView.h"
#include "QvornDialogs.h"
#include "QvornProgressBar.h"
#include "QvornRenderWindowPart.h"
#include "QvornStatusBar.h"
#include "QvornSlotGuard.h"
#include "QvornViewSite.h"
#include "QvornWorkbenchPageLayout.h"
#include "ambrelExtensionType.h"
#include "ambrelIPerspectiveFactory.h"

#include "usGetModuleContext.h"
#include "usModuleContext.h"
#include "vornAbstractFileReader.h"
#include "vornCustomMimeType.h"
#include "vornIOUtil.h"
#include "vornLog.h"
#include "vornStatusBar.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QTextBrowser>
#include <QTextStream>

#include <itkMacro.h>

#include <algorithm>
#include <exception>
#include <map>
#include <string>

namespace
{
  // Doubles as the object name of the data manager's dock: the constructor sets it and ShowView
  // finds the dock by it.
  const char *const DataManagerId = "org.vorn.views.datamanager";

  /** The file name without its extension; ".nii.gz" counts as one. */
  QString Stem(const QString &path)
  {
    QString name = QFileInfo(path).fileName();
    // The double extensions are tested first, or the last-dot rule below would leave "scan.nii" of
    // "scan.nii.gz".
    for (const QString &suffix : {QString(".nii.gz"), QString(".tar.gz")})
      if (name.endsWith(suffix, Qt::CaseInsensitive))
        return name.left(name.size() - suffix.size());
    // Only the last dot counts: "scan.v2.nrrd" gives "scan.v2". With the dot at position 0
    // (".config") or no dot at all (-1), the name stays whole.
    const int dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
  }

  /** The title of a help page as a menu entry: its <title> (else its first
   *  heading, else its file name), without a leading "<plug-in name>: ". */
  QString HelpPageTitle(const QString &path, const QString &pluginName)
  {
    QFile file(path);
    QString text;
    // A file that cannot be opened leaves the text empty, so no pattern matches and the file name
    // is returned. Only the first 16384 bytes are searched.
    if (file.open(QIODevice::ReadOnly))
      text = QString::fromUtf8(file.read(16384));
    QString title;
    for (const char *pattern : {"<title>(.*?)</title>", "<h1[^>]*>(.*?)</h1>"})
    {
      // The dot matches line breaks too, so a title spread over several lines is found. A <title>
      // that is blank once its markup is gone does not end the loop; the heading is tried next.
      const QRegularExpressionMatch match =
        QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption)
          .match(text);
      if (match.hasMatch())
      {
        // Headings may carry markup and entities: the plain text.
        QTextDocument document;
        document.setHtml(match.captured(1));
        title = document.toPlainText().simplified();
        if (!title.isEmpty())
          break;
      }
    }
    if (title.isEmpty())
      return QFileInfo(path).fileName();
    // The 2 is the length of ": ". For the plug-in "Tracking", "Tracking: Seeds" becomes "Seeds";
    // the size test keeps a title that would end up empty.
    if (title.startsWith(pluginName + ": ") && title.size() > pluginName.size() + 2)
      title = title.mid(pluginName.size() + 2);
    return title;
  }

  /** A reader's reason as a user reads it after "Could not open <file>: ":
   *  without the IO layer's "Cannot read "<file>" with reader "..." (<mime
   *  type>): " lead, a source location, or a second "Cannot read <file>: "
   *  that names the file again. The log keeps the whole text. */
  QString UserReason(const QString &path, const QString &reason)
  {
    QString text = reason;
    // Escaped, because dots, brackets or backslashes of the path would otherwise act as pattern
    // syntax.
    const QString file = QRegularExpression::escape(path);
    // Each pattern is anchored at the start, so a lead is found only once the ones before it are
    // gone, and the order matters. For the path a.nrrd, 'Cannot read "a.nrrd" with reader "R" (t):
    // b.cpp:12: Cannot open file a.nrrd: bad header' loses all three in turn and leaves "bad
    // header".
    const QRegularExpression leads[] = {
      QRegularExpression(R"(^Cannot read "[^"]*" with reader "[^"]*"(?: \([^)]*\))?:\s*)"),
      QRegularExpression(R"(^\S+\.(?:cpp|cxx|hxx|txx|h):\d+:\s*)"),
      QRegularExpression(R"(^Cannot (?:read|open) (?:[a-z ]*file )?["']?)" + file + R"(["']?:\s*)")};
    for (const QRegularExpression &lead : leads)
      text.remove(lead);
    text = text.trimmed();
    // A reason made up of leads alone would leave the user nothing to read, so it is then returned
    // whole.
    return text.isEmpty() ? reason : text;
  }

  /** The name filter of a file type: "Description (*.a *.b)". */
  QString NameFilter(const vorn::IOUtil::FileType &type)
  {
    QStringList patterns;
    for (const std::string &extension : type.extensions)
      patterns << "*." + QString::fromStdString(extension);
    return QString::fromStdString(type.description) + " (" + patterns.join(' ') + ")";
  }

  /** The file types that can hold the data with its own type first: the
   *  model images' and tractograms' own types (found by an extension only
   *  they list; the SH type's first extension is NIfTI's, the peak type's
   *  NRRD's), NRRD for a DWI (the format that keeps its gradients and
   *  measurement frame in one file). The others follow in the registry's
   *  order. */
  std::vector<vorn::IOUtil::FileType> NativeFirst(const vorn::BaseData *data, std::vector<vorn::IOUtil::FileType> types)
  {
    // Keyed by what GetNameOfClass() returns. The values are written without a dot and compared
    // exactly, including case, with the types' extensions below.
    static const std::map<std::string, std::string> native = {{"TensorImage", "dti"},
                                                              {"OdfImage", "odf"},
                                                              {"ShImage", "shi"},
                                                              {"PeakImage", "peak"},
                                                              {"FiberBundle", "fib"}};
    std::string extension;
    const auto found = native.find(data->GetNameOfClass());
    if (found != native.end())
      extension = found->second;
    else if (data->GetPropertyList()->GetProperty("DWMRI.GradientDirections") != nullptr)
      extension = "nrrd";
    if (extension.empty())
      return types;
    const auto own = std::find_if(types.begin(),
                                  types.end(),
                                  [&extension](const vorn::IOUtil::FileType &type)
                                  {
                                    return std::find(type.extensions.begin(), type.extensions.end(), extension) !=
                                           type.extensions.end();
                                  });
    // The rotation moves this one type and keeps the order of the rest: A, B, own, C becomes own,
    // A, B, C. Swapping it with the first would put A behind B.
    if (own != types.end())
      std::rotate(types.begin(), own, own + 1);
    return types;
  }

  /** The file types the registered readers read, one entry a mime type,
   *  by their descriptions; types without extensions (folders) are left out. */
  /** The format a file type's first extension names, for labels. */
  std::string FormatOf(const std::vector<std::string> &extensions)
  {
    static const std::map<std::string, std::string> formats = {
      {"nrrd", "NRRD"}, {"nhdr", "NRRD"}, {"dwi", "NRRD"}, {"hdwi", "NRRD"}, {"nii", "NIfTI"}, {"nii.gz", "NIfTI"},
      {"dcm", "DICOM"}, {"gdcm", "DICOM"}, {"dc3", "DICOM"}, {"ima", "DICOM"}};
    if (extensions.empty())
      return std::string();
    // The lookup is in lower case. An extension that is not listed becomes its own label in
    // capitals: "nii.gz" gives "NIfTI", "fib" gives "FIB".
    const auto it = formats.find(QString::fromStdString(extensions.front()).toLower().toStdString());
    return it != formats.end() ? it->second : QString::fromStdString(extensions.front()).toUpper().toStdString();
  }

  // Collects the types from the reader services, then labels them, then sorts. The labels depend
  // on which categories are shared, so none can be made before the collection is complete.
  std::vector<vorn::IOUtil::FileType> ReaderFileTypes()
  {
    std::vector<vorn::IOUtil::FileType> types;
    std::vector<const vorn::CustomMimeType *> mimeTypes;
    std::vector<std::string> descriptions;
    us::ModuleContext *context = us::GetModuleContext();
    for (const auto &reference : context->GetServiceReferences<vorn::AbstractFileReader>())
    {
      const vorn::AbstractFileReader *reader = context->GetService(reference);
      const vorn::CustomMimeType *mimeType = reader != nullptr ? reader->GetMimeType() : nullptr;
      // Several readers may serve one mime type: the first one met makes the entry and the later
      // ones are skipped, so a filter does not appear twice.
      if (mimeType == nullptr || mimeType->GetExtensions().empty() ||
          std::any_of(types.begin(), types.end(), [mimeType](const vorn::IOUtil::FileType &type)
                      { return type.mimeTypeName == mimeType->GetName(); }))
        continue;
      // The three lists run in parallel: index i means the same reader in each, so they must be
      // filled together.
      types.push_back({mimeType->GetName(), std::string(), mimeType->GetExtensions()});
      mimeTypes.push_back(mimeType);
      descriptions.push_back(reader->GetDescription());
    }
    // A type is labelled by its comment where that is a title of its own
    // ("NIfTI image"). Where it is none (empty, a short note such as "nifti
    // dMRI", or only the category that others share), the label is the
    // category and the format: "Diffusion Weighted Images, NIfTI".
    for (std::size_t i = 0; i < types.size(); ++i)
    {
      const std::string &comment = mimeTypes[i]->GetComment();
      const std::string &category = mimeTypes[i]->GetCategory();
      // The count includes the type itself, so only more than 1 means that another type has the
      // same category.
      const bool shared = std::count_if(mimeTypes.begin(), mimeTypes.end(), [&category](const vorn::CustomMimeType *m)
                                        { return m->GetCategory() == category; }) > 1;
      // The test for an empty comment has to come first, as front() must not be called on an empty
      // string.
      const bool title = !comment.empty() && QChar(comment.front()).isUpper() && !(shared && comment == category);
      if (title)
        types[i].description = comment;
      else if (!category.empty())
        types[i].description = category + ", " + FormatOf(types[i].extensions);
      else
        types[i].description = comment.empty() ? descriptions[i] : comment;
    }
    // Sorting comes last because it reorders only the types; after it, index i no longer matches
    // the other two lists. Types with equal labels stay in the order the services came in.
    std::stable_sort(types.begin(),
                     types.end(),
                     [](const auto &a, const auto &b)
                     {
                       return QString::fromStdString(a.description)
                                .compare(QString::fromStdString(b.description), Qt::CaseInsensitive) < 0;
                     });
    return types;
  }

  /** Whether the file name ends in one of the types' extensions. */
  bool HasExtensionOf(const QString &path, const std::vector<vorn::IOUtil::FileType> &types)
  {
    // The dot is part of the comparison: "scan.nii" has the extension "nii", a file named
    // "scannii" has not.
    const QString name = QFileInfo(path).fileName();
    for (const auto &type : types)
      for (const std::string &extension : type.extensions)
        if (name.endsWith("." + QString::fromStdString(extension), Qt::CaseInsensitive))
          return true;
    return false;
  }
} // namespace

// The order of the steps matters. The site needs the storage, the data manager needs the site, and
// the render window part must exist before the site is told of it. The two handlers use the window
// only when they are called.
QvornWorkbenchWindow::QvornWorkbenchWindow(QWidget *parent)
  : QMainWindow(parent), m_Storage(vorn::StandaloneDataStorage::New())
{
  this->setWindowTitle("Vorn Workbench");
  m_Site = std::make_unique<QvornViewSite>(m_Storage);
  m_DataManager = new QvornDataManagerView(m_Site.get());
  auto *dock = new QDockWidget("Data Manager", this);
  dock->setObjectName(DataManagerId);
  dock->setWidget(m_DataManager);
  this->addDockWidget(Qt::LeftDockWidgetArea, dock);
  m_RenderWindowPart = new QvornRenderWindowPart(m_Storage, this);
  this->setCentralWidget(m_RenderWindowPart);
  m_Site->SetRenderWindowPart(m_RenderWindowPart);
  m_DataManager->SetReinitHandler([this](const QList<vorn::DataNode::Pointer> &) { m_RenderWindowPart->Fit(); });
  // The handler's answer decides whether the data manager may go on with the removal;
  // ConfirmRemove itself removes nothing.
  m_DataManager->SetRemoveHandler([this](const QList<vorn::DataNode::Pointer> &nodes)
                                  { return this->ConfirmRemove(nodes); });
  this->BuildMenus();
  m_StatusBar = std::make_unique<QvornStatusBar>(this->statusBar());
  // The global status bar gets a plain pointer while the window keeps ownership, so the destructor
  // has to take it back.
  vorn::StatusBar::GetInstance()->SetImplementation(m_StatusBar.get());
  this->statusBar()->addPermanentWidget(new QvornProgressBar(this->statusBar()));
  // m_Saved is keyed by node address. Without this, the entry of a removed node would stay behind,
  // and a new node created at the same address could be compared with it.
  m_RemovedListener =
    m_Storage->AddNodeRemovedListener([this](const vorn::DataNode *node) { m_Saved.erase(node); });
}

// Takes things down by hand, because members such as the site are destroyed before the base class
// deletes the child widgets. Left to Qt, docks and views would still be there when the site they
// use is gone.
QvornWorkbenchWindow::~QvornWorkbenchWindow()
{
  // The listener captures this window, so it goes first: nothing that happens to the storage from
  // here on may reach m_Saved.
  m_Storage->RemoveNodeListener(m_RemovedListener);
  // Cleared only if it is still this window's own; an implementation that was installed later by
  // someone else stays in place.
  if (vorn::StatusBar::GetInstance()->GetImplementation() == m_StatusBar.get())
    vorn::StatusBar::GetInstance()->SetImplementation(nullptr);
  // Each view is handed back under the class name it was constructed with, which is why OpenView
  // keeps that name.
  for (auto it = m_Views.begin(); it != m_Views.end(); ++it)
    if (it->view)
      ambrel::ExtensionType::destroy(it->className.constData(), it->view.data());
  m_Views.clear();
  // The data manager and the views' widgets use the site: they go before it.
  for (QDockWidget *dock : this->findChildren<QDockWidget *>())
    delete dock;
  // The site lets go of the part before it is deleted, so that it never holds a dangling pointer.
  m_Site->SetRenderWindowPart(nullptr);
  delete m_RenderWindowPart;
}

QvornRenderWindowPart *QvornWorkbenchWindow::GetRenderWindowPart() const
{
  return m_RenderWindowPart;
}

void QvornWorkbenchWindow::BuildMenus()
{
  QMenu *file = this->menuBar()->addMenu("&File");
  file->addAction("&Open...", QKeySequence::Open, this, &QvornWorkbenchWindow::OnFileOpen);
  file->addAction("&Save...", QKeySequence::Save, this, &QvornWorkbenchWindow::OnFileSave);
  file->addSeparator();
  file->addAction("E&xit", QKeySequence::Quit, this, &QWidget::close);
  QMenu *window = this->menuBar()->addMenu("&Window");
  m_ShowViewMenu = window->addMenu("Show &View");
  m_PerspectiveMenu = window->addMenu("Open &Perspective");
  m_HelpMenu = this->menuBar()->addMenu("&Help");
}

int QvornWorkbenchWindow::LoadPlugins(const QString &folder)
{
  // ShowView and OpenPerspective search the started plug-ins, so what a plug-in declares can be
  // opened only after this call.
  const int started = m_Plugins.LoadFolder(folder);
  this->FillPluginMenus();
  return started;
}

void QvornWorkbenchWindow::FillPluginMenus()
{
  // The menus are emptied and built anew, so calling this again does not double the entries.
  m_ShowViewMenu->clear();
  m_PerspectiveMenu->clear();
  m_HelpMenu->clear();
  // Shared by all plug-ins of this run: two plug-ins that name the same category get their views
  // into one submenu. Views without a category go directly into the Show View menu.
  QMap<QString, QMenu *> categories;
  for (const auto &plugin : m_Plugins.GetStartedPlugins())
  {
    for (const auto &view : plugin.views)
    {
      QMenu *menu = m_ShowViewMenu;
      if (!view.category.isEmpty())
      {
        if (!categories.contains(view.category))
          categories.insert(view.category, m_ShowViewMenu->addMenu(view.category));
        menu = categories.value(view.category);
      }
      // The action keeps its own copy of the id, so it does not depend on the plug-in's
      // description staying where it is.
      const QString id = view.id;
      menu->addAction(view.name, this, [this, id]() { this->ShowView(id); });
    }
    for (const auto &perspective : plugin.perspectives)
    {
      const QString id = perspective.id;
      m_PerspectiveMenu->addAction(perspective.name, this, [this, id]() { this->OpenPerspective(id); });
    }
    // Help pages are Qt resources under the plug-in's symbolic name. A plug-in without any gets no
    // submenu.
    const QString helpFolder = ":/" + plugin.SymbolicName() + "/resources/help";
    QStringList pages = QDir(helpFolder).entryList(QStringList() << "*.html", QDir::Files, QDir::Name);
    if (pages.isEmpty())
      continue;
    // The overview page first, then the others by name.
    if (pages.removeOne("index.html"))
      pages.prepend("index.html");
    const QString pluginName = plugin.headers.value("Plugin-Name", plugin.SymbolicName());
    QMenu *pluginHelp = m_HelpMenu->addMenu(pluginName);
    for (const QString &page : pages)
    {
      const QString path = helpFolder + "/" + page;
      pluginHelp->addAction(HelpPageTitle(path, pluginName), this, [this, path]() { this->ShowHelpPage(path); });
    }
  }
}

void QvornWorkbenchWindow::ShowHelpPage(const QString &resourcePath)
{
  // It has no parent and is therefore a window of its own. Nobody keeps the pointer: closing the
  // window deletes it.
  auto *browser = new QTextBrowser();
  browser->setAttribute(Qt::WA_DeleteOnClose);
  // Resource paths start with ":/", while a URL needs the scheme: ":/a/resources/help/index.html"
  // becomes "qrc:/a/resources/help/index.html".
  browser->setSource(QUrl("qrc" + resourcePath));
  browser->resize(640, 480);
  browser->show();
}

// Loads all data of one file, and adds one node for each. A failure is logged in full, shown to
// the user in short form and answered with false, with the storage left as it was.
bool QvornWorkbenchWindow::OpenFile(const QString &path)
{
  std::vector<vorn::BaseData::Pointer> data;
  QString reason;
  // itk::ExceptionObject derives from std::exception, so its handler must come first; otherwise
  // the general one would take it and use what() instead of the description.
  try
  {
    data = vorn::IOUtil::Load(path.toStdString());
    if (data.empty())
      reason = "no data could be read from it";
  }
  catch (const itk::ExceptionObject &e)
  {
    reason = QString::fromStdString(e.GetDescription());
  }
  catch (const std::exception &e)
  {
    reason = QString::fromLocal8Bit(e.what());
  }
  if (!reason.isEmpty())
  {
    VORN_WARN << "Could not open " << path.toStdString() << ": " << reason.toStdString();
    QvornDialogs::Warning("Open file", "Could not open " + path + ": " + UserReason(path, reason));
    return false;
  }
  // Everything was read: only now is the storage changed.
  QList<vorn::DataNode::Pointer> nodes;
  for (const auto &item : data)
  {
    auto node = vorn::DataNode::New();
    node->SetData(item);
    // A non-empty name that comes with the data wins over the file name. Several unnamed data of
    // one file all get the same name, its stem.
    std::string name;
    if (!item->GetPropertyList()->GetStringProperty("name", name) || name.empty())
      node->SetName(Stem(path).toStdString());
    nodes << node;
  }
  for (const auto &node : nodes)
  {
    // The state is recorded after the node was added, so a change made to the data while adding it
    // still counts as saved.
    m_Storage->Add(node);
    this->MarkSaved(node);
  }
  // Only the first successful load frames the scene; later ones leave the view the user has set.
  // OpenFiles relies on this flag being cleared here.
  if (m_FirstLoad)
  {
    m_FirstLoad = false;
    m_RenderWindowPart->Fit();
  }
  m_Site->RequestRenderWindowUpdate(0);
  return true;
}

// Writes the node's data and returns whether that worked. The mime type name only helps to
// complete a path without a usable extension: if the path already ends in one that can hold the
// data, it is kept even when another type was chosen.
bool QvornWorkbenchWindow::SaveNode(vorn::DataNode *node, const QString &givenPath, const QString &mimeTypeName)
{
  QString reason;
  QString path = givenPath;
  try
  {
    if (node == nullptr || node->GetData() == nullptr)
      reason = "the node holds no data";
    else
    {
      // A name without the extension of a type that can hold the data gets
      // the chosen type's (else the first type's) extension.
      const std::vector<vorn::IOUtil::FileType> types =
        NativeFirst(node->GetData(), vorn::IOUtil::GetWriterFileTypes(node->GetData()));
      if (types.empty())
        reason = "no file type can hold data of this kind (" + QString(node->GetData()->GetNameOfClass()) + ")";
      else if (!HasExtensionOf(path, types))
      {
        // The first type is the fallback for an empty or unknown mime type name. With the type for
        // "fib" chosen, "bundle" becomes "bundle.fib" and "bundle.v2" becomes "bundle.v2.fib".
        const vorn::IOUtil::FileType *chosen = &types.front();
        for (const auto &type : types)
          if (QString::fromStdString(type.mimeTypeName) == mimeTypeName)
            chosen = &type;
        path += "." + QString::fromStdString(chosen->extensions.front());
      }
      if (reason.isEmpty())
        vorn::IOUtil::Save(node->GetData(), path.toStdString());
    }
  }
  catch (const itk::ExceptionObject &e)
  {
    reason = QString::fromStdString(e.GetDescription());
  }
  catch (const std::exception &e)
  {
    reason = QString::fromLocal8Bit(e.what());
  }
  if (reason.isEmpty())
  {
    // A null node has set a reason above, so the node can be used here. Marking it as saved is
    // what keeps it out of the next question about unsaved data.
    this->MarkSaved(node);
    this->statusBar()->showMessage(
      "Saved \"" + QString::fromStdString(node->GetName()) + "\" to " + QDir::toNativeSeparators(path), 10000);
    return true;
  }
  VORN_WARN << "Could not save " << path.toStdString() << ": " << reason.toStdString();
  QvornDialogs::Warning("Save file", "Could not save " + path + ": " + reason);
  return false;
}

int QvornWorkbenchWindow::OpenFiles(const QStringList &paths)
{
  // Has to be read before the loop, because the first file that opens clears the flag.
  const bool first = m_FirstLoad;
  int opened = 0;
  for (const QString &path : paths)
    opened += this->OpenFile(path) ? 1 : 0;
  // The first data is framed whole: every file opened with the first one.
  if (first && opened > 1)
    m_RenderWindowPart->Fit();
  // Files that failed have already been reported one by one in OpenFile; they are just missing
  // from this count.
  return opened;
}

QString QvornWorkbenchWindow::OpenFileFilter()
{
  // Every readable type at once, then one filter a format, as the save
  // dialog offers them, and any file last.
  QStringList filters, all;
  // Types may share an extension, so each pattern goes into the common list once, while each
  // type's own filter still shows all of its patterns.
  for (const vorn::IOUtil::FileType &type : ReaderFileTypes())
  {
    filters << NameFilter(type);
    for (const std::string &extension : type.extensions)
      if (!all.contains("*." + QString::fromStdString(extension)))
        all << "*." + QString::fromStdString(extension);
  }
  // Put in front because Qt's file dialog starts with the first filter. Without any reader, only
  // "All Files (*)" is offered.
  if (!all.isEmpty())
    filters.prepend("All readable files (" + all.join(' ') + ")");
  filters << "All Files (*)";
  return filters.join(";;");
}

void QvornWorkbenchWindow::OnFileOpen()
{
  this->OpenFiles(QvornDialogs::GetOpenFileNames(this, "Open", QString(), OpenFileFilter()));
}

void QvornWorkbenchWindow::OnFileSave()
{
  const QList<vorn::DataNode::Pointer> selection = m_Site->GetDataManagerSelection();
  // Zero and several selected nodes are turned down alike, since one save dialog names one file.
  if (selection.size() != 1)
  {
    QvornDialogs::Information("Save file", "Select one node to save.");
    return;
  }
  this->SaveNodeAs(selection[0]);
}

// Asks for a path and saves the node there. False stands for a type that cannot be saved, a
// cancelled dialog and a failed write alike; AskToSave takes each of them as a reason to stop. The
// node must not be null.
bool QvornWorkbenchWindow::SaveNodeAs(vorn::DataNode *node)
{
  std::vector<vorn::IOUtil::FileType> types;
  if (node->GetData() != nullptr)
    types = NativeFirst(node->GetData(), vorn::IOUtil::GetWriterFileTypes(node->GetData()));
  if (types.empty())
  {
    QvornDialogs::Information("Save file",
                              "\"" + QString::fromStdString(node->GetName()) +
                                "\" cannot be saved: no file type can hold its data.");
    return false;
  }
  QStringList filters;
  for (const auto &type : types)
    filters << NameFilter(type);
  // Preselects the first filter, which NativeFirst has made the data's own type where there is
  // one.
  QString selectedFilter = filters.front();
  // The node's name may hold characters no file name should ("bundle*"):
  // the name offered has them replaced.
  const QString path = QvornDialogs::GetSaveFileName(
    this, "Save " + QString::fromStdString(node->GetName()), SafeFileName(QString::fromStdString(node->GetName())),
    filters.join(";;"), &selectedFilter);
  if (path.isEmpty())
    return false;
  // Filters and types have the same order, so the index of one serves the other. A filter text
  // that is not in the list gives -1, which becomes 0, the first type.
  const int chosen = std::max(0, static_cast<int>(filters.indexOf(selectedFilter)));
  return this->SaveNode(node, path, QString::fromStdString(types[chosen].mimeTypeName));
}

// Replaces first and trims afterwards, so a replaced character stops the trimming: "../a" becomes
// ".._a" and then "_a". "bundle*" becomes "bundle_", and a name of only blanks and dots becomes
// "unnamed".
QString QvornWorkbenchWindow::SafeFileName(const QString &name)
{
  static const QString unsafe = "/\\:*?\"'<>|";
  QString safe;
  safe.reserve(name.size());
  for (const QChar c : name)
    safe += (unsafe.contains(c) || c.category() == QChar::Other_Control) ? QChar('_') : c;
  // Leading blanks and dots hide or misplace a file; trailing ones are dropped by some systems.
  while (!safe.isEmpty() && (safe.front().isSpace() || safe.front() == '.'))
    safe.remove(0, 1);
  while (!safe.isEmpty() && (safe.back().isSpace() || safe.back() == '.'))
    safe.chop(1);
  return safe.isEmpty() ? QString("unnamed") : safe;
}

// Remembers which data object the node held and its modification time. UnsavedAmong needs both:
// the time shows a change in place, the object shows that the data was exchanged.
void QvornWorkbenchWindow::MarkSaved(const vorn::DataNode *node)
{
  if (node != nullptr && node->GetData() != nullptr)
    m_Saved[node] = SavedData{node->GetData(), node->GetData()->GetMTime()};
}

QList<vorn::DataNode::Pointer> QvornWorkbenchWindow::GetUnsavedNodes() const
{
  // The list holds smart pointers, so the nodes stay alive while the user is being asked about
  // them.
  QList<vorn::DataNode::Pointer> all;
  const vorn::DataStorage::SetOfObjects::ConstPointer nodes = m_Storage->GetAll();
  for (const vorn::DataNode::Pointer &node : *nodes)
    all << node;
  return this->UnsavedAmong(all);
}

// Keeps the nodes whose data would be lost: those never recorded, those that now hold another data
// object, and those changed since. Nodes without data and helper objects are skipped.
QList<vorn::DataNode::Pointer> QvornWorkbenchWindow::UnsavedAmong(const QList<vorn::DataNode::Pointer> &nodes) const
{
  QList<vorn::DataNode::Pointer> unsaved;
  for (const vorn::DataNode::Pointer &node : nodes)
  {
    const vorn::BaseData *data = node.IsNull() ? nullptr : node->GetData();
    bool helper = false;
    if (data == nullptr || (node->GetBoolProperty("helper object", helper) && helper))
      continue;
    // Recorded at time 120 and still at 120, the data counts as saved; modified since, at 135, it
    // does not. A result computed here has no entry and is unsaved from the start.
    const auto saved = m_Saved.find(node.GetPointer());
    if (saved != m_Saved.end() && saved->second.data == data && data->GetMTime() <= saved->second.time)
      continue;
    if (vorn::IOUtil::GetWriterFileTypes(data).empty())
      continue; // nothing could keep it
    unsaved << node;
  }
  return unsaved;
}

namespace
{
  /** The nodes' names, one an indented line; beyond twelve, how many more. */
  QString NameLines(const QList<vorn::DataNode::Pointer> &nodes)
  {
    QStringList names;
    for (const auto &node : nodes)
      names << "  " + QString::fromStdString(node->GetName());
    const int shown = 12;
    if (names.size() > shown)
    {
      // Counted before the list is cut, as its size is 12 afterwards: 15 names give twelve lines
      // and "and 3 more", while 12 names are all shown.
      const int more = static_cast<int>(names.size()) - shown;
      names = names.mid(0, shown);
      names << QString("  and %1 more").arg(more);
    }
    return names.join("\n");
  }
} // namespace

// Returns whether the action may go on: after Discard, or after every node was saved. If saving
// stops halfway, the nodes written so far stay marked as saved, so the next question lists only
// the rest.
bool QvornWorkbenchWindow::AskToSave(const QList<vorn::DataNode::Pointer> &unsaved,
                                     const QString &title,
                                     const QString &lead,
                                     const QString &question)
{
  // The names and the question are filled in by one arg() call, so a "%5" inside a node name is
  // not taken for a placeholder. The lead also holds names and is therefore added outside the
  // pattern.
  const QMessageBox::StandardButton answer = QvornDialogs::Question(
    title,
    lead + QString("%1 data node%2 made or changed here %3 not been saved:\n%4\n\n%5")
             .arg(unsaved.size())
             .arg(unsaved.size() == 1 ? "" : "s")
             .arg(unsaved.size() == 1 ? "has" : "have")
             .arg(NameLines(unsaved), question),
    QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel,
    QMessageBox::SaveAll);
  if (answer == QMessageBox::Discard)
    return true;
  // Anything but the two answers that go on counts as Cancel.
  if (answer != QMessageBox::SaveAll)
    return false;
  // One file a node; a cancelled or failed save stops the action.
  for (const auto &node : unsaved)
    if (!this->SaveNodeAs(node))
      return false;
  return true;
}

// With nothing unsaved, the window closes without a question.
bool QvornWorkbenchWindow::ConfirmClose()
{
  const QList<vorn::DataNode::Pointer> unsaved = this->GetUnsavedNodes();
  return unsaved.isEmpty() || this->AskToSave(unsaved, "Unsaved data", QString(), "Save before closing?");
}

bool QvornWorkbenchWindow::ConfirmRemove(const QList<vorn::DataNode::Pointer> &nodes)
{
  // With no nodes there is nothing to remove, so the answer is no and no message appears.
  if (nodes.isEmpty())
    return false;
  const QList<vorn::DataNode::Pointer> unsaved = this->UnsavedAmong(nodes);
  if (!unsaved.isEmpty())
  {
    // The lead lists all nodes to be removed, whereas AskToSave adds only the unsaved ones among
    // them. When all are saved, there is no question at all.
    const QString lead = QString("Remove %1 data node%2?\n%3\n\n")
                           .arg(nodes.size())
                           .arg(nodes.size() == 1 ? "" : "s")
                           .arg(NameLines(nodes));
    if (!this->AskToSave(unsaved, "Remove data", lead, "Save before removing?"))
      return false;
  }
  QStringList names;
  for (const auto &node : nodes)
    names << "\"" + QString::fromStdString(node->GetName()) + "\"";
  this->statusBar()->showMessage("Removed " + names.join(", "), 10000);
  return true;
}

void QvornWorkbenchWindow::closeEvent(QCloseEvent *event)
{
  // The Exit action calls close() and so passes through here too. Ignoring the event keeps the
  // window open.
  if (this->ConfirmClose())
    event->accept();
  else
    event->ignore();
}

// Returns a pointer into the plug-in's description, the first match for the id, so use it at once
// and do not keep it while plug-ins are loaded.
const ambrel::PluginDescription::View *QvornWorkbenchWindow::DeclaredView(const QString &viewId) const
{
  for (const auto &plugin : m_Plugins.GetStartedPlugins())
    for (const auto &view : plugin.views)
      if (view.id == viewId)
        return &view;
  return nullptr;
}

QvornAbstractView *QvornWorkbenchWindow::FindView(const QString &viewId) const
{
  // Null stands both for an id that was never opened and for an entry whose view is gone.
  return m_Views.contains(viewId) ? m_Views.value(viewId).view.data() : nullptr;
}

QvornAbstractView *QvornWorkbenchWindow::ShowView(const QString &viewId)
{
  // The data manager is built by the constructor and is no plug-in view. Null is returned here
  // even though its dock is shown, so callers cannot take null as a failure for this id.
  if (viewId == DataManagerId)
  {
    if (auto *dock = this->findChild<QDockWidget *>(DataManagerId))
      dock->show();
    return nullptr;
  }
  // An open view is not built again: its dock, which may be hidden or behind another tab, is shown
  // and brought to the front.
  if (QvornAbstractView *open = this->FindView(viewId))
  {
    m_Views[viewId].dock->show();
    m_Views[viewId].dock->raise();
    return open;
  }
  const ambrel::PluginDescription::View *declared = this->DeclaredView(viewId);
  if (declared == nullptr || declared->className.isEmpty())
    return nullptr;
  // Kept as a byte array because constData() is valid only as long as the array lives; it is
  // stored with the view for its later destruction.
  const QByteArray name = declared->className.toLatin1();
  QObject *object = ambrel::ExtensionType::construct(name.constData());
  // The class may be unknown or not be a view at all. Whatever was constructed is then given back
  // under the same name.
  auto *view = qobject_cast<QvornAbstractView *>(object);
  if (view == nullptr)
  {
    ambrel::ExtensionType::destroy(name.constData(), object);
    VORN_WARN << "View " << viewId.toStdString() << ": class " << name.toStdString() << " is not registered as a view";
    return nullptr;
  }
  // The dock is titled with the view's name; its object name is the id.
  auto *dock = new QDockWidget(declared->name.isEmpty() ? viewId : declared->name, this);
  dock->setObjectName(viewId);
  auto *widget = new QWidget(dock);
  dock->setWidget(widget);
  // Views share the right side as tabs, each with the whole height.
  QDockWidget *neighbour = nullptr;
  // Finds the last entry docked on the right. Floating docks and docks moved elsewhere are passed
  // over, as tabbing with them would put the new view there. as_const keeps the loop from
  // detaching the container.
  for (const OpenView &open : std::as_const(m_Views))
    if (open.dock != nullptr && this->dockWidgetArea(open.dock) == Qt::RightDockWidgetArea && !open.dock->isFloating())
      neighbour = open.dock;
  this->addDockWidget(Qt::RightDockWidgetArea, dock);
  if (neighbour != nullptr)
    this->tabifyDockWidget(neighbour, dock);
  this->ShowWholeTabLabels();
  // The view gets its site before it builds its controls, so that it can use the site while doing
  // so.
  view->SetSite(m_Site.get());
  m_Site->SetViewTitle(view, dock->windowTitle());
  const bool created =
    QvornSlotGuard::Run("CreateQtPartControl", viewId + " could not be opened:", [&]() { view->CreateQtPartControl(widget); });
  // A view whose controls failed was not yet entered in m_Views, so the next ShowView for this id
  // starts afresh.
  if (!created)
  {
    ambrel::ExtensionType::destroy(name.constData(), view);
    delete dock;
    return nullptr;
  }
  m_Views.insert(viewId, OpenView{name, view, dock});
  // A new dock is as wide as its form asks (within reason), not squeezed.
  dock->show();
  dock->raise();
  // In a window 1600 wide, a form asking for 500 gets 524 and one asking for 1000 gets 800, half
  // the window. In one 600 wide, half would be 300, below the lower limit; the inner max raises it
  // to 360, since clamp needs an upper limit no smaller than the lower.
  const int width = std::clamp(widget->sizeHint().width() + 24, 360, std::max(360, this->width() / 2));
  this->resizeDocks({dock}, {width}, Qt::Horizontal);
  m_Site->ShowView(view);
  m_Site->ActivateView(view);
  // The view was not there when the selection was made, so it is told now. If it fails at that, it
  // stays open all the same.
  if (!m_Site->GetDataManagerSelection().isEmpty())
    QvornSlotGuard::Run("OnSelectionChanged",
                        viewId + " failed:",
                        [&]() { view->OnSelectionChanged(nullptr, m_Site->GetDataManagerSelection()); });
  return view;
}

void QvornWorkbenchWindow::ShowWholeTabLabels()
{
  // The tab bars of tabbed docks are made as the layout needs them, after
  // the event loop turns: they are set now and once more then.
  auto apply = [this]()
  {
    // Only direct children are taken: the tab bars of tabbed docks belong to the window itself,
    // while those inside a view's form keep their own settings.
    for (QTabBar *bar : this->findChildren<QTabBar *>(QString(), Qt::FindDirectChildrenOnly))
    {
      bar->setElideMode(Qt::ElideNone);
      bar->setUsesScrollButtons(true);
    }
  };
  apply();
  // With the window as context, the call is dropped if the window is destroyed first.
  QTimer::singleShot(0, this, apply);
}

// Lets the perspective's factory lay out its views through a page layout that calls back into
// ShowView. An unknown id gives false; if an id is declared twice, the last declaration counts.
bool QvornWorkbenchWindow::OpenPerspective(const QString &perspectiveId)
{
  QString className;
  for (const auto &plugin : m_Plugins.GetStartedPlugins())
    for (const auto &perspective : plugin.perspectives)
      if (perspective.id == perspectiveId)
        className = perspective.className;
  if (className.isEmpty())
    return false;
  const QByteArray name = className.toLatin1();
  QObject *object = ambrel::ExtensionType::construct(name.constData());
  auto *factory = qobject_cast<ambrel::IPerspectiveFactory *>(object);
  bool ok = factory != nullptr;
  if (ok)
    ok = QvornSlotGuard::Run("CreateInitialLayout",
                             perspectiveId + " could not be opened:",
                             [&]() { factory->CreateInitialLayout(std::make_shared<QvornWorkbenchPageLayout>(this)); });
  // The factory is needed only for the one call. It is the object that is destroyed, not the cast
  // pointer, so one of the wrong class is released too.
  ambrel::ExtensionType::destroy(name.constData(), object);
  return ok;
}

namespace
{
  /** Counts the messages the views show during the smoke test. */
  class CountingDialogs : public QvornDialogs::Handler
  {
  public:
    QStringList messages;
    void Information(const QString &title, const QString &text) override { messages << title + " " + text; }
    void Warning(const QString &title, const QString &text) override { messages << title + " " + text; }
    QMessageBox::StandardButton
    Question(const QString &, const QString &, QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
      // Cancel, and the empty results below, are the answers of a user who backs out, so a view
      // asking something in the test neither blocks it nor gets a path.
      return QMessageBox::Cancel;
    }
    QString GetExistingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    QStringList GetExistingDirectories(QWidget *, const QString &, const QString &) override { return {}; }
    QString GetOpenFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QStringList GetOpenFileNames(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString GetSaveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QColor GetColor(const QColor &, QWidget *, const QString &) override { return {}; }
  };
} // namespace

// Reports each plug-in, file, view and perspective on a line of its own and returns 0 if all
// passed, else 1. A failed step does not end the test; it only turns the final result.
int QvornWorkbenchWindow::RunSmokeTest(QTextStream &out, const QStringList &files)
{
  CountingDialogs dialogs;
  // The handler lives on this function's stack, so the previous one must be put back before
  // returning.
  QvornDialogs::Handler *previous = QvornDialogs::SetHandler(&dialogs);
  bool ok = true;
  auto report = [&](const QString &what, bool passed, const QString &detail = QString())
  {
    out << what << ": " << (passed ? "ok" : "FAILED") << (detail.isEmpty() ? "" : " (" + detail + ")") << "\n";
    // Written out at once, so the lines up to a crash are not lost and show how far the test came.
    out.flush();
    ok = ok && passed;
  };
  // Splits at the first ": " only: "org.a: missing: b" gives the name "org.a" and the detail
  // "missing: b".
  for (const QString &problem : m_Plugins.GetProblems())
    report("plug-in " + problem.section(": ", 0, 0), false, problem.section(": ", 1));
  for (const auto &plugin : m_Plugins.GetStartedPlugins())
    report("plug-in " + plugin.SymbolicName() + " " + plugin.headers.value("Plugin-Version"), true);
  for (const QString &file : files)
  {
    // Cleared before each step, so a message is charged to the step that caused it.
    dialogs.messages.clear();
    const bool opened = this->OpenFile(file);
    report("file " + file, opened, dialogs.messages.join("; "));
  }

  // Taken after the files were opened, so the views below are tried with their nodes.
  QList<vorn::DataNode::Pointer> all;
  const vorn::DataStorage::SetOfObjects::ConstPointer nodes = m_Storage->GetAll();
  for (const auto &node : *nodes)
    all << node;

  for (const auto &plugin : m_Plugins.GetStartedPlugins())
    for (const auto &declared : plugin.views)
    {
      dialogs.messages.clear();
      QvornAbstractView *view = this->ShowView(declared.id);
      if (view == nullptr)
      {
        report("view " + declared.id, false, "class " + declared.className + " cannot be created");
        continue;
      }
      // Takes the view once through its life in the window, and then through selections of all
      // nodes, of each single one and of none. Any message it shows on the way fails it.
      m_Site->DeactivateView(view);
      m_Site->ActivateView(view);
      m_Site->HideView(view);
      m_Site->ShowView(view);
      QvornSlotGuard::Run("SetFocus", declared.id + " failed:", [view]() { view->SetFocus(); });
      m_DataManager->SelectNodes(all);
      for (const auto &node : all)
        m_DataManager->SelectNodes({node});
      m_DataManager->SelectNodes({});
      report("view " + declared.id, dialogs.messages.isEmpty(), dialogs.messages.join("; "));
    }
  // Runs after the views, so a perspective finds those that opened and only brings them forward.
  for (const auto &plugin : m_Plugins.GetStartedPlugins())
    for (const auto &perspective : plugin.perspectives)
    {
      dialogs.messages.clear();
      const bool opened = this->OpenPerspective(perspective.id);
      report("perspective " + perspective.id, opened && dialogs.messages.isEmpty(), dialogs.messages.join("; "));
    }
  QvornDialogs::SetHandler(previous);
  out << (ok ? "smoke test passed" : "smoke test FAILED") << "\n";
  return ok ? 0 : 1;
}
