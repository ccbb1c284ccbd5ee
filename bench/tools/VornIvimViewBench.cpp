// Times the IVIM view offscreen (bench/ivim_view_refit.sh).
//
//   VornIvimViewBench phantom <file.nrrd>
//       writes a 64 x 64 x 20 DWI with 16 volumes: b = 0 twice and 14 b-values
//       from 10 to 1000; blocks of 8 x 8 x 4 voxels with f 0.05-0.3 along x,
//       D 0.0005-0.002 along y, D* 0.01-0.08 along z, S0 10000, no noise.
//   VornIvimViewBench run <file> <out dir> [moves]
//       loads the plug-ins and the DWI, opens the IVIM view, and
//       - moves the crosshair `moves` times (default 1000) over the voxels for
//         each IVIM method and each kurtosis fit scale, the view refitting on
//         every move: prints "refit <model> <setting>: <ms> ms";
//       - clicks "Generate Parameter Maps" on the IVIM tab (method index 2,
//         b-threshold 170, all three maps) and on the kurtosis tab (sigma 1.5,
//         K bounds -1000 to 1000, both maps): prints "maps ivim: <s> s <us> us/voxel"
//         and "maps kurtosis: ...", and saves the maps into <out dir> as
//         view_f.nrrd, view_D.nrrd, view_Dstar.nrrd, view_ADC.nrrd, view_AKC.nrrd.
// A failure prints one line and exits 1.
#include "QvornAbstractView.h"
#include "QvornDataStorageComboBox.h"
#include "QvornRangeWidget.h"
#include "vornRecordingRenderWindowPart.h"
#include "vornViewTestHarness.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>

#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorImage.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;

  // Voxels of one block share exact parameters that follow from the voxel index. Spacing and
  // origin keep ITK's defaults of 1 and 0, so in this image voxel indices and physical coordinates
  // are the same numbers.
  void WritePhantom(const std::string &path)
  {
    using DwiType = itk::VectorImage<short, 3>;
    std::vector<double> bValues{0, 0};
    // Equal steps of 990 / 13, about 76.2: 10, 86.2, 162.3 and so on up to 1000 at i = 13.
    for (int i = 0; i < 14; ++i)
      bValues.push_back(i == 0 ? 10 : 10 + i * (990.0 / 13));
    auto dwi = DwiType::New();
    DwiType::SizeType size{{64, 64, 20}};
    dwi->SetRegions(size);
    dwi->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(bValues.size()));
    dwi->Allocate();
    for (itk::ImageRegionIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const auto index = it.GetIndex();
      // The inner division is an integer one and yields the block number, 0 to 7. Index 20 lies in
      // block 2 and gets f = 0.05 + 0.25 * 2 / 7, about 0.121.
      const double f = 0.05 + 0.25 * (index[0] / 8) / 7.0;
      const double d = 0.0005 + 0.0015 * (index[1] / 8) / 7.0;
      // The 20 slices form five blocks, 0 to 4, hence the divisor 4.0: slice 9 is in block 2 and
      // gets 0.045.
      const double dStar = 0.01 + 0.07 * (index[2] / 4) / 4.0;
      itk::VariableLengthVector<short> pixel(static_cast<unsigned int>(bValues.size()));
      for (unsigned int k = 0; k < bValues.size(); ++k)
      {
        const double b = bValues[k];
        // The fast part decays with the sum d + dStar, so only a model with the same convention
        // gives dStar back. At b = 0 the weights add up to 1 and the value is 10000, the largest
        // one and well within a short.
        pixel[k] = static_cast<short>(std::lround(10000 * ((1 - f) * std::exp(-b * d) + f * std::exp(-b * (d + dStar)))));
      }
      it.Set(pixel);
    }
    vorn::Image::Pointer image;
    vorn::CastToVornImage(dwi.GetPointer(), image);
    auto directions = Helper::GradientDirectionsContainerType::New();
    for (unsigned int k = 0; k < bValues.size(); ++k)
    {
      Helper::GradientDirectionType g(0.0);
      // The vector's length carries the b-value: its square times the reference value of 1000
      // gives b. So b = 10 is stored as length 0.1, b = 1000 as length 1, and the two b = 0
      // volumes as zero vectors. The axis cycles through x, y and z, which leaves the signal
      // unchanged because it is isotropic.
      g[k % 3] = std::sqrt(bValues[k] / 1000);
      directions->InsertElement(k, g);
    }
    Helper::SetOriginalGradientContainer(image, directions.GetPointer());
    Helper::SetReferenceBValue(image, 1000);
    Helper::InitializeImage(image);
    vorn::IOUtil::Save(image, path, false);
  }

  // Searches the whole widget tree below root by object name. A widget of that name but another
  // type counts as missing too. Throwing spares the callers a null test.
  template <class T>
  T *Find(QWidget *root, const char *name)
  {
    T *widget = root->findChild<T *>(name);
    if (widget == nullptr)
      throw std::runtime_error(std::string("the view has no control ") + name);
    return widget;
  }

  int Run(const std::string &path, const std::string &out, int moves)
  {
    vorn::ViewTestHarness harness(true);
    if (harness.LoadPlugins() == 0)
      throw std::runtime_error("no plug-in found in " + vorn::ViewTestHarness::PluginFolder().toStdString());
    QvornAbstractView *view = harness.CreateView("QvornIVIMView");
    if (view == nullptr)
      throw std::runtime_error("the IVIM plug-in is not loaded");
    QWidget *controls = harness.GetViewWidget(view);
    harness.Show(view);

    std::vector<vorn::BaseData::Pointer> loaded = vorn::IOUtil::Load(path);
    if (loaded.empty())
      throw std::runtime_error("nothing read from " + path);
    auto *dwi = dynamic_cast<vorn::Image *>(loaded.front().GetPointer());
    if (!Helper::IsDiffusionWeightedImage(dwi))
      throw std::runtime_error(path + " holds no DWI");
    vorn::DataNode::Pointer node = harness.AddNode(dwi, "dwi");
    Find<QvornDataStorageComboBox>(controls, "m_DwiBox")->SetSelectedNode(node);
    const unsigned int *extent = dwi->GetDimensions();
    auto *part = harness.GetRenderWindowPart();
    auto *warning = Find<QLabel>(controls, "m_Warning");

    // Mean wall time per crosshair move. The caller changes the combo box beforehand, so that
    // change stays outside the clock; only work finished before the two calls on part return is
    // counted.
    auto refits = [&](const std::string &what)
    {
      QElapsedTimer clock;
      clock.start();
      for (int i = 0; i < moves; ++i)
      {
        // Voxel centres spread over the image, a different one every move.
        vorn::Point3D p;
        // The strides 7, 13 and 3 share no factor with the phantom's extents 64, 64 and 20, so
        // each axis visits all its indices and the triple recurs after 320 moves. Move 10 goes to
        // (6, 2, 10).
        p[0] = (i * 7) % extent[0];
        p[1] = (i * 13) % extent[1];
        p[2] = (i * 3) % extent[2];
        part->SetSelectedPosition(p);
        part->AnnounceSliceChange();
      }
      const double ms = clock.nsecsElapsed() * 1e-6 / moves;
      // Tested once, after the last move and outside the measured time. isHidden() reports the
      // label's own state, not whether its parents are on screen.
      if (!warning->isHidden())
        throw std::runtime_error(what + ": " + warning->text().toStdString());
      std::printf("refit %s: %.3f ms\n", what.c_str(), ms);
    };

    auto *tabs = Find<QTabWidget>(controls, "m_ModelTabSelectionWidget");
    auto *methods = Find<QComboBox>(controls, "m_MethodCombo");
    for (int method = 0; method < 4; ++method)
    {
      methods->setCurrentIndex(method);
      refits("ivim method " + std::to_string(method + 1));
    }
    tabs->setCurrentIndex(1);
    auto *scale = Find<QComboBox>(controls, "m_KurtosisFitScale");
    for (int s = 0; s < 2; ++s)
    {
      scale->setCurrentIndex(s);
      refits("kurtosis " + scale->currentText().toStdString());
    }

    const double voxels = static_cast<double>(extent[0]) * extent[1] * extent[2];
    // Success means that the data storage grew, so the maps must have been added by the time
    // click() returns. One new node is enough here; the loop over saved looks for each map by
    // name.
    auto maps = [&](const std::string &what)
    {
      const auto before = harness.GetDataStorage()->GetAll()->Size();
      QElapsedTimer clock;
      clock.start();
      Find<QCommandLinkButton>(controls, "m_ButtonStart")->click();
      const double seconds = clock.nsecsElapsed() * 1e-9;
      if (harness.GetDataStorage()->GetAll()->Size() == before)
        throw std::runtime_error(what + " maps: none added (" + warning->text().toStdString() + ")");
      std::printf("maps %s: %.3f s %.2f us/voxel\n", what.c_str(), seconds, seconds * 1e6 / voxels);
    };

    tabs->setCurrentIndex(0);
    methods->setCurrentIndex(2);
    // Position 34 stands for 170, five per step. The label is compared below, so a changed slider
    // scale stops the run instead of timing another threshold.
    Find<QScrollBar>(controls, "m_BThreshSlider")->setValue(34);
    for (const char *box : {"m_Checkf", "m_CheckD", "m_CheckDStar"})
      Find<QCheckBox>(controls, box)->setChecked(true);
    if (Find<QLabel>(controls, "m_BThreshLabel")->text() != "170")
      throw std::runtime_error("the b-threshold is not 170");
    maps("ivim");

    tabs->setCurrentIndex(1);
    // The refit loop left the scale at index 1.
    scale->setCurrentIndex(0);
    Find<QDoubleSpinBox>(controls, "m_SigmaSpinBox")->setValue(1.5);
    auto *range = Find<QvornRangeWidget>(controls, "m_KurtosisRangeWidget");
    range->setRange(-1000, 1000);
    range->setValues(-1000, 1000);
    Find<QCheckBox>(controls, "m_UseKurtosisBoundsCB")->setChecked(true);
    for (const char *box : {"m_CheckKurtD", "m_CheckKurtK"})
      Find<QCheckBox>(controls, box)->setChecked(true);
    maps("kurtosis");
    // Throws on the first recorded dialog, so the run goes on only if there was none. Standing
    // before the save loop, it keeps maps from being written after a message.
    for (const auto &call : harness.Dialogs().calls)
      throw std::runtime_error((call.title + " " + call.text).toStdString());

    // The node names depend on the settings chosen above, such as "Fit-3" for method index 2;
    // changing a setting there means changing the name here.
    const std::pair<const char *, const char *> saved[] = {{"f Fit-3", "view_f.nrrd"},
                                                           {"D Fit-3", "view_D.nrrd"},
                                                           {"D* Fit-3", "view_Dstar.nrrd"},
                                                           {"Kurtosis_DMap_Method-Straight Fit", "view_ADC.nrrd"},
                                                           {"Kurtosis_KMap_Method-Straight Fit", "view_AKC.nrrd"}};
    for (const auto &map : saved)
    {
      vorn::DataNode::Pointer result = harness.GetDataStorage()->GetNamedNode(map.first);
      if (result.IsNull())
        throw std::runtime_error(std::string("no map ") + map.first);
      vorn::IOUtil::Save(result->GetData(), out + "/" + map.second);
    }
    return 0;
  }
} // namespace

int main(int argc, char *argv[])
{
  try
  {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "phantom" && argc == 3)
    {
      WritePhantom(argv[2]);
      return 0;
    }
    if (mode == "run" && (argc == 4 || argc == 5))
    {
      // Qt needs its application object before any widget is created; the phantom mode creates
      // none.
      vorn::ViewTestHarness::EnsureApplication();
      return Run(argv[2], argv[3], argc == 5 ? std::stoi(argv[4]) : 1000);
    }
    std::cerr << "usage: VornIvimViewBench phantom <file.nrrd> | run <file> <out dir> [moves]\n";
    return 2;
  }
  catch (const std::exception &e)
  {
    std::cerr << "VornIvimViewBench: " << e.what() << "\n";
    return 1;
  }
}
