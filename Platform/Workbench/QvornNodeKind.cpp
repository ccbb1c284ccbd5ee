/*
 * Turns a node into display text in three layers: Name finds the kind, Word shortens it, and
 * NameWithKind appends it to the node's name. The descriptors registered at the time of the call
 * decide the result.
 */
#include "QvornNodeKind.h"

#include "QvornNodeDescriptorManager.h"

#include "vornBaseData.h"
#include "vornDataNode.h"

#include <QMap>

QString QvornNodeKind::Name(const vorn::DataNode *node)
{
  if (node == nullptr)
    return QString();
  QvornNodeDescriptor *descriptor = QvornNodeDescriptorManager::GetInstance()->GetDescriptor(node);
  // The data's class is used only when the fallback descriptor matched and there is data to ask; a
  // node without data that nothing else matched yields "Unknown".
  if (descriptor != QvornNodeDescriptorManager::GetInstance()->GetUnknownDataNodeDescriptor() ||
      node->GetData() == nullptr)
    return descriptor->GetNameOfClass();
  return QString(node->GetData()->GetNameOfClass());
}

QString QvornNodeKind::Word(const vorn::DataNode *node)
{
  static const QMap<QString, QString> words = {{"DiffusionImage", "DWI"},
                                               {"TensorImage", "tensor"},
                                               {"OdfImage", "ODF"},
                                               {"ShImage", "SH"},
                                               {"PeakImage", "peaks"},
                                               {"FiberBundle", "tractogram"},
                                               {"Image", "image"},
                                               {"PlanarCircle", "circle"},
                                               {"PlanarPolygon", "polygon"},
                                               {"PlanarEllipse", "ellipse"},
                                               {"PlanarFigureComposite", "ROI composite"}};
  const QString name = Name(node);
  // A kind missing from the table is returned unchanged, and so is the empty name of a null node.
  return words.value(name, name);
}

QString QvornNodeKind::NameWithKind(const vorn::DataNode *node)
{
  if (node == nullptr)
    return QString();
  const QString name = QString::fromStdString(node->GetName());
  const QString kind = Word(node);
  // A node "phantom" of kind "DiffusionImage" becomes "phantom (DWI)".
  return kind.isEmpty() ? name : name + " (" + kind + ")";
}
