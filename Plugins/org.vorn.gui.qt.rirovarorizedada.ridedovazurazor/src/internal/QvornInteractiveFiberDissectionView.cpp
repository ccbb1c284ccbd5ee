#include "QvornInteractiveFiberDissectionView.h"

#include "ui_QvornInteractiveFiberDissectionViewControls.h"

const std::string QvornInteractiveFiberDissectionView::VIEW_ID = "org.vorn.views.interactivefiberdissection";

QvornInteractiveFiberDissectionView::QvornInteractiveFiberDissectionView() = default;

QvornInteractiveFiberDissectionView::~QvornInteractiveFiberDissectionView()
{
  delete m_Controls;
}

void QvornInteractiveFiberDissectionView::CreateQtPartControl(QWidget *parent)
{
  if (m_Controls != nullptr)
    return;
  m_Controls = new Ui::QvornInteractiveFiberDissectionViewControls;
  m_Controls->setupUi(parent);
}

void QvornInteractiveFiberDissectionView::SetFocus() {}
