#ifndef vornIVIMPluginTestData_h
#define vornIVIMPluginTestData_h

// DWIs and ROIs for the IVIM plug-in's tests, built in code. Voxel centres
// lie at whole millimetres (spacing 1, origin 0 unless said otherwise); the
// directions run along x, scaled by sqrt(b / 1000) (reference b-value 1000).

#include "vornDataNode.h"
#include "vornImage.h"

#include <QString>

#include <itkIndex.h>

#include <array>
#include <functional>
#include <vector>


namespace vorn
{
  class ViewTestHarness;
}

namespace ivimtest
{
  using Size = std::array<unsigned int, 3>;
  using Direction = std::array<double, 3>;

  /** b = 0, 0, 10, 20, 40, 80, 150, 300, 500, 800, 1000. */
  const std::vector<double> &BValues();
  std::vector<Direction> DirectionsOf(const std::vector<double> &bValues);

  std::vector<double> IvimSignal(double s0, double f, double d, double dStar,
                                 const std::vector<double> &bValues = BValues());
  std::vector<double> KurtosisSignal(double s0, double d, double k, const std::vector<double> &bValues = BValues());

  /** A DWI with one volume per direction whose voxel at an index holds signal(index), rounded. */
  vorn::Image::Pointer MakeDwi(const Size &size,
                               const std::vector<Direction> &directions,
                               const std::function<std::vector<double>(const itk::Index<3> &)> &signal);

  /** The 4 x 4 x 2 DWI of the tests: x = 0, 1 hold the IVIM signal of f 0.1, D 0.001,
   *  D* 0.02; x = 2, 3 the kurtosis signal of D 0.001, K 1; S0 10000 everywhere. */
  vorn::Image::Pointer FixtureDwi();

  /** A float ROI on its own grid (spacing 1) whose voxel holds value(index). */
  vorn::Image::Pointer Roi(const Size &size,
                           const std::array<double, 3> &origin,
                           const std::function<float(const itk::Index<3> &)> &value);
  /** The ROI as a binary node, added to the harness's storage. */
  vorn::DataNode::Pointer AddRoiNode(vorn::ViewTestHarness &harness, vorn::Image *roi, const std::string &name = "roi");

} // namespace ivimtest

#endif
