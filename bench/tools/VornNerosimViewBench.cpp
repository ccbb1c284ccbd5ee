// The Nerosim view driven offscreen, for bench/nerosim_view_vs_app.sh.
//
//   VornNerosimViewBench params <out.nsx>
//       writes the benchmark's parameter file through the view's form:
//       40 x 40 x 10 voxels of 2 mm, 30 directions at b = 1000, relaxation
//       on (so the acquisition is simulated in k-space), stick and ball.
//   VornNerosimViewBench run <parameters.nsx> <tractogram>
//       loads the parameter file through "Load Parameters", chooses the
//       tractogram and presses "Start Simulation"; waits for the run and its
//       results. Prints "run: <s> s" (start to results added), "gui busy: <s> s"
//       (processor time of the GUI thread meanwhile) and "result: <name>".
// A failure prints one line and exits 1.
#include "QvornAbstractView.h"
#include "QvornDataStorageComboBox.h"
#include "vornIOUtil.h"
#include "vornViewTestHarness.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSpinBox>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <string>

namespace
{
  template <class T>
  T *Find(QWidget *root, const char *name)
  {
    T *widget = root->findChild<T *>(name);
    if (widget == nullptr)
      throw std::runtime_error(std::string("the view has no control ") + name);
    return widget;
  }

  double ThreadSeconds()
  {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  }

  int Run(int argc, char *argv[])
  {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "params" && argc == 3) || (mode == "run" && argc == 4)))
      throw std::invalid_argument("usage: params <out.nsx> | run <parameters.nsx> <tractogram>");

    vorn::ViewTestHarness harness(false);
    if (harness.LoadPlugins() == 0)
      throw std::runtime_error("no plug-in found in " + vorn::ViewTestHarness::PluginFolder().toStdString());
    QvornAbstractView *view = harness.CreateView("QvornNerosimView");
    if (view == nullptr)
      throw std::runtime_error("no view class QvornNerosimView");
    QWidget *form = harness.GetViewWidget(view);

    if (mode == "params")
    {
      Find<QSpinBox>(form, "m_SizeX")->setValue(40);
      Find<QSpinBox>(form, "m_SizeY")->setValue(40);
      Find<QSpinBox>(form, "m_SizeZ")->setValue(10);
      for (const char *name : {"m_SpacingX", "m_SpacingY", "m_SpacingZ"})
        Find<QDoubleSpinBox>(form, name)->setValue(2);
      Find<QSpinBox>(form, "m_NumGradientsBox")->setValue(30);
      Find<QCheckBox>(form, "m_RelaxationBox")->setChecked(true);
      QMetaObject::invokeMethod(view, "SaveParametersToFile", Q_ARG(QString, QString::fromLocal8Bit(argv[2])));
      return 0;
    }

    for (const auto &data : vorn::IOUtil::Load(argv[3]))
      harness.AddNode(data, "tracts");
    harness.Dialogs().pathAnswers << QString::fromLocal8Bit(argv[2]);
    Find<QAbstractButton>(form, "m_LoadParametersButton")->click();
    Find<QvornDataStorageComboBox>(form, "m_FiberBundleComboBox")
      ->SetSelectedNode(harness.GetDataStorage()->GetNamedNode("tracts"));
    if (!harness.Dialogs().CallsOf("Information").isEmpty())
      throw std::runtime_error(harness.Dialogs().CallsOf("Information")[0].text.toStdString());

    QThread *thread = view->findChild<QThread *>("m_Thread");
    if (thread == nullptr)
      throw std::runtime_error("the view has no simulation thread");
    QEventLoop loop;
    // Queued after the view's own slot: the results are in when the loop ends.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    const double busy = ThreadSeconds();
    Find<QAbstractButton>(form, "m_GenerateImageButton")->click();
    if (!thread->isRunning() && !thread->isFinished())
      throw std::runtime_error("the simulation did not start");
    loop.exec();
    const double run = clock.nsecsElapsed() * 1e-9;
    const double guiBusy = ThreadSeconds() - busy;
    for (const auto &call : harness.Dialogs().calls)
      if (call.kind != "OpenFile")
        throw std::runtime_error((call.title + " " + call.text).toStdString());
    auto children = harness.GetDataStorage()->GetDerivations(harness.GetDataStorage()->GetNamedNode("tracts"));
    if (children->Size() == 0)
      throw std::runtime_error("the run added no result");
    std::printf("run: %.3f s\ngui busy: %.3f s\nresult: %s\n", run, guiBusy,
                children->ElementAt(0)->GetName().c_str());
    return 0;
  }
} // namespace

int main(int argc, char *argv[])
{
  try
  {
    vorn::ViewTestHarness::EnsureApplication();
    return Run(argc, argv);
  }
  catch (const std::exception &e)
  {
    std::cerr << "VornNerosimViewBench: " << e.what() << std::endl;
    return 1;
  }
}
