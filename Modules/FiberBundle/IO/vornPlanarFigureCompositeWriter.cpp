/*
 * Stores the operation type of a planar figure composite as a one-element XML property tree. Write
 * checks the input, fills the tree, writes it to the output object's write path and then commits.
 */
#include "vornPlanarFigureCompositeWriter.h"

#include "vornException.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornPlanarFigureComposite.h"
#include "vornTractogramLocaleGuard.h"
#include "vornTractogramOutputFile.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

vorn::PlanarFigureCompositeWriter::PlanarFigureCompositeWriter()
  : AbstractFileWriter("PlanarFigureComposite",
                       FiberBundleMimeTypes::PLANARFIGURECOMPOSITE_MIMETYPE(),
                       "Planar Figure Composite Writer")
{
  m_ServiceRegistration = this->RegisterService();
}

vorn::PlanarFigureCompositeWriter::PlanarFigureCompositeWriter(const PlanarFigureCompositeWriter &other)
  : AbstractFileWriter(other)
{
}

vorn::PlanarFigureCompositeWriter::~PlanarFigureCompositeWriter() = default;

vorn::PlanarFigureCompositeWriter *vorn::PlanarFigureCompositeWriter::Clone() const
{
  return new PlanarFigureCompositeWriter(*this);
}

void vorn::PlanarFigureCompositeWriter::Write()
{
  TractogramOutputFile output(*this, ".pfc");
  const auto *composite = dynamic_cast<const PlanarFigureComposite *>(this->GetInput());
  // Checked before anything is written; a null input fails the cast as well.
  if (!composite)
    vornThrow() << "Cannot write composite file '" << output.GetPath() << "': the input is not a planar figure composite.";

  TractogramLocaleGuard locale;
  boost::property_tree::ptree tree;
  // The enumerator is stored as its integer, so an OR composite gives the text 1. Renumbering the
  // enumerators would change the meaning of existing files.
  tree.put("comptype", static_cast<int>(composite->getOperationType()));
  boost::property_tree::write_xml(
    output.GetWritePath(), tree, std::locale(), boost::property_tree::xml_writer_make_settings<std::string>(' ', 2, "utf-8"));
  // Reached only if write_xml did not throw; otherwise the output object is destroyed without a
  // commit.
  output.Commit();
}
