#include "QvornFiberQuantificationView.h"

#include "ui_QvornFiberQuantificationViewControls.h"

const std::string QvornFiberQuantificationView::VIEW_ID = "org.vorn.views.fiberquantification";

QvornFiberQuantificationView::QvornFiberQuantificationView() = default;

QvornFiberQuantificationView::~QvornFiberQuantificationView()
{
  delete m_Controls;
}

void QvornFiberQuantificationView::CreateQtPartControl(QWidget *parent)
{
  if (m_Controls != nullptr)
    return;
  m_Controls = new Ui::QvornFiberQuantificationViewControls;
  m_Controls->setupUi(parent);
}

void QvornFiberQuantificationView::SetFocus() {}
