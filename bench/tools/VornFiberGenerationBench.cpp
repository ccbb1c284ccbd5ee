// Times the fiber generator view's generation run offscreen, as the user
// drives it: 3 bundles below an image, each with 6 circular fiducials of
// radius 5 mm along 100 mm, generated at each given density (fibers per
// bundle, sampling 1 mm) with "Generate Fibers", then one step of the fiber
// count box with real-time fibers on (the GUI thread is blocked for it).
//
//   VornFiberGenerationBench [density]...     (default 1000 10000 100000)
//
// Prints "generate <density> <ms> <ms per 1000 fibers>" per density and
// "realtime-step <density> <ms>", then exits 0; a message box or a missing
// control prints one line and exits 1.
#include "QvornAbstractView.h"
#include "vornFiberBundle.h"
#include "vornPhantomTestFixtures.h"
#include "vornViewFixtures.h"
#include "vornViewTestHarness.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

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

  int Run(int argc, char *argv[])
  {
    std::vector<int> densities;
    for (int i = 1; i < argc; ++i)
      densities.push_back(std::atoi(argv[i]));
    if (densities.empty())
      densities = {1000, 10000, 100000};

    vorn::ViewTestHarness harness(false);
    if (harness.LoadPlugins() == 0)
      throw std::runtime_error("no plug-in could be started");
    QvornAbstractView *view = harness.CreateView("QvornFiberGenerationView");
    if (view == nullptr)
      throw std::runtime_error("QvornFiberGenerationView is not registered");
    QWidget *controls = harness.GetViewWidget(view);
    auto *realTime = Find<QCheckBox>(controls, "m_RealTimeFibers");
    auto *density = Find<QSpinBox>(controls, "m_FiberDensityBox");
    realTime->setChecked(false);

    auto image = harness.AddNode(vorn::ViewFixtures::Scalars({20, 20, 20}), "image");
    QList<vorn::DataNode::Pointer> bundles;
    for (int b = 0; b < 3; ++b)
    {
      auto bundle = harness.AddNode(vorn::FiberBundle::New(), "Bundle_" + std::to_string(b), image);
      for (int k = 0; k < 6; ++k)
      {
        const vorn::testing::PhantomVector origin(20.0 * b, 0, 20.0 * k);
        harness.AddNode(vorn::testing::MakeFiducial(origin, vorn::testing::Identity3(), 5, 5),
                        "Fiducial_" + std::to_string(k), bundle);
      }
      bundles << bundle;
    }
    harness.Select(bundles);

    const auto check = [&] {
      if (!harness.Dialogs().calls.isEmpty())
        throw std::runtime_error("message: " + harness.Dialogs().calls.front().text.toStdString());
    };
    for (int d : densities)
    {
      density->setValue(d);
      QElapsedTimer timer;
      timer.start();
      QMetaObject::invokeMethod(view, "GenerateFibers");
      const double ms = timer.nsecsElapsed() / 1e6;
      check();
      std::printf("generate %d %.1f %.3f\n", d, ms, ms / (3.0 * d / 1000.0));
      std::fflush(stdout);
    }
    realTime->setChecked(true);
    density->setValue(densities.front());
    QMetaObject::invokeMethod(view, "GenerateFibers");
    QElapsedTimer timer;
    timer.start();
    density->stepUp();
    const double ms = timer.nsecsElapsed() / 1e6;
    check();
    std::printf("realtime-step %d %.1f\n", density->value(), ms);
    return 0;
  }
} // namespace

int main(int argc, char *argv[])
{
  try
  {
    return Run(argc, argv);
  }
  catch (const std::exception &e)
  {
    std::printf("VornFiberGenerationBench: %s\n", e.what());
    return 1;
  }
}
