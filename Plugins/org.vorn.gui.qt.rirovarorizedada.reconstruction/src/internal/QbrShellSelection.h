#ifndef QbrShellSelection_h
#define QbrShellSelection_h

#include "vornDataNode.h"
#include "vornImage.h"

#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QvornQBallReconstructionView;

/** One check box per shell of a DWI (all but the smallest b-value), shown in
 *  the view's "Multi-Shell Reconstruction" box; the checked shells and the
 *  b = 0 volumes form the b-value map the multi-shell run reconstructs from.
 *  The node and its image are held, so the selection stays valid while the
 *  node leaves the storage. Deleting the selection removes its widgets. */
class QbrShellSelection
{
public:
  using BValueMap = std::map<unsigned int, std::vector<unsigned int>>;

  QbrShellSelection(QvornQBallReconstructionView *view, vorn::DataNode *node);
  ~QbrShellSelection();
  QbrShellSelection(const QbrShellSelection &) = delete;
  QbrShellSelection &operator=(const QbrShellSelection &) = delete;

  /** The b = 0 entry and the checked shells of the image's current map;
   *  empty when the map has no b = 0 entry. */
  BValueMap GetBValueSelctionMap();

  const std::vector<QCheckBox *> &GetCheckBoxes() const { return m_CheckBoxes; }
  QLabel *GetLabel() const { return m_Label; }

private:
  QvornQBallReconstructionView *m_ParentView;
  vorn::DataNode::Pointer m_Node;
  std::string m_NodeName;
  std::vector<QCheckBox *> m_CheckBoxes;
  QLabel *m_Label = nullptr;
  vorn::Image::Pointer m_Image;
};

#endif
