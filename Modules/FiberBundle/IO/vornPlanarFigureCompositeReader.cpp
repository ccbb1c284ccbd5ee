/*
 * Restores the operation type of a planar figure composite from an XML property tree. DoRead
 * parses the file, converts one element to an integer and maps it to an enumerator; whenever it
 * returns, the list holds exactly one composite.
 */
#include "vornPlanarFigureCompositeReader.h"

#include "vornFiberBundleMimeTypes.h"
#include "vornLog.h"
#include "vornPlanarFigureComposite.h"
#include "vornTractogramLocaleGuard.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

vorn::PlanarFigureCompositeReader::PlanarFigureCompositeReader()
  : AbstractFileReader(FiberBundleMimeTypes::PLANARFIGURECOMPOSITE_MIMETYPE(), "Planar Figure Composite Reader")
{
  m_ServiceRegistration = this->RegisterService();
}

vorn::PlanarFigureCompositeReader::PlanarFigureCompositeReader(const PlanarFigureCompositeReader &other)
  : AbstractFileReader(other)
{
}

vorn::PlanarFigureCompositeReader::~PlanarFigureCompositeReader() = default;

vorn::PlanarFigureCompositeReader *vorn::PlanarFigureCompositeReader::Clone() const
{
  return new PlanarFigureCompositeReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::PlanarFigureCompositeReader::DoRead()
{
  TractogramLocaleGuard locale;
  const std::string &path = this->GetInputLocation();

  boost::property_tree::ptree tree;
  // Throws when the file cannot be opened or is not well-formed XML, so no composite is created in
  // that case.
  boost::property_tree::read_xml(path, tree);
  const int type = tree.get<int>("comptype");

  auto composite = PlanarFigureComposite::New();
  // Each known number is set through its enumerator instead of a cast, so an unknown one such as 7
  // never reaches setOperationType. The cases must match the integers that the composite writer
  // stores.
  switch (type)
  {
    case PlanarFigureComposite::AND:
      composite->setOperationType(PlanarFigureComposite::AND);
      VORN_INFO << "loading AND composition";
      break;
    case PlanarFigureComposite::OR:
      composite->setOperationType(PlanarFigureComposite::OR);
      VORN_INFO << "loading OR composition";
      break;
    case PlanarFigureComposite::NOT:
      composite->setOperationType(PlanarFigureComposite::NOT);
      VORN_INFO << "loading NOT composition";
      break;
    default:
      VORN_ERROR << path << " contains no valid composition type!";
  }
  return {composite.GetPointer()};
}
