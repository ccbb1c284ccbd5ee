/*
 * Stands in for the real dialogs while a recorder lives. A test fills the answer queues first;
 * each dialog request is then appended to calls and answered at once from the front of its queue,
 * or as a cancel when the queue is empty. Messages and questions also go into a process-wide list
 * that outlives the recorders.
 */
#include "QvornDialogRecorder.h"

#include <QMutex>

namespace
{
  // Guards theMessages only; calls and the answer queues belong to one recorder and have no lock.
  QMutex theMessagesMutex;
  QStringList theMessages;

  void Remember(const QString &title, const QString &text)
  {
    const QMutexLocker lock(&theMessagesMutex);
    theMessages << title + ": " + text;
  }
} // namespace

QStringList QvornDialogRecorder::AllMessages()
{
  const QMutexLocker lock(&theMessagesMutex);
  // The copy is made before the lock is released, so callers can iterate it freely.
  return theMessages;
}

QvornDialogRecorder::QvornDialogRecorder()
{
  // Recorders may nest, but must be destroyed in reverse order, because each one reinstalls the
  // handler it found.
  m_Previous = QvornDialogs::SetHandler(this);
}

QvornDialogRecorder::~QvornDialogRecorder()
{
  QvornDialogs::SetHandler(m_Previous);
}

QList<QvornDialogRecorder::Call> QvornDialogRecorder::CallsOf(const QString &kind) const
{
  QList<Call> result;
  for (const Call &call : calls)
    if (call.kind == kind)
      result << call;
  return result;
}

// Directory, open and save requests share one queue, so answers must be queued in call order: with
// "/a" and "/b", a directory request gets "/a", a following save gets "/b" and a third request
// gets an empty path.
QString QvornDialogRecorder::NextPath()
{
  return pathAnswers.isEmpty() ? QString() : pathAnswers.takeFirst();
}

QStringList QvornDialogRecorder::NextPaths()
{
  return multiPathAnswers.isEmpty() ? QStringList() : multiPathAnswers.takeFirst();
}

void QvornDialogRecorder::Information(const QString &title, const QString &text)
{
  calls << Call{"Information", title, text};
  Remember(title, text);
}

void QvornDialogRecorder::Warning(const QString &title, const QString &text)
{
  calls << Call{"Warning", title, text};
  Remember(title, text);
}

void QvornDialogRecorder::Critical(const QString &title, const QString &text)
{
  calls << Call{"Critical", title, text};
  Remember(title, text);
}

QMessageBox::StandardButton QvornDialogRecorder::Question(const QString &title,
                                                          const QString &text,
                                                          QMessageBox::StandardButtons,
                                                          QMessageBox::StandardButton)
{
  calls << Call{"Question", title, text};
  Remember(title, text);
  // The answer is not checked against the buttons offered; Cancel comes back even if the caller
  // did not offer it.
  return questionAnswers.isEmpty() ? QMessageBox::Cancel : questionAnswers.takeFirst();
}

QString QvornDialogRecorder::GetExistingDirectory(QWidget *, const QString &caption, const QString &)
{
  calls << Call{"Directory", caption, QString()};
  return this->NextPath();
}

QStringList QvornDialogRecorder::GetExistingDirectories(QWidget *, const QString &caption, const QString &)
{
  calls << Call{"Directories", caption, QString()};
  return this->NextPaths();
}

QString QvornDialogRecorder::GetOpenFileName(QWidget *, const QString &caption, const QString &, const QString &filter)
{
  calls << Call{"OpenFile", caption, QString(), filter};
  return this->NextPath();
}

QStringList QvornDialogRecorder::GetOpenFileNames(QWidget *, const QString &caption, const QString &, const QString &filter)
{
  calls << Call{"OpenFiles", caption, QString(), filter};
  return this->NextPaths();
}

QString QvornDialogRecorder::GetSaveFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter)
{
  calls << Call{"SaveFile", caption, dir, filter};
  return this->NextPath();
}

QColor QvornDialogRecorder::GetColor(const QColor &, QWidget *, const QString &title)
{
  calls << Call{"Color", title, QString()};
  // An invalid QColor is also what QColorDialog returns on cancel.
  return colorAnswers.isEmpty() ? QColor() : colorAnswers.takeFirst();
}
