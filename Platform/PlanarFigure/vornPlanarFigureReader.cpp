#include "vornPlanarFigureReader.h"

#include "vornException.h"
#include "vornPlanarCircle.h"
#include "vornPlanarFigureIOMimeTypes.h"
#include "vornPlanarPolygon.h"

#include <tinyxml2.h>
#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <locale>
#include <sstream>

namespace
{
  /** n numbers separated by blanks, read in the classic locale; false when
   *  the text holds anything else. */
  template <std::size_t n>
  bool ParseNumbers(const char *text, std::array<double, n> &values)
  {
    if (!text)
      return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    for (double &v : values)
      if (!(in >> v) || !std::isfinite(v))
        return false;
    in >> std::ws;
    return in.eof();
  }
} // namespace

vorn::PlanarFigureReader::PlanarFigureReader()
  : AbstractFileReader(PlanarFigureIOMimeTypes::PLANARFIGURE_MIMETYPE(), "Planar Figure Reader")
{
  this->RegisterService();
}

vorn::PlanarFigureReader::PlanarFigureReader(const PlanarFigureReader &other) : AbstractFileReader(other) {}

vorn::PlanarFigureReader::~PlanarFigureReader() = default;

vorn::PlanarFigureReader *vorn::PlanarFigureReader::Clone() const
{
  return new PlanarFigureReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::PlanarFigureReader::DoRead()
{
  const std::string &path = this->GetInputLocation();
  tinyxml2::XMLDocument document;
  if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
    vornThrow() << "Cannot read planar figure file " << path << ": " << document.ErrorStr();

  const tinyxml2::XMLElement *root = document.FirstChildElement("PlanarFigure");
  if (!root)
    vornThrow() << "Cannot read planar figure file " << path << ": no PlanarFigure element";
  const char *kind = root->Attribute("kind");
  PlanarFigure::Pointer figure;
  unsigned int minimumPoints = 0;
  if (kind && std::string(kind) == "circle")
  {
    figure = PlanarCircle::New().GetPointer();
    minimumPoints = 2;
  }
  else if (kind && std::string(kind) == "polygon")
    figure = PlanarPolygon::New().GetPointer();
  else
    vornThrow() << "Cannot read planar figure file " << path << ": unknown figure kind \"" << (kind ? kind : "")
                << "\"";

  const tinyxml2::XMLElement *plane = root->FirstChildElement("Plane");
  if (!plane)
    vornThrow() << "Cannot read planar figure file " << path << ": no Plane element";
  auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
  const char *const columns[] = {"axis0", "axis1", "normal", "origin"};
  std::array<std::array<double, 3>, 4> read;
  for (int j = 0; j < 4; ++j)
  {
    std::array<double, 3> &column = read[j];
    if (!ParseNumbers(plane->Attribute(columns[j]), column))
      vornThrow() << "Cannot read planar figure file " << path << ": the plane's " << columns[j]
                  << " is not three numbers";
    for (int i = 0; i < 3; ++i)
      matrix->SetElement(i, j, column[i]);
  }
  // The plane is formed from its columns: each needs a direction (a length
  // of at least eps, and one within the range of double: the lengths are
  // computed scaled, so that long columns such as 1e308 keep theirs), and
  // the three meet at right angles, since a sheared plane has no in-plane
  // coordinates that the figure's points could keep.
  std::array<double, 3> length;
  for (int j = 0; j < 3; ++j)
  {
    length[j] = std::hypot(read[j][0], read[j][1], read[j][2]);
    if (!(length[j] >= eps) || !std::isfinite(length[j]))
      vornThrow() << "Cannot read planar figure file " << path << ": its plane is no plane: the " << columns[j] << " ("
                  << read[j][0] << ", " << read[j][1] << ", " << read[j][2] << ") "
                  << (length[j] == 0 ? "has no length"
                                     : length[j] < eps ? "has a length below 1e-06" : "has a length beyond the range of numbers");
  }
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
    {
      double cosine = 0;
      for (int i = 0; i < 3; ++i)
        cosine += read[a][i] / length[a] * (read[b][i] / length[b]);
      if (std::fabs(cosine) > 1e-4)
        vornThrow() << "Cannot read planar figure file " << path << ": the plane's " << columns[a] << " and "
                    << columns[b] << " are not at right angles (their cosine is " << cosine << ")";
    }
  auto geometry = PlaneGeometry::New();
  geometry->SetIndexToWorldTransformByVtkMatrix(matrix);
  figure->SetPlaneGeometry(geometry);

  for (const tinyxml2::XMLElement *point = root->FirstChildElement("ControlPoint"); point;
       point = point->NextSiblingElement("ControlPoint"))
  {
    std::array<double, 1> u, v;
    if (!ParseNumbers(point->Attribute("u"), u) || !ParseNumbers(point->Attribute("v"), v))
      vornThrow() << "Cannot read planar figure file " << path << ": control point "
                  << figure->GetNumberOfControlPoints() << " is not two numbers u, v";
    PlanarFigure::Point2D p;
    p[0] = u[0];
    p[1] = v[0];
    figure->AddControlPoint(p);
  }
  // A circle is its centre and one point on its rim.
  if (figure->GetNumberOfControlPoints() < minimumPoints ||
      (std::string(kind) == "circle" && figure->GetNumberOfControlPoints() != minimumPoints))
    vornThrow() << "Cannot read planar figure file " << path << ": a " << kind << " needs " << minimumPoints
                << " control points, the file has " << figure->GetNumberOfControlPoints();
  // A point of the figure lies in the world: where origin and point add up
  // beyond the range of double, no computation can place it.
  for (unsigned int i = 0; i < figure->GetNumberOfControlPoints(); ++i)
  {
    const Point3D world = figure->GetWorldControlPoint(i);
    if (!std::isfinite(world[0]) || !std::isfinite(world[1]) || !std::isfinite(world[2]))
      vornThrow() << "Cannot read planar figure file " << path << ": control point " << i
                  << " lies beyond the range of numbers (its world position is (" << world[0] << ", " << world[1]
                  << ", " << world[2] << "))";
  }
  return {figure.GetPointer()};
}
