// Times the ODF glyphs of the axial view: for n x n x 3 ODF, SH (order 8) and
// tensor images it renders an offscreen "stdmulti.widget0" that shows the whole
// middle slice with "VisibleOdfs_T" on, once (the first render), then steps
// between the slices and renders again RUNS times (each step makes the slice's
// glyphs anew). Every voxel holds the tensor diag(1.7, 0.3, 0.3) 1e-3 turned
// about z by pi (x + y) / (2 n), as ODF (its radii u'Du), as SH coefficients of
// order 8 (least squares on the 252 directions) or as the tensor itself.
//
//   VornOdfGlyphBench <odf|sh|tensor> <n> <cap|all> [runs]
//
// Prints one line: type n glyphs first-render-ms median-step-ms us-per-glyph
// prepare-cpu-ms draw-cpu-ms cpu-us-per-glyph peak-rss-mb. The step is timed
// twice: wall time of the whole render, and the process's CPU time (every
// thread, so the software rasteriser's too) split into preparing the view (the
// mappers make the slice's glyphs) and drawing it; CPU time hardly moves when
// other work shares the machine. "all" sets "ShowMaxNumber" to n^2, "cap"
// keeps the default of 500.

#include "itkOrientationDistributionFunction.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornImageCast.h"
#include "vornOdfImage.h"
#include "vornOdfVtkMapper2D.h"
#include "vornCompositeMapper.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornShImage.h"
#include "vornSliceNavigationController.h"
#include "vornStandaloneDataStorage.h"
#include "vornStepper.h"
#include "vornTensorImage.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <vnl/algo/vnl_svd.h>
#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>

#include <sys/resource.h>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
  using Tensor = itk::DiffusionTensor3D<float>;
  using OdfType = itk::OrientationDistributionFunction<float, 252>;

  Tensor TurnedTensor(int x, int y, int n)
  {
    const double angle = M_PI * (x + y) / (2.0 * n);
    const double e[3] = {std::cos(angle), std::sin(angle), 0.0};
    const double l1 = 1.7e-3, l2 = 0.3e-3;
    double d[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        d[i][j] = (l1 - l2) * e[i] * e[j] + (i == j ? l2 : 0.0);
    Tensor t;
    t[0] = d[0][0], t[1] = d[0][1], t[2] = d[0][2], t[3] = d[1][1], t[4] = d[1][2], t[5] = d[2][2];
    return t;
  }

  vnl_vector<double> OdfOf(const Tensor &t)
  {
    const auto &directions = *OdfType::InitializeDirections();
    vnl_vector<double> odf(252);
    for (unsigned int k = 0; k < 252; ++k)
    {
      double value = 0;
      for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 3; ++j)
          value += directions(i, k) * t(i, j) * directions(j, k);
      odf[k] = value;
    }
    return odf;
  }

  template <class TModel, class TPixel, class TFill>
  typename TModel::Pointer MakeImage(int n, TFill fill)
  {
    using ItkImage = itk::Image<TPixel, 3>;
    auto image = ItkImage::New();
    image->SetRegions(typename ItkImage::RegionType(
      typename ItkImage::SizeType{{static_cast<itk::SizeValueType>(n), static_cast<itk::SizeValueType>(n), 3}}));
    image->Allocate();
    for (itk::ImageRegionIteratorWithIndex<ItkImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(fill(static_cast<int>(it.GetIndex()[0]), static_cast<int>(it.GetIndex()[1])));
    typename TModel::Pointer model = TModel::New();
    itk::SmartPointer<vorn::Image> target = model.GetPointer();
    vorn::CastToVornImage(image.GetPointer(), target);
    return model;
  }

  vorn::Image::Pointer MakeModel(const std::string &type, int n)
  {
    if (type == "tensor")
      return MakeImage<vorn::TensorImage, Tensor>(n, [n](int x, int y) { return TurnedTensor(x, y, n); }).GetPointer();
    if (type == "odf")
      return MakeImage<vorn::OdfImage, itk::Vector<float, 252>>(n, [n](int x, int y) {
               const vnl_vector<double> odf = OdfOf(TurnedTensor(x, y, n));
               itk::Vector<float, 252> v;
               for (unsigned int k = 0; k < 252; ++k)
                 v[k] = static_cast<float>(odf[k]);
               return v;
             }).GetPointer();
    // SH order 8: least squares of the ODF on the 252 directions.
    const auto &directions = *OdfType::InitializeDirections();
    const vnl_matrix<float> single = vorn::sh::CalcShBasisForDirections(8, directions.as_matrix(), true);
    vnl_matrix<double> basis(single.rows(), single.cols());
    for (unsigned int i = 0; i < single.rows(); ++i)
      for (unsigned int j = 0; j < single.cols(); ++j)
        basis(i, j) = single(i, j);
    const vnl_matrix<double> fit = vnl_svd<double>(basis).pinverse();
    return MakeImage<vorn::ShImage, itk::Vector<float, 45>>(n, [&](int x, int y) {
             const vnl_vector<double> c = fit * OdfOf(TurnedTensor(x, y, n));
             itk::Vector<float, 45> v;
             for (unsigned int k = 0; k < 45; ++k)
               v[k] = static_cast<float>(c[k]);
             return v;
           }).GetPointer();
  }

  double Milliseconds(const std::chrono::steady_clock::time_point &start)
  {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }

  // CPU time of the whole process (all threads), ms.
  double CpuMilliseconds()
  {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
  }

  double Median(std::vector<double> values)
  {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
} // namespace

int main(int argc, char *argv[])
{
  if (argc < 4)
  {
    std::fprintf(stderr, "usage: %s <odf|sh|tensor> <n> <cap|all> [runs]\n", argv[0]);
    return 1;
  }
  const std::string type = argv[1];
  const int n = std::atoi(argv[2]);
  const bool all = std::string(argv[3]) == "all";
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  if (n < 1 || (type != "odf" && type != "sh" && type != "tensor"))
  {
    std::fprintf(stderr, "unknown type or size\n");
    return 1;
  }

  vorn::Image::Pointer image = MakeModel(type, n);
  auto node = vorn::DataNode::New();
  node->SetData(image); // the model factory's composite mapper and defaults
  node->SetBoolProperty("VisibleOdfs_T", true);
  if (all)
    node->SetIntProperty("ShowMaxNumber", n * n);
  auto *composite = dynamic_cast<vorn::CompositeMapper *>(node->GetMapper(vorn::Mapper::Standard2D));
  if (composite == nullptr)
  {
    std::fprintf(stderr, "no composite mapper for the image\n");
    return 1;
  }

  auto window = vorn::RenderWindow::New(nullptr, "stdmulti.widget0");
  window->SetSize(800, 800);
  auto storage = vorn::StandaloneDataStorage::New();
  storage->Add(node);
  window->GetRenderer()->SetDataStorage(storage);
  auto *manager = vorn::RenderingManager::GetInstance().GetPointer();
  manager->InitializeViews(image->GetTimeGeometry());
  vorn::Stepper *stepper = window->GetSliceNavigationController()->GetStepper();
  stepper->SetPos(1);

  auto start = std::chrono::steady_clock::now();
  manager->ForceImmediateUpdate(window->GetVtkRenderWindow());
  const double first = Milliseconds(start);

  std::vector<double> times, prepareTimes, drawTimes;
  for (int run = 0; run < runs; ++run)
  {
    stepper->SetPos(run % 2 == 0 ? 2 : 1);
    start = std::chrono::steady_clock::now();
    // Preparing is what a render starts with; the render then finds nothing changed.
    const double cpu0 = CpuMilliseconds();
    window->GetRenderer()->PrepareRender();
    const double cpu1 = CpuMilliseconds();
    manager->ForceImmediateUpdate(window->GetVtkRenderWindow());
    const double cpu2 = CpuMilliseconds();
    times.push_back(Milliseconds(start));
    prepareTimes.push_back(cpu1 - cpu0);
    drawTimes.push_back(cpu2 - cpu1);
  }
  const double median = Median(times);
  const double prepare = Median(prepareTimes);
  const double draw = Median(drawTimes);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto *odfMapper = composite->GetOdfMapper();
  const vtkIdType glyphs =
    odfMapper->GetLocalStorage(window->GetRenderer())->m_GlyphAppenders[0]->GetOutput()->GetNumberOfPoints() / 252;
  const double perGlyph = glyphs > 0 ? 1000.0 / static_cast<double>(glyphs) : 0.0;
  std::printf("%s %d %lld %.1f %.1f %.2f %.1f %.1f %.2f %.0f\n", type.c_str(), n, static_cast<long long>(glyphs), first,
              median, median * perGlyph, prepare, draw, (prepare + draw) * perGlyph,
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return glyphs > 0 ? 0 : 2;
}
