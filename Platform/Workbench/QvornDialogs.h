#ifndef QvornDialogs_h
#define QvornDialogs_h

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

/** Every message box and file, folder or colour chooser of the views goes
 *  through here, so that a test can install a handler that records the
 *  calls and answers them. Without a handler the real dialogs open
 *  (message boxes without parent window, one OK button). */
class QvornDialogs
{
public:
  class Handler
  {
  public:
    virtual ~Handler() = default;
    virtual void Information(const QString &title, const QString &text) = 0;
    virtual void Warning(const QString &title, const QString &text) = 0;
    /** A critical error box; handlers that do not tell it apart show a warning. */
    virtual void Critical(const QString &title, const QString &text) { this->Warning(title, text); }
    virtual QMessageBox::StandardButton Question(const QString &title,
                                                 const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    virtual QString GetExistingDirectory(QWidget *parent, const QString &caption, const QString &dir) = 0;
    virtual QStringList GetExistingDirectories(QWidget *parent, const QString &caption, const QString &dir) = 0;
    virtual QString
    GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QStringList
    GetOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString
    GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) = 0;
    /** The save dialog that also tells which of the filter's types was
     *  chosen; by default the plain one, the type left as it was given. */
    virtual QString GetSaveFileNameAndFilter(
      QWidget *parent, const QString &caption, const QString &dir, const QString &filter, QString *selectedFilter)
    {
      (void)selectedFilter;
      return this->GetSaveFileName(parent, caption, dir, filter);
    }
    /** An invalid colour when the user cancels. */
    virtual QColor GetColor(const QColor &initial, QWidget *parent, const QString &title) = 0;
  };

  /** Installs a handler (not owned); null restores the real dialogs. Returns the previous one. */
  static Handler *SetHandler(Handler *handler);
  static Handler *GetHandler();

  static void Information(const QString &title, const QString &text);
  static void Warning(const QString &title, const QString &text);
  static void Critical(const QString &title, const QString &text);
  static QMessageBox::StandardButton Question(const QString &title,
                                              const QString &text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Yes |
                                                                                     QMessageBox::No,
                                              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  static QString GetExistingDirectory(QWidget *parent, const QString &caption, const QString &dir = QString());
  /** Several folders at once (the non-native dialog with multi-selection). */
  static QStringList GetExistingDirectories(QWidget *parent, const QString &caption, const QString &dir = QString());
  static QString GetOpenFileName(QWidget *parent,
                                 const QString &caption,
                                 const QString &dir = QString(),
                                 const QString &filter = QString());
  static QStringList GetOpenFileNames(QWidget *parent,
                                      const QString &caption,
                                      const QString &dir = QString(),
                                      const QString &filter = QString());
  static QString GetSaveFileName(QWidget *parent,
                                 const QString &caption,
                                 const QString &dir = QString(),
                                 const QString &filter = QString());
  /** As above; selectedFilter (in: the one offered first, out: the one chosen) names a type of the filter. */
  static QString GetSaveFileName(QWidget *parent,
                                 const QString &caption,
                                 const QString &dir,
                                 const QString &filter,
                                 QString *selectedFilter);
  static QColor GetColor(const QColor &initial, QWidget *parent = nullptr, const QString &title = QString());
};

#endif
