#ifndef QvornTensorReconstructionView_h
#define QvornTensorReconstructionView_h

#include "QvornAbstractView.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornILifecycleAwarePart.h"

#include <memory>
#include <string>

namespace Ui
{
  class QvornTensorReconstructionViewControls;
}

/** The view "Tensors": tensor fits of a DWI (linear least squares, or with
 *  the correction of negative eigenvalues), DWIs synthesised from tensors,
 *  and tensor images sampled as ODFs. */
class QvornTensorReconstructionView : public QvornAbstractView, public vorn::ILifecycleAwarePart
{
  Q_OBJECT
  Q_INTERFACES(vorn::ILifecycleAwarePart)

public:
  static const std::string VIEW_ID;
  using GradientContainer = vorn::DiffusionPropertyHelper::GradientDirectionsContainerType;

  QvornTensorReconstructionView();
  ~QvornTensorReconstructionView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;
  virtual void CreateConnections();

  void OnPartActivated() override {}
  /** Removes the threshold overlays of every DWI. */
  void OnPartDeactivated() override;
  void OnPartVisible() override {}
  void OnPartHidden() override {}

  /** The N directions of the point shell of that size, then one zero vector. */
  template <int N>
  static GradientContainer::Pointer PointShellGradients();

protected slots:
  void UpdateGui();
  void TensorsToOdf();
  void TensorsToDWI();
  void DoTensorsToDWI();
  void Advanced1CheckboxClicked();
  void Reconstruct();
  void PreviewThreshold(int threshold);

protected:
  void TensorReconstructionWithCorr();
  void ItkTensorReconstruction();

private:
  std::unique_ptr<Ui::QvornTensorReconstructionViewControls> m_Form;
  QWidget *m_Parent = nullptr;
};

#endif
