#include "QvornFiberClusteringView.h"

#include "ui_QvornFiberClusteringViewControls.h"

const std::string QvornFiberClusteringView::VIEW_ID = "org.vorn.views.fiberclustering";

QvornFiberClusteringView::QvornFiberClusteringView() = default;

QvornFiberClusteringView::~QvornFiberClusteringView()
{
  delete m_Controls;
}

void QvornFiberClusteringView::CreateQtPartControl(QWidget *parent)
{
  if (m_Controls != nullptr)
    return;
  m_Controls = new Ui::QvornFiberClusteringViewControls;
  m_Controls->setupUi(parent);
}

void QvornFiberClusteringView::SetFocus() {}
