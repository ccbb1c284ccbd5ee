#ifndef vornTractsToDwiTestFixtures_h
#define vornTractsToDwiTestFixtures_h

// Inputs of the tracts-to-DWI filter tests: parameter sets on tiny grids,
// constant input DWIs and straight fibers.

#include "itkTractsToDWIImageFilter.h"
#include "vornBallModel.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornSimulationTestFixtures.h"
#include "vornStickModel.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using TractsFilter = itk::TractsToDWIImageFilter<short>;
    using ShortDwi = itk::VectorImage<short, 3>;

    inline std::string ReadFile(const std::string &path)
    {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }

    /** A parameter set for a size^3 grid of unit voxels with `volumes` volumes
     *  (the first one a baseline), no log file and no noise. */
    inline NerosimParameters TinyParameters(unsigned int size, unsigned int volumes)
    {
      NerosimParameters p;
      itk::ImageRegion<3> region;
      region.SetSize({{size, size, size}});
      p.m_SignalGen.m_ImageRegion = region;
      p.m_SignalGen.m_ImageSpacing.Fill(1);
      std::vector<itk::Vector<double, 3>> gradients{V3(0, 0, 0)};
      for (unsigned int i = 1; i < volumes; ++i)
        gradients.push_back(Unit3(1, i, 0));
      p.SetGradienDirections(gradients);
      p.m_Misc.m_OutputPath = "";
      p.m_NoiseModel.reset();
      return p;
    }

    /** An input DWI for TinyParameters(size, values.size()) whose every voxel holds `values`. */
    inline ShortDwi::Pointer ConstantDwi(unsigned int size, const std::vector<short> &values)
    {
      auto dwi = ShortDwi::New();
      ShortDwi::SizeType extent;
      extent.Fill(size);
      dwi->SetRegions(ShortDwi::RegionType(extent));
      dwi->SetVectorLength(static_cast<unsigned int>(values.size()));
      dwi->Allocate();
      ShortDwi::PixelType pixel(static_cast<unsigned int>(values.size()));
      for (std::size_t i = 0; i < values.size(); ++i)
        pixel[static_cast<unsigned int>(i)] = values[i];
      dwi->FillBuffer(pixel);
      return dwi;
    }

    /** A stick of the given diffusivity and a ball of the other, as the only compartments. */
    inline void StickAndBall(NerosimParameters &p, double stick = 0.0017, double ball = 0.003)
    {
      auto s = std::make_shared<StickModel<double>>();
      s->m_Diffusivity = stick;
      auto b = std::make_shared<BallModel<double>>();
      b->m_Diffusivity = ball;
      p.m_FiberModelList = {s};
      p.m_NonFiberModelList = {b};
      p.UpdateSignalModels();
    }

    /** A straight fiber along x at height y, depth z, from x0 to x1 in unit steps. */
    inline Fiber LineAlongX(double y, double z, double x0, double x1)
    {
      Fiber fiber;
      for (double x = x0; x <= x1 + 1e-9; x += 1)
        fiber.push_back({x, y, z});
      return fiber;
    }

    /** A filter run at the constant seed on a tractogram or an input DWI. */
    inline TractsFilter::Pointer RunFilter(const NerosimParameters &p, FiberBundle *fibers, ShortDwi *input = nullptr)
    {
      auto filter = TractsFilter::New();
      if (fibers)
        filter->SetFiberBundle(fibers);
      if (input)
        filter->SetInputImage(input);
      filter->SetParameters(p);
      filter->SetUseConstantRandSeed(true);
      filter->Update();
      return filter;
    }

    inline TractsFilter::Pointer RunOnFibers(const NerosimParameters &p, FiberBundle *fibers)
    {
      return RunFilter(p, fibers);
    }

    /** Polls the status text from another thread until it holds `text`, then
     *  raises the abort flag, as a GUI does; join() it after Update(). */
    inline std::thread AbortWhenStatusShows(TractsFilter *filter, const std::string &text)
    {
      return std::thread([filter, text] {
        for (int i = 0; i < 10000 && filter->GetStatusText().find(text) == std::string::npos; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        filter->SetAbortGenerateData(true);
      });
    }

    /** Holds the calling thread (at most 10 s) until the filter's abort flag is raised. */
    inline void WaitForAbortFlag(const itk::ProcessObject *filter)
    {
      for (int i = 0; i < 10000 && !filter->GetAbortGenerateData(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    /** Component g of voxel (x, y, z) of a DWI. */
    template <class TImage>
    double Value(TImage *image, long x, long y, long z, unsigned int g)
    {
      return image->GetPixel({{x, y, z}})[g];
    }
  } // namespace testing
} // namespace vorn

#endif
