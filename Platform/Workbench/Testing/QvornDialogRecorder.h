#ifndef QvornDialogRecorder_h
#define QvornDialogRecorder_h

#include "QvornDialogs.h"

#include <QColor>
#include <QList>
#include <QStringList>

/** Answers the dialogs of QvornDialogs in tests: records every call (kind,
 *  title, text) and returns the queued answers, or a cancel when none is
 *  queued. Installed on construction, removed on destruction. */
class QvornDialogRecorder : public QvornDialogs::Handler
{
public:
  struct Call
  {
    QString kind; // "Information", "Warning", "Critical", "Question", "Directory", "Directories", "OpenFile", "OpenFiles", "SaveFile", "Color"
    QString title;
    QString text; // the message; for "SaveFile" the name or folder offered
    QString filter{}; // file dialogs: the name filters offered, ";;" between them
  };

  QvornDialogRecorder();
  ~QvornDialogRecorder() override;

  QList<Call> calls;
  QList<QMessageBox::StandardButton> questionAnswers;
  QStringList pathAnswers;              // directories, open and save file names, one per call
  QList<QStringList> multiPathAnswers;  // several directories or files, one list per call
  QList<QColor> colorAnswers;

  /** The messages (information, warning, critical, question) every recorder
   *  of this process has recorded, as "title: text". */
  static QStringList AllMessages();

  /** The calls of one kind. */
  QList<Call> CallsOf(const QString &kind) const;

  void Information(const QString &title, const QString &text) override;
  void Warning(const QString &title, const QString &text) override;
  void Critical(const QString &title, const QString &text) override;
  QMessageBox::StandardButton Question(const QString &title,
                                       const QString &text,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton) override;
  QString GetExistingDirectory(QWidget *parent, const QString &caption, const QString &dir) override;
  QStringList GetExistingDirectories(QWidget *parent, const QString &caption, const QString &dir) override;
  QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
  QStringList
  GetOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
  QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
  QColor GetColor(const QColor &initial, QWidget *parent, const QString &title) override;

private:
  QString NextPath();
  QStringList NextPaths();
  QvornDialogs::Handler *m_Previous = nullptr;
};

#endif
