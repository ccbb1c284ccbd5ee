// Drives one view of the workbench's plug-ins offscreen, as a user would, and
// times it: loads files into the data storage, chooses nodes and settings in
// the view's controls, clicks a button and saves result nodes. Shared by the
// view benchmarks (bench/*_view*_bench.sh).
//
//   VornViewBench --view <class> --load <file>... {[--choose <combo>=<node>]
//                 [--index <combo>=<n>] [--value <spin box>=<v>] [--check <box>=0|1]
//                 [--cell <table>=<row>,<column>,<text>] [--binary <node>]
//                 [--pick <button>=<path>[,<path>...]] --click <button>}...
//                 [--save <node>=<file>]...
//
// --cell types the text into a cell of a table widget, as the user edits it.
// --pick clicks a button that opens a file or folder chooser and answers it
// with the paths (as the user picks them; not timed, no node expected).
// --binary marks a loaded node as a binary image (its "binary" property), as
// the user marks a mask in the workbench; mask selectors list only those.
// A loaded file's node is named after the file without its extensions. The
// settings and clicks run in the order given (a second click can use the
// first one's result). Prints, as the apps do, "load: <s> s", "run: <s> s"
// (all clicks), "save: <s> s" and "longest stall: <ms> ms" (the longest time
// the event loop did not turn during the clicks), then exits 0; a failure,
// a message box among them, prints one line and exits 1.
#include "QvornAbstractView.h"
#include "QvornDataStorageComboBox.h"
#include "vornIOUtil.h"
#include "vornViewTestHarness.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
  std::pair<std::string, std::string> Split(const std::string &argument)
  {
    const auto at = argument.find('=');
    if (at == std::string::npos)
      throw std::invalid_argument("expected <name>=<value>, got \"" + argument + "\"");
    return {argument.substr(0, at), argument.substr(at + 1)};
  }

  std::string Stem(const std::string &path)
  {
    std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    for (const char *extension : {".gz", ".nii", ".nrrd", ".dwi", ".dti", ".odf", ".shi", ".peak"})
    {
      const std::string e(extension);
      if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
        name.erase(name.size() - e.size());
    }
    return name;
  }

  template <class T>
  T *Find(QWidget *root, const std::string &name)
  {
    T *widget = root->findChild<T *>(QString::fromStdString(name));
    if (widget == nullptr)
      throw std::invalid_argument("the view has no control " + name + " of that kind");
    return widget;
  }

  int Run(int argc, char *argv[])
  {
    std::string viewClass;
    std::vector<std::string> loads;
    std::vector<std::pair<std::string, std::string>> actions, saves; // option, argument
    for (int i = 1; i < argc; ++i)
    {
      const std::string option = argv[i];
      if (i + 1 >= argc)
        throw std::invalid_argument(option + " needs a value");
      const std::string value = argv[++i];
      if (option == "--view")
        viewClass = value;
      else if (option == "--load")
        loads.push_back(value);
      else if (option == "--save")
        saves.emplace_back(option, value);
      else if (option == "--choose" || option == "--index" || option == "--value" || option == "--check" ||
               option == "--click" || option == "--binary" || option == "--cell" || option == "--pick")
        actions.emplace_back(option, value);
      else
        throw std::invalid_argument("unknown option " + option);
    }
    if (viewClass.empty() || actions.empty() || actions.back().first != "--click")
      throw std::invalid_argument("--view and a last --click are needed");

    vorn::ViewTestHarness harness(false);
    if (harness.LoadPlugins() == 0)
      throw std::runtime_error("no plug-in found in " + vorn::ViewTestHarness::PluginFolder().toStdString());
    QvornAbstractView *view = harness.CreateView(viewClass.c_str());
    if (view == nullptr)
      throw std::invalid_argument("no view class " + viewClass);
    QWidget *controls = harness.GetViewWidget(view);

    QElapsedTimer clock;
    clock.start();
    for (const std::string &path : loads)
      for (const auto &data : vorn::IOUtil::Load(path))
        harness.AddNode(data, Stem(path));
    const double load = clock.nsecsElapsed() * 1e-9;

    // The event loop's longest pause: a 1 ms timer's gaps during the clicks.
    qint64 longest = 0, last = -1;
    QElapsedTimer loop;
    QTimer ticker;
    QObject::connect(&ticker,
                     &QTimer::timeout,
                     [&]()
                     {
                       const qint64 now = loop.nsecsElapsed();
                       if (last >= 0)
                         longest = std::max(longest, now - last);
                       last = now;
                     });
    double run = 0;
    for (const auto &action : actions)
    {
      if (action.first == "--click")
      {
        auto *button = Find<QAbstractButton>(controls, action.second);
        if (!button->isEnabled() || button->isHidden())
          throw std::invalid_argument(action.second + " cannot be clicked");
        const auto before = harness.GetDataStorage()->GetAll()->Size();
        last = -1;
        loop.start();
        ticker.start(1);
        clock.restart();
        button->click();
        run += clock.nsecsElapsed() * 1e-9;
        longest = std::max(longest, loop.nsecsElapsed() - std::max<qint64>(last, 0));
        ticker.stop();
        for (const auto &call : harness.Dialogs().calls)
          throw std::runtime_error((call.title + " " + call.text).toStdString());
        if (harness.GetDataStorage()->GetAll()->Size() == before)
          throw std::runtime_error(action.second + " added no node");
        continue;
      }
      if (action.first == "--binary")
      {
        vorn::DataNode::Pointer node = harness.GetDataStorage()->GetNamedNode(action.second);
        if (node.IsNull())
          throw std::invalid_argument("no node " + action.second);
        node->SetBoolProperty("binary", true);
        // Selectors follow additions only: the node is added again to be listed anew.
        vorn::DataNode::Pointer parent;
        harness.GetDataStorage()->Remove(node);
        harness.GetDataStorage()->Add(node, parent.GetPointer());
        continue;
      }
      const auto [name, value] = Split(action.second);
      if (action.first == "--pick")
      {
        const QStringList paths = QString::fromStdString(value).split(',');
        harness.Dialogs().multiPathAnswers << paths;
        harness.Dialogs().pathAnswers << paths.value(0);
        Find<QAbstractButton>(controls, name)->click();
        harness.Dialogs().multiPathAnswers.clear();
        harness.Dialogs().pathAnswers.clear();
        harness.Dialogs().calls.clear();
        continue;
      }
      if (action.first == "--choose")
      {
        auto *box = Find<QvornDataStorageComboBox>(controls, name);
        vorn::DataNode::Pointer node = harness.GetDataStorage()->GetNamedNode(value);
        if (node.IsNull() || box->Find(node) < 0)
          throw std::invalid_argument(name + " does not offer " + value);
        box->SetSelectedNode(node);
      }
      else if (action.first == "--index")
        Find<QComboBox>(controls, name)->setCurrentIndex(std::stoi(value));
      else if (action.first == "--cell")
      {
        auto *table = Find<QTableWidget>(controls, name);
        const QStringList parts = QString::fromStdString(value).split(',');
        if (parts.size() != 3)
          throw std::invalid_argument("expected <table>=<row>,<column>,<text>, got " + action.second);
        const int row = parts[0].toInt(), column = parts[1].toInt();
        if (table->item(row, column) == nullptr)
          throw std::invalid_argument(name + " has no cell " + parts[0].toStdString() + "," + parts[1].toStdString());
        table->item(row, column)->setText(parts[2]);
      }
      else if (action.first == "--check")
        Find<QCheckBox>(controls, name)->setChecked(value != "0");
      else if (auto *spin = controls->findChild<QSpinBox *>(QString::fromStdString(name)))
        spin->setValue(std::stoi(value));
      else
        Find<QDoubleSpinBox>(controls, name)->setValue(std::stod(value));
    }

    clock.restart();
    for (const auto &save : saves)
    {
      const auto [name, path] = Split(save.second);
      vorn::DataNode::Pointer node = harness.GetDataStorage()->GetNamedNode(name);
      if (node.IsNull() || node->GetData() == nullptr)
        throw std::invalid_argument("no result node " + name);
      vorn::IOUtil::Save(node->GetData(), path);
    }
    const double save = clock.nsecsElapsed() * 1e-9;
    std::printf("load: %.3f s\nrun: %.3f s\nsave: %.3f s\nlongest stall: %.1f ms\n", load, run, save, longest * 1e-6);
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
    std::cerr << "VornViewBench: " << e.what() << std::endl;
    return 1;
  }
}
