// The toolkit's SH basis as numbers, for vorn_crosstool_sh_basis.py to hold
// against DIPY's and MRtrix3's.
//
//   VornShBasisTable basis <order> mrtrix|fsl float|double <directions> <out>
//       one line per direction: the (order+1)(order+2)/2 basis functions in
//       index order, as the basis matrices hold them (float) or as the peak
//       refinement and the simulation evaluate them (double)
//   VornShBasisTable amplitudes <SH image file> <directions> <out>
//       one line per voxel (x fastest): the series of the voxel's
//       coefficients, as the toolkit reads the file, in each direction
//
// Directions: one "x y z" a line, world LPS as inside the toolkit.

#include "vornDiffusionModellingHelperFunctions.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornShImage.h"

#include <itkImage.h>
#include <itkVector.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  // Takes the file as one run of numbers, so line breaks carry no meaning and only the total count
  // is checked. The result has three rows and one column per direction.
  vnl_matrix<double> ReadDirections(const std::string &path)
  {
    std::ifstream in(path);
    if (!in)
      throw std::runtime_error("cannot read " + path);
    std::vector<double> values;
    for (double v; in >> v;)
      values.push_back(v);
    if (values.empty() || values.size() % 3 != 0)
      throw std::runtime_error(path + ": expected lines of x y z");
    vnl_matrix<double> d(3, static_cast<unsigned int>(values.size() / 3));
    // The fifth number, values[4], lands at i = 1, r = 1: the y of the second direction.
    for (unsigned int i = 0; i < d.cols(); ++i)
      for (unsigned int r = 0; r < 3; ++r)
        d(r, i) = values[3 * i + r];
    return d;
  }

  void WriteRows(const std::string &path, const std::vector<std::vector<double>> &rows)
  {
    std::ofstream out(path);
    // 17 significant digits let a double be read back from the text unchanged, so the comparison
    // sees no rounding from printing.
    out << std::setprecision(17);
    for (const auto &row : rows)
    {
      for (std::size_t j = 0; j < row.size(); ++j)
        out << (j ? " " : "") << row[j];
      out << '\n';
    }
    // A failed open or a failed write leaves the stream in a failed state, so one check after the
    // loop reports either.
    if (!out)
      throw std::runtime_error("cannot write " + path);
  }

  // The order is a template parameter because the pixel type needs its vector length at compile
  // time; main picks the instance from the order of the loaded image. The result has one row per
  // voxel and in it one value per direction.
  template <int L>
  std::vector<std::vector<double>> Amplitudes(vorn::ShImage *image, const vnl_matrix<double> &directions)
  {
    // The number of coefficients of an even-order series: L = 4 gives 5 * 6 / 2 = 15.
    constexpr unsigned int K = (L + 1) * (L + 2) / 2;
    using ImageType = itk::Image<itk::Vector<float, K>, 3>;
    typename ImageType::Pointer coefficients;
    vorn::CastToItkImage(image, coefficients);
    // One row per direction, one column per coefficient. The convention comes from the image
    // itself, so the basis matches the coefficients it is multiplied with.
    const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(
      L, directions, image->GetShConvention() == vorn::ShConvention::MRTRIX);
    std::vector<std::vector<double>> rows;
    const std::size_t voxels = coefficients->GetLargestPossibleRegion().GetNumberOfPixels();
    // The buffer is walked linearly, which gives the x-fastest order: in a 4 x 3 x 2 image, voxel
    // (1, 2, 0) is v = 1 + 4 * 2 = 9.
    for (std::size_t v = 0; v < voxels; ++v)
    {
      const auto &c = coefficients->GetBufferPointer()[v];
      std::vector<double> row(basis.rows());
      for (unsigned int i = 0; i < basis.rows(); ++i)
      {
        float sum = 0.0f; // as the SH-to-ODF filter sums
        for (unsigned int j = 0; j < K; ++j)
          sum += basis(i, j) * c[j];
        // Widened only after the summation, so the rows still carry the single-precision rounding.
        row[i] = sum;
      }
      rows.push_back(row);
    }
    return rows;
  }
} // namespace

// Exits with 0 after writing the table, with 2 when mode and argument count fit neither form, and
// with 1 for a standard exception, which includes an order that std::stoi cannot parse.
int main(int argc, char *argv[])
{
  try
  {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "basis" && argc == 7)
    {
      const int order = std::stoi(argv[2]);
      const bool mrtrix = std::string(argv[3]) == "mrtrix";
      const bool inDouble = std::string(argv[4]) == "double";
      const vnl_matrix<double> directions = ReadDirections(argv[5]);
      std::vector<std::vector<double>> rows;
      if (inDouble)
      {
        // The length BasisValues has to fill, which must be allocated before the call: order 2
        // gives 3 * 4 / 2 = 6.
        const unsigned int k = static_cast<unsigned int>((order + 1) * (order + 2) / 2);
        for (unsigned int i = 0; i < directions.cols(); ++i)
        {
          double spherical[3];
          const double x = directions(0, i), y = directions(1, i), z = directions(2, i);
          // Index 0 holds the azimuth and index 1 the polar angle, while BasisValues takes the
          // polar angle first. Dividing z by the length means that directions need not be
          // normalised. For (0, 2, 0) both angles are pi / 2.
          spherical[0] = std::atan2(y, x);
          spherical[1] = std::acos(z / std::sqrt(x * x + y * y + z * z));
          std::vector<double> row(k);
          vorn::sh::BasisValues(order, spherical[1], spherical[0], mrtrix, row.data());
          rows.push_back(row);
        }
      }
      else
      {
        const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(order, directions, mrtrix);
        // basis[i] points to the start of row i, so the two pointers span one direction; the
        // values are computed as float and only copied into doubles.
        for (unsigned int i = 0; i < basis.rows(); ++i)
          rows.emplace_back(basis[i], basis[i] + basis.cols());
      }
      WriteRows(argv[6], rows);
      return 0;
    }
    if (mode == "amplitudes" && argc == 5)
    {
      auto image = vorn::IOUtil::Load<vorn::ShImage>(argv[2]);
      if (image.IsNull())
        throw std::runtime_error(std::string(argv[2]) + " is no SH image");
      const vnl_matrix<double> directions = ReadDirections(argv[3]);
      std::vector<std::vector<double>> rows;
      // Turns the order known at run time into a template argument. An order without a case throws
      // before anything is written.
      switch (image->ShOrder())
      {
        case 2: rows = Amplitudes<2>(image, directions); break;
        case 4: rows = Amplitudes<4>(image, directions); break;
        case 6: rows = Amplitudes<6>(image, directions); break;
        case 8: rows = Amplitudes<8>(image, directions); break;
        case 10: rows = Amplitudes<10>(image, directions); break;
        case 12: rows = Amplitudes<12>(image, directions); break;
        default: throw std::runtime_error("SH order " + std::to_string(image->ShOrder()));
      }
      WriteRows(argv[4], rows);
      return 0;
    }
    std::cerr << "usage: VornShBasisTable basis <order> mrtrix|fsl float|double <directions> <out>\n"
                 "       VornShBasisTable amplitudes <SH image> <directions> <out>\n";
    return 2;
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
