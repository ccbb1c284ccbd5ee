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
  // A plane's axes and normal meet at right angles: a sheared plane has no
  // in-plane coordinates that the figure's points could keep.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
    {
      long double dot = 0, aa = 0, bb = 0;
      for (int i = 0; i < 3; ++i)
      {
        dot += static_cast<long double>(read[a][i]) * read[b][i];
        aa += static_cast<long double>(read[a][i]) * read[a][i];
        bb += static_cast<long double>(read[b][i]) * read[b][i];
      }
      if (aa > 0 && bb > 0 && std::fabs(static_cast<double>(dot / std::sqrt(aa * bb))) > 1e-4)
        vornThrow() << "Cannot read planar figure file " << path << ": the plane's " << columns[a] << " and "
                    << columns[b] << " are not at right angles (their cosine is "
                    << static_cast<double>(dot / std::sqrt(aa * bb)) << ")";
    }
  auto geometry = PlaneGeometry::New();
  geometry->SetIndexToWorldTransformByVtkMatrix(matrix);
  const Vector3D spacing = geometry->GetSpacing();
  if (!(spacing[0] >= eps && spacing[1] >= eps))
    vornThrow() << "Cannot read planar figure file " << path << ": the plane's axes are degenerate";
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
  return {figure.GetPointer()};
}
