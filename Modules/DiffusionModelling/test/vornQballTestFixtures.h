#ifndef vornQballTestFixtures_h
#define vornQballTestFixtures_h

// Small DWIs and direction sets for the Q-ball reconstruction tests.

#include "vornDiffusionPropertyTypes.h"

#include <itkImageRegionIteratorWithIndex.h>
#include <itkOutputWindow.h>
#include <itkVectorImage.h>

#include "vornTestCaptureStdout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using Direction = GradientDirectionType;
    using Dwi = itk::VectorImage<short, 3>;

    /** n unit vectors spread evenly by the golden-angle spiral, over the
     *  whole sphere (mean near 0) or over the half z > 0 (mean about (0,0,0.5)). */
    inline std::vector<Direction> FibonacciDirections(unsigned int n, bool halfSphere = false)
    {
      std::vector<Direction> directions;
      const double golden = 3.141592653589793 * (3.0 - std::sqrt(5.0));
      for (unsigned int i = 0; i < n; ++i)
      {
        const double z = halfSphere ? 1.0 - (i + 0.5) / n : 1.0 - (2.0 * i + 1.0) / n;
        const double r = std::sqrt(1.0 - z * z);
        directions.push_back(Direction(r * std::cos(golden * i), r * std::sin(golden * i), z));
      }
      return directions;
    }

    /** baselines zero vectors and the directions, the baselines first or last. */
    inline GradientDirectionsContainerType::Pointer Gradients(const std::vector<Direction> &directions,
                                                             unsigned int baselines = 1,
                                                             bool baselinesFirst = true)
    {
      std::vector<Direction> all(baselinesFirst ? baselines : 0, Direction(0.0));
      all.insert(all.end(), directions.begin(), directions.end());
      all.resize(directions.size() + baselines, Direction(0.0));
      auto container = GradientDirectionsContainerType::New();
      for (unsigned int i = 0; i < all.size(); ++i)
        container->InsertElement(i, all[i]);
      return container;
    }

    /** A DWI with one component per gradient entry; value(voxel, entry) fills it. */
    inline Dwi::Pointer MakeDwi(const GradientDirectionsContainerType *gradients,
                                unsigned int size,
                                const std::function<double(const Dwi::IndexType &, unsigned int)> &value,
                                unsigned int extraComponents = 0)
    {
      auto dwi = Dwi::New();
      const unsigned int components = static_cast<unsigned int>(gradients->Size()) + extraComponents;
      dwi->SetVectorLength(components);
      dwi->SetRegions(Dwi::RegionType(Dwi::SizeType{{size, size, size}}));
      const double spacing[3] = {2.0, 2.0, 2.5};
      const double origin[3] = {-4.0, 1.0, 3.0};
      dwi->SetSpacing(spacing);
      dwi->SetOrigin(origin);
      dwi->Allocate();
      Dwi::PixelType pixel(components);
      for (itk::ImageRegionIteratorWithIndex<Dwi> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      {
        for (unsigned int k = 0; k < components; ++k)
          pixel[k] = static_cast<short>(std::lround(value(it.GetIndex(), k < gradients->Size() ? k : 0)));
        it.Set(pixel);
      }
      return dwi;
    }

    /** Signal of a tensor D (xx, xy, xz, yy, yz, zz in mm^2/s) along g at b:
     *  s0 exp(-b g^T D g), the baseline (g = 0) giving s0. */
    inline double TensorSignal(const std::vector<double> &d, const Direction &g, double b, double s0)
    {
      const double x = g[0], y = g[1], z = g[2];
      const double q = d[0] * x * x + d[3] * y * y + d[5] * z * z + 2 * (d[1] * x * y + d[2] * x * z + d[4] * y * z);
      return s0 * std::exp(-b * q);
    }

    /** Collects ITK's warning output while alive. */
    class CapturingOutputWindow : public itk::OutputWindow
    {
    public:
      using Self = CapturingOutputWindow;
      using Pointer = itk::SmartPointer<Self>;
      itkFactorylessNewMacro(Self);

      void DisplayText(const char *text) override { m_Text += text; }
      const std::string &Text() const { return m_Text; }

      /** Installs a new window; the previous one comes back at destruction. */
      struct Scope
      {
        Scope() : previous(itk::OutputWindow::GetInstance()), window(Self::New())
        {
          itk::OutputWindow::SetInstance(window);
        }
        ~Scope() { itk::OutputWindow::SetInstance(previous); }
        itk::OutputWindow::Pointer previous;
        Pointer window;
      };

    private:
      std::string m_Text;
    };

    /** The description of what the action throws (its standard output
     *  swallowed), or "no error". */
    template <class F>
    std::string ErrorOf(F &&action)
    {
      try
      {
        CaptureStdout quiet;
        action();
      }
      catch (const itk::ExceptionObject &e)
      {
        return e.GetDescription();
      }
      return "no error";
    }

    /** Passes when text holds part. */
    inline ::testing::AssertionResult Contains(const std::string &text, const std::string &part)
    {
      if (text.find(part) != std::string::npos)
        return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "\"" << text << "\" does not contain \"" << part << "\"";
    }

    /** Occurrences of a substring. */
    inline unsigned int CountOf(const std::string &text, const std::string &part)
    {
      unsigned int count = 0;
      for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size()))
        ++count;
      return count;
    }
  } // namespace testing
} // namespace vorn

#endif
