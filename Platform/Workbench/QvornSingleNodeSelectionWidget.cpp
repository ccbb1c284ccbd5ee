/*
 * Wraps a combo box whose entry 0 means no selection, and keeps a node chosen while one is
 * required and one passes the predicate. Changes of storage, predicate, mode or node end in
 * EnsureSelection, which fills an empty required selection with entry 1. Changes of the box arrive
 * in OnBoxChanged, which forwards them or replaces none by entry 1.
 */
#include "QvornSingleNodeSelectionWidget.h"

#include "QvornDataStorageComboBoxWithSelectNone.h"

#include <QHBoxLayout>

QvornSingleNodeSelectionWidget::QvornSingleNodeSelectionWidget(QWidget *parent)
  : QWidget(parent), m_Box(new QvornDataStorageComboBoxWithSelectNone(this))
{
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Box);
  connect(m_Box,
          &QvornDataStorageComboBox::OnSelectionChanged,
          this,
          &QvornSingleNodeSelectionWidget::OnBoxChanged);
}

QvornSingleNodeSelectionWidget::~QvornSingleNodeSelectionWidget() = default;

void QvornSingleNodeSelectionWidget::SetDataStorage(vorn::DataStorage *storage)
{
  m_Box->SetDataStorage(storage);
  this->EnsureSelection();
}

void QvornSingleNodeSelectionWidget::SetNodePredicate(const vorn::NodePredicateBase *predicate)
{
  m_Box->SetPredicate(predicate);
  this->EnsureSelection();
}

void QvornSingleNodeSelectionWidget::SetEmptyInfo(const QString &text)
{
  m_Box->SetZeroEntryText(text);
}

void QvornSingleNodeSelectionWidget::SetSelectionIsOptional(bool optional)
{
  m_Optional = optional;
  // A node picked only because the selection was required is dropped: an
  // optional input starts empty and is filled by the user alone.
  if (m_Optional && m_AutoNode.IsNotNull() && m_Box->GetSelectedNode() == m_AutoNode)
    m_Box->SetSelectedNode(nullptr);
  m_AutoNode = nullptr;
  this->EnsureSelection();
}

vorn::DataNode::Pointer QvornSingleNodeSelectionWidget::GetSelectedNode() const
{
  return m_Box->GetSelectedNode();
}

void QvornSingleNodeSelectionWidget::SetCurrentSelectedNode(const vorn::DataNode *node)
{
  // The caller's choice is not an automatic one, even for the same node, so a later switch to
  // optional keeps it.
  m_AutoNode = nullptr;
  m_Box->SetSelectedNode(node);
  this->EnsureSelection();
}

QvornSingleNodeSelectionWidget::NodeList QvornSingleNodeSelectionWidget::GetSelectedNodes() const
{
  NodeList nodes;
  if (const auto node = this->GetSelectedNode())
    nodes << node;
  return nodes;
}

void QvornSingleNodeSelectionWidget::OnBoxChanged(const vorn::DataNode *node)
{
  // Entry 0 is the empty text, so a count of 1 means that no node passes; the empty selection is
  // then reported.
  if (node == nullptr && !m_Optional && m_Box->count() > 1)
  {
    // A required selection moves to the first node instead of none.
    m_AutoNode = m_Box->GetNode(1);
    // m_AutoNode is set before the index moves because the box's signal leads back into this slot,
    // which must recognise the pick. That nested call emits, so this one returns without emitting.
    m_Box->setCurrentIndex(1);
    return;
  }
  if (node != m_AutoNode.GetPointer())
    m_AutoNode = nullptr; // another node now: the user's or the caller's
  emit CurrentSelectionChanged(this->GetSelectedNodes());
}

void QvornSingleNodeSelectionWidget::EnsureSelection()
{
  if (!m_Optional && m_Box->GetSelectedNode().IsNull() && m_Box->count() > 1)
  {
    m_AutoNode = m_Box->GetNode(1);
    m_Box->setCurrentIndex(1);
  }
}
