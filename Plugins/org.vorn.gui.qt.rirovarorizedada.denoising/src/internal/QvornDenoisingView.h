#ifndef QvornDenoisingView_h
#define QvornDenoisingView_h

#include "QvornAbstractView.h"

#include <memory>
#include <string>

namespace Ui
{
  class QvornDenoisingViewControls;
}

/** The view "Denoising": denoises a DWI volume by volume with total
 *  variation, discrete Gaussian smoothing or non-local means and adds the
 *  result below the input as a DWI with the input's diffusion properties.
 *  The input comes from the view's own box, not from the data manager's
 *  selection. */
class QvornDenoisingView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornDenoisingView();
  ~QvornDenoisingView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;
  /** Does nothing: the view takes its input from its input box alone. */
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

protected slots:
  /** Shows the parameter box of the chosen method; enables "Start" while a DWI is chosen. */
  void UpdateGui();
  /** Denoises the chosen DWI with the chosen method. */
  void StartDenoising();

private:
  std::unique_ptr<Ui::QvornDenoisingViewControls> m_Controls;
  vorn::DataNode::Pointer m_InputImageNode;
};

#endif
