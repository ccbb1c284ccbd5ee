/*
 * Fills the box from its own constructors, where the overrides of LeadingEntries and
 * AddLeadingEntries are already in force; during the base constructor the base versions would run
 * and the empty entry would be absent.
 */
#include "QvornDataStorageComboBoxWithSelectNone.h"

const QString QvornDataStorageComboBoxWithSelectNone::ZERO_ENTRY_STRING = "--";

QvornDataStorageComboBoxWithSelectNone::QvornDataStorageComboBoxWithSelectNone(QWidget *parent,
                                                                               bool autoSelectNewNodes)
  : QvornDataStorageComboBox(parent, autoSelectNewNodes)
{
  this->Fill();
}

QvornDataStorageComboBoxWithSelectNone::QvornDataStorageComboBoxWithSelectNone(
  vorn::DataStorage *storage, const vorn::NodePredicateBase *predicate, QWidget *parent, bool autoSelectNewNodes)
  : QvornDataStorageComboBox(parent, autoSelectNewNodes)
{
  // The predicate comes first, so that nodes are listed only filtered. This call also adds the
  // empty entry for a null storage, with which SetDataStorage returns at once.
  this->SetPredicate(predicate);
  this->SetDataStorage(storage);
}

QvornDataStorageComboBoxWithSelectNone::~QvornDataStorageComboBoxWithSelectNone() = default;

void QvornDataStorageComboBoxWithSelectNone::SetZeroEntryText(const QString &text)
{
  m_ZeroEntryText = text;
  if (this->count() > 0)
    this->setItemText(0, text);
}

void QvornDataStorageComboBoxWithSelectNone::AddLeadingEntries()
{
  this->addItem(m_ZeroEntryText);
}

