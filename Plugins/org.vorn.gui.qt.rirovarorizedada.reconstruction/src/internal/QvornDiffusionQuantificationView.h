#ifndef QvornDiffusionQuantificationView_h
#define QvornDiffusionQuantificationView_h

#include "QvornAbstractView.h"

#include <memory>
#include <string>

namespace Ui
{
  class QvornDiffusionQuantificationViewControls;
}

/** The view "Diffusion Indices": GFA of ODF and SH images, FA, RA, AD, RD,
 *  CA and MD of tensor images, ADC and MD of DWIs, each scaled by the form's
 *  factor and added below its input. */
class QvornDiffusionQuantificationView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornDiffusionQuantificationView();
  ~QvornDiffusionQuantificationView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

protected slots:
  void GFA();
  void FA();
  void RA();
  void AD();
  void RD();
  void ClusterAnisotropy();
  void MD();
  void ADC_DWI();
  void MD_DWI();
  void OdfQuantify(int method);
  void OdfQuantification(int method);
  void TensorQuantify(int method);
  void TensorQuantification(int method);
  void UpdateGui();

protected:
  void DwiQuantification(bool fit);

private:
  void RequestUpdate();

  std::unique_ptr<Ui::QvornDiffusionQuantificationViewControls> m_Form;
  QWidget *m_Parent = nullptr;
};

#endif
