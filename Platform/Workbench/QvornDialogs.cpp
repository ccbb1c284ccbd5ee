/*
 * Sends the static dialog calls through one replaceable handler. Current() picks the handler set
 * with SetHandler or, when none is set, the built-in one that opens real dialogs. Its dialogs for
 * opening and saving files share RunFileDialog, which lays out the columns and returns an empty
 * list on cancel. Callers thus need not know whether a dialog really opens.
 */
#include "QvornDialogs.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QTreeView>

#include <atomic>

namespace
{
  /** A message box without parent and with one OK button. Its text is shown
   *  as it stands: file names, log lines and exception texts are no markup. */
  void ShowPlain(QMessageBox::Icon icon, const QString &title, const QString &text)
  {
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    // By default Qt guesses the format, and a text that looks like HTML would lose its tags.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }

  /** Runs a widget-based file dialog wide enough for its columns: the size,
   *  type and date columns take the width their texts need (as the folder
   *  loads), the name column the rest. Returns the chosen files (none when
   *  cancelled); the chosen filter into selectedFilter. */
  QStringList RunFileDialog(QFileDialog &dialog, QString *selectedFilter = nullptr)
  {
    // Set before the search for the tree view, which exists only in the widget-based dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The filter passed in is the first choice; it is overwritten only on accept, so a cancelled
    // dialog leaves it as it was.
    if (selectedFilter != nullptr && !selectedFilter->isEmpty())
      dialog.selectNameFilter(*selectedFilter);
    if (auto *tree = dialog.findChild<QTreeView *>())
    {
      QHeaderView *header = tree->header();
      // Column 0, the name, takes the spare width, so the last column must give it up.
      header->setStretchLastSection(false);
      header->setSectionResizeMode(QHeaderView::ResizeToContents);
      // Comes after the call for all sections, which would otherwise overwrite the mode of column
      // 0.
      header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    QSize size(960, 560);
    // At most nine tenths of the free screen: 1280 by 720 allows 1152 by 648, so 960 by 560 stays,
    // while 800 by 600 cuts it to 720 by 540.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      size = size.boundedTo(screen->availableSize() * 0.9);
    // The dialog's own minimum wins over the screen limit.
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
    if (dialog.exec() != QDialog::Accepted)
      return QStringList();
    if (selectedFilter != nullptr)
      *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
  }

  QString First(const QStringList &files)
  {
    // A cancelled dialog gives an empty list, which becomes an empty string here.
    return files.isEmpty() ? QString() : files.front();
  }

  /** The real dialogs. */
  class InteractiveHandler : public QvornDialogs::Handler
  {
  public:
    void Information(const QString &title, const QString &text) override
    {
      ShowPlain(QMessageBox::Information, title, text);
    }
    void Warning(const QString &title, const QString &text) override
    {
      ShowPlain(QMessageBox::Warning, title, text);
    }
    void Critical(const QString &title, const QString &text) override
    {
      ShowPlain(QMessageBox::Critical, title, text);
    }
    QMessageBox::StandardButton Question(const QString &title,
                                         const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
      return QMessageBox::question(nullptr, title, text, buttons, defaultButton);
    }
    QString GetExistingDirectory(QWidget *parent, const QString &caption, const QString &dir) override
    {
      return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
    QStringList GetExistingDirectories(QWidget *parent, const QString &caption, const QString &dir) override
    {
      // The native dialogs choose one folder; the widget-based one allows
      // several once its views select more than one entry.
      QFileDialog dialog(parent, caption, dir);
      dialog.setFileMode(QFileDialog::Directory);
      // Set before the searches below, which find these views only in the widget-based dialog.
      dialog.setOption(QFileDialog::DontUseNativeDialog, true);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      // The dialog's side bar is a list view too, so the file list is found by its object name.
      if (auto *list = dialog.findChild<QListView *>("listView"))
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
      if (auto *tree = dialog.findChild<QTreeView *>())
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
      if (dialog.exec() != QDialog::Accepted)
        return QStringList();
      return dialog.selectedFiles();
    }
    QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
      QFileDialog dialog(parent, caption, dir, filter);
      // This mode allows one file, so First drops nothing.
      dialog.setFileMode(QFileDialog::ExistingFile);
      return First(RunFileDialog(dialog));
    }
    QStringList
    GetOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
      QFileDialog dialog(parent, caption, dir, filter);
      dialog.setFileMode(QFileDialog::ExistingFiles);
      return RunFileDialog(dialog);
    }
    QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
      // A null selectedFilter means that no filter is preselected or reported back.
      return this->GetSaveFileNameAndFilter(parent, caption, dir, filter, nullptr);
    }
    QString GetSaveFileNameAndFilter(QWidget *parent,
                                     const QString &caption,
                                     const QString &dir,
                                     const QString &filter,
                                     QString *selectedFilter) override
    {
      QFileDialog dialog(parent, caption, dir, filter);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      // Lets the user type a name that does not exist yet.
      dialog.setFileMode(QFileDialog::AnyFile);
      return First(RunFileDialog(dialog, selectedFilter));
    }
    QColor GetColor(const QColor &initial, QWidget *parent, const QString &title) override
    {
      // An invalid colour means that the user cancelled.
      return QColorDialog::getColor(initial, parent, title);
    }
  };

  InteractiveHandler theInteractiveHandler;
  // Null stands for the built-in handler. Atomic, so that a swap and a read in different threads
  // do not race over the pointer; the handler itself is not owned.
  std::atomic<QvornDialogs::Handler *> theHandler{nullptr};

  QvornDialogs::Handler *Current()
  {
    // Loaded once, so that the pointer tested is the pointer used even when SetHandler runs in
    // between.
    QvornDialogs::Handler *handler = theHandler.load();
    return handler != nullptr ? handler : &theInteractiveHandler;
  }
} // namespace

// Returns the previous handler, so that a caller can put it back afterwards; null brings back the
// built-in one. A handler must live until it is replaced and no call is still running in it.
QvornDialogs::Handler *QvornDialogs::SetHandler(Handler *handler)
{
  return theHandler.exchange(handler);
}

// Null while the built-in handler is in use, so the result can be passed back to SetHandler as it
// is.
QvornDialogs::Handler *QvornDialogs::GetHandler()
{
  return theHandler.load();
}

// Returns when the handler does; with the built-in one, once the user has closed the box.
void QvornDialogs::Information(const QString &title, const QString &text)
{
  Current()->Information(title, text);
}

void QvornDialogs::Warning(const QString &title, const QString &text)
{
  Current()->Warning(title, text);
}

void QvornDialogs::Critical(const QString &title, const QString &text)
{
  Current()->Critical(title, text);
}

QMessageBox::StandardButton QvornDialogs::Question(const QString &title,
                                                   const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
  return Current()->Question(title, text, buttons, defaultButton);
}

QString QvornDialogs::GetExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
  return Current()->GetExistingDirectory(parent, caption, dir);
}

QStringList QvornDialogs::GetExistingDirectories(QWidget *parent, const QString &caption, const QString &dir)
{
  return Current()->GetExistingDirectories(parent, caption, dir);
}

QString QvornDialogs::GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
  return Current()->GetOpenFileName(parent, caption, dir, filter);
}

QStringList
QvornDialogs::GetOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
  return Current()->GetOpenFileNames(parent, caption, dir, filter);
}

QString QvornDialogs::GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
  return Current()->GetSaveFileName(parent, caption, dir, filter);
}

QString QvornDialogs::GetSaveFileName(
  QWidget *parent, const QString &caption, const QString &dir, const QString &filter, QString *selectedFilter)
{
  return Current()->GetSaveFileNameAndFilter(parent, caption, dir, filter, selectedFilter);
}

QColor QvornDialogs::GetColor(const QColor &initial, QWidget *parent, const QString &title)
{
  return Current()->GetColor(initial, parent, title);
}
