#ifndef QvornApplication_h
#define QvornApplication_h

#include <QApplication>

/** The workbench's application object. An exception that reaches Qt's
 *  event loop would end the program with every unsaved result; here it is
 *  the last resort that catches it: one Error log record and a warning
 *  message, and the program goes on. */
class QvornApplication : public QApplication
{
  Q_OBJECT

public:
  QvornApplication(int &argc, char **argv);
  ~QvornApplication() override;

  bool notify(QObject *receiver, QEvent *event) override;

  /** Sets the default OpenGL surface format the render windows need
   *  (OpenGL 3.2 core, depth 24, stencil 8); call before constructing the application. */
  static void SetDefaultSurfaceFormat();
};

#endif
