#ifndef vornMultishellTestFixtures_h
#define vornMultishellTestFixtures_h

// Multi-shell acquisitions and DWIs built in code for the tests of the multi-shell Q-ball filter and the radial
// multishell-to-singleshell filter.

#include "vornTestCaptureItkWarnings.h"

#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_vector_fixed.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    namespace multishell
    {
      using Direction = vnl_vector_fixed<double, 3>;
      using Directions = itk::VectorContainer<unsigned int, Direction>;
      using Dwi = itk::VectorImage<short, 3>;
      using BValueMap = std::map<unsigned int, std::vector<unsigned int>>;

      inline Direction Dir(double x, double y, double z)
      {
        Direction d;
        d[0] = x;
        d[1] = y;
        d[2] = z;
        return d;
      }

      /** n unit directions spread over the upper hemisphere (Fibonacci lattice), turned by `twist` about z. */
      inline std::vector<Direction> HemisphereDirections(unsigned int n, double twist = 0.0)
      {
        std::vector<Direction> list;
        const double golden = M_PI * (3 - std::sqrt(5.0));
        for (unsigned int i = 0; i < n; ++i)
        {
          const double z = 1 - (i + 0.5) / n;
          const double r = std::sqrt(1 - z * z);
          list.push_back(Dir(r * std::cos(golden * i + twist), r * std::sin(golden * i + twist), z));
        }
        return list;
      }

      /** Directions as a DWI stores them (squared length = b / reference b-value) with their b-value map. */
      struct Acquisition
      {
        double referenceB = 1000;
        std::vector<Direction> directions; // as stored
        std::vector<Direction> units;      // unit directions, zero for baselines
        std::vector<double> bValues;
        BValueMap map;

        Acquisition &Baselines(unsigned int count)
        {
          for (unsigned int i = 0; i < count; ++i)
            Add(0, Dir(0, 0, 0));
          return *this;
        }

        Acquisition &Shell(unsigned int b, const std::vector<Direction> &unitDirections)
        {
          for (const Direction &u : unitDirections)
            Add(b, u);
          return *this;
        }

        void Add(unsigned int b, const Direction &unit)
        {
          map[b].push_back(static_cast<unsigned int>(directions.size()));
          directions.push_back(unit * std::sqrt(b / referenceB));
          units.push_back(unit);
          bValues.push_back(b);
        }

        Directions::Pointer Container() const
        {
          auto container = Directions::New();
          for (const Direction &d : directions)
            container->push_back(d);
          return container;
        }

        unsigned int Size() const { return static_cast<unsigned int>(directions.size()); }
      };

      /** A DWI whose component c at a voxel is value(index, c), rounded to short. */
      inline Dwi::Pointer MakeDwi(const itk::Size<3> &size,
                                  unsigned int channels,
                                  const std::function<double(const itk::Index<3> &, unsigned int)> &value)
      {
        auto dwi = Dwi::New();
        dwi->SetRegions(itk::ImageRegion<3>(size));
        const double spacing[3] = {2.0, 1.5, 1.0};
        const double origin[3] = {-3.1, 4.2, 0.3};
        dwi->SetSpacing(spacing);
        dwi->SetOrigin(origin);
        dwi->SetVectorLength(channels);
        dwi->Allocate();
        Dwi::PixelType pixel(channels);
        for (itk::ImageRegionIteratorWithIndex<Dwi> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        {
          for (unsigned int c = 0; c < channels; ++c)
            pixel[c] = static_cast<short>(std::lround(value(it.GetIndex(), c)));
          it.Set(pixel);
        }
        return dwi;
      }

      /** A DWI of the acquisition whose channel c at a voxel is signal(index, unit direction of c, b-value of c). */
      inline Dwi::Pointer
      AcquisitionDwi(const Acquisition &acquisition,
                     const itk::Size<3> &size,
                     const std::function<double(const itk::Index<3> &, const Direction &, double)> &signal)
      {
        return MakeDwi(size,
                       acquisition.Size(),
                       [&](const itk::Index<3> &index, unsigned int c)
                       { return signal(index, acquisition.units[c], acquisition.bValues[c]); });
      }

      /** S0 times the mean over the fibers (unit axes) of exp(-b (radial + (axial - radial) (g.axis)^2)). */
      inline double FiberSignal(const Direction &unit,
                                double b,
                                const std::vector<Direction> &axes,
                                double s0 = 10000,
                                double axial = 1.7e-3,
                                double radial = 0.3e-3)
      {
        double sum = 0;
        for (const Direction &axis : axes)
        {
          const double c = dot_product(unit, axis);
          sum += std::exp(-b * (radial + (axial - radial) * c * c));
        }
        return s0 * sum / axes.size();
      }

      using vorn::testing::ScopedWarnings;

      inline bool EndsWith(const std::string &text, const std::string &suffix)
      {
        return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
      }
    } // namespace multishell
  }   // namespace testing
} // namespace vorn

#endif
