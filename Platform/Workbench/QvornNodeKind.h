#ifndef QvornNodeKind_h
#define QvornNodeKind_h

#include <QString>

namespace vorn
{
  class DataNode;
}

/** What kind of data a node holds, as the workbench names it. Nodes of
 *  different kinds may share a name (a DWI and its tensors both "phantom"):
 *  where a field names a node a view took itself, the kind tells them apart. */
namespace QvornNodeKind
{
  /** The kind in the data manager's Kind column: the descriptor's name, or
   *  where no descriptor knows the data, its class ("PlanarCircle"). */
  QString Name(const vorn::DataNode *node);
  /** The kind in the user's words: "DWI", "tensor", "ODF", "SH", "peaks",
   *  "tractogram", "image", "circle", "polygon"; else the kind name. */
  QString Word(const vorn::DataNode *node);
  /** The node's name with its kind: "phantom (tensor)". */
  QString NameWithKind(const vorn::DataNode *node);
} // namespace QvornNodeKind

#endif
