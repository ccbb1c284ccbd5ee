#ifndef QvornAbstractView_h
#define QvornAbstractView_h

#include "ambrelIWorkbenchPart.h"
#include "ambrelSmartPointer.h"
#include "vornDataNode.h"
#include "vornDataStorage.h"
#include "vornWorkbenchUtil.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <string>

class QWidget;
class QvornViewSite;

namespace vorn
{
  class IRenderWindowPart;
}

/** The base of every view a plug-in contributes. The workbench sets the
 *  view's site, then calls CreateQtPartControl once, and afterwards passes
 *  on the data manager's selection and the nodes added to and removed from
 *  its data storage. Everything the view asks of the workbench goes
 *  through the site. */
class QvornAbstractView : public QObject
{
  Q_OBJECT

public:
  QvornAbstractView();
  ~QvornAbstractView() override;

  /** Called by the workbench before CreateQtPartControl. */
  void SetSite(QvornViewSite *site);
  QvornViewSite *GetSite() const;

  virtual void CreateQtPartControl(QWidget *parent) = 0;
  virtual void SetFocus() = 0;

  /** The nodes selected in the data manager, in selection order. */
  virtual void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                                  const QList<vorn::DataNode::Pointer> &nodes);
  virtual void NodeAdded(const vorn::DataNode *node);
  virtual void NodeRemoved(const vorn::DataNode *node);

  /** The workbench's data storage (a fresh empty one while the view has no site). */
  vorn::DataStorage::Pointer GetDataStorage() const;
  QList<vorn::DataNode::Pointer> GetDataManagerSelection() const;
  /** True while the data storage holds the node and is not removing it:
   *  a view's inputs and actions use only such nodes. */
  bool IsInDataStorage(const vorn::DataNode *node) const;
  /** The name for a new result node: the name itself where no node of the
   *  storage has it, else the name with "_2", "_3" ... (the first free), so
   *  that repeated runs can be told apart. */
  std::string UniqueNodeName(const std::string &name) const;
  /** The render windows, or null; strategies are vorn::WorkbenchUtil::IRenderWindowPartStrategy flags. */
  vorn::IRenderWindowPart *GetRenderWindowPart(int strategies = vorn::WorkbenchUtil::NONE) const;
  /** Asks for a redraw of the render windows (0 all, 1 2-D, 2 3-D). */
  void RequestRenderWindowUpdate(unsigned int requestType = 0);

private:
  QPointer<QvornViewSite> m_Site;
  mutable vorn::DataStorage::Pointer m_FallbackStorage;
};

#endif
