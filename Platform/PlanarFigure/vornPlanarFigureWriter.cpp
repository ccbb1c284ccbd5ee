/*
 * Turns a circle or polygon into an XML document in memory and puts that text on disk in one last
 * step. Input, kind and plane are checked before the first element is made, so a refused figure
 * never touches the target. The element and attribute names, the kind strings and the number
 * format form a contract with PlanarFigureReader, and a change here needs the same change there.
 */
#include "vornPlanarFigureWriter.h"

#include "vornException.h"
#include "vornPlanarCircle.h"
#include "vornPlanarFigureIOMimeTypes.h"
#include "vornPlanarPolygon.h"
#include "vornWriteBesideTarget.h"

#include <tinyxml2.h>

#include <fstream>
#include <locale>
#include <sstream>

namespace
{
  // The classic locale keeps the decimal point that the reader expects, whatever the user's
  // locale. Seventeen significant digits bring a double back unchanged: 0.1 is written as
  // 0.10000000000000001.
  std::string Numbers(std::initializer_list<double> values)
  {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    const char *separator = "";
    for (double v : values)
    {
      out << separator << v;
      separator = " ";
    }
    return out.str();
  }
} // namespace

vorn::PlanarFigureWriter::PlanarFigureWriter()
  : AbstractFileWriter("PlanarFigure", PlanarFigureIOMimeTypes::PLANARFIGURE_MIMETYPE(), "Planar Figure Writer")
{
  this->RegisterService();
}

vorn::PlanarFigureWriter::PlanarFigureWriter(const PlanarFigureWriter &other) : AbstractFileWriter(other) {}

vorn::PlanarFigureWriter::~PlanarFigureWriter() = default;

vorn::PlanarFigureWriter *vorn::PlanarFigureWriter::Clone() const
{
  return new PlanarFigureWriter(*this);
}

void vorn::PlanarFigureWriter::Write()
{
  const std::string &path = this->GetOutputLocation();
  if (path.empty())
    vornThrow() << "Cannot write planar figure: no output location";
  const auto *figure = dynamic_cast<const PlanarFigure *>(this->GetInput());
  // A dynamic_cast of a null pointer gives null, so a missing input and an input of another type
  // both end without a kind and are refused below, before figure is dereferenced.
  const char *kind = dynamic_cast<const PlanarCircle *>(figure)    ? "circle"
                     : dynamic_cast<const PlanarPolygon *>(figure) ? "polygon"
                                                                   : nullptr;
  if (!kind)
    vornThrow() << "Cannot write planar figure file " << path << ": the input is no circle or polygon";
  const PlaneGeometry *plane = figure->GetPlaneGeometry();
  if (!plane)
    vornThrow() << "Cannot write planar figure file " << path << ": the figure has no plane";

  tinyxml2::XMLDocument document;
  document.InsertEndChild(document.NewDeclaration());
  tinyxml2::XMLElement *root = document.NewElement("PlanarFigure");
  document.InsertEndChild(root);
  root->SetAttribute("kind", kind);
  tinyxml2::XMLElement *planeElement = root->InsertNewChildElement("Plane");
  const char *const columns[] = {"axis0", "axis1", "normal"};
  for (unsigned int j = 0; j < 3; ++j)
  {
    // The column goes out unnormalised because its length carries the spacing: 0.5 mm along x
    // gives "0.5 0 0".
    const BaseGeometry::VnlVector c = plane->GetMatrixColumn(j);
    planeElement->SetAttribute(columns[j], Numbers({c[0], c[1], c[2]}).c_str());
  }
  const Point3D origin = plane->GetOrigin();
  planeElement->SetAttribute("origin", Numbers({origin[0], origin[1], origin[2]}).c_str());
  for (unsigned int i = 0; i < figure->GetNumberOfControlPoints(); ++i)
  {
    const PlanarFigure::Point2D p = figure->GetControlPoint(i);
    tinyxml2::XMLElement *point = root->InsertNewChildElement("ControlPoint");
    point->SetAttribute("u", Numbers({p[0]}).c_str());
    point->SetAttribute("v", Numbers({p[1]}).c_str());
  }

  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  // Into a file beside the target first, so a failed write leaves nothing.
  WriteBesideTarget(path, [&](const std::string &staged) {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out << printer.CStr();
    // The stream buffers, so a full disk may show only on flushing; a file that could not be
    // opened fails here too.
    if (!out.flush())
      vornThrow() << "Cannot write planar figure file " << path;
  });
}
