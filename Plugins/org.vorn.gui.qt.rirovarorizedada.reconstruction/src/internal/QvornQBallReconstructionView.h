#ifndef QvornQBallReconstructionView_h
#define QvornQBallReconstructionView_h

#include "QvornAbstractView.h"
#include "vornILifecycleAwarePart.h"

#include <map>
#include <memory>
#include <string>

namespace Ui
{
  class QvornQBallReconstructionViewControls;
}
class QbrShellSelection;

/** The view "Q-Balls": ODFs of a DWI by the numerical, four single-shell SH
 *  or the multi-shell SH reconstruction, and SH images sampled as ODFs. */
class QvornQBallReconstructionView : public QvornAbstractView, public vorn::ILifecycleAwarePart
{
  Q_OBJECT
  Q_INTERFACES(vorn::ILifecycleAwarePart)

public:
  static const std::string VIEW_ID;

  QvornQBallReconstructionView();
  ~QvornQBallReconstructionView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;
  void NodeRemoved(const vorn::DataNode *node) override;
  virtual void CreateConnections();

  void OnPartActivated() override {}
  void OnPartDeactivated() override {}
  void OnPartVisible() override {}
  void OnPartHidden() override {}

  Ui::QvornQBallReconstructionViewControls *GetForm() const { return m_Form.get(); }
  /** The widget the controls live in: disabled while a run is busy. */
  QWidget *GetParentWidget() const { return m_Parent; }
  /** The shell selection kept for the node, or null. */
  QbrShellSelection *GetShellSelection(const vorn::DataNode *node) const;

protected slots:
  void UpdateGui();
  void ReconstructStandard();
  void ConvertShImage();
  void MethodChoosen(int method);
  void Reconstruct(int method, int normalization);
  void NumericalQBallReconstruction(vorn::DataNode::Pointer node, int normalization);
  void AnalyticalQBallReconstruction(vorn::DataNode::Pointer node, int normalization);
  void MultiQBallReconstruction(vorn::DataNode::Pointer node);
  void PreviewThreshold(short threshold);

private:
  std::unique_ptr<Ui::QvornQBallReconstructionViewControls> m_Form;
  QWidget *m_Parent = nullptr;
  // Held by counted reference: a node leaving the storage cannot be mistaken
  // for a later node at the same address.
  std::map<vorn::DataNode::Pointer, std::unique_ptr<QbrShellSelection>> m_ShellSelections;
};

#endif
