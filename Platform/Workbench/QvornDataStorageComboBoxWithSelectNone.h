/*
 * Puts one item that stands for no node ahead of the nodes the base class lists.
 */
#ifndef QvornDataStorageComboBoxWithSelectNone_h
#define QvornDataStorageComboBoxWithSelectNone_h

#include "QvornDataStorageComboBox.h"

/** The data storage combo box with a first entry (text "--" unless set)
 *  that selects no node. */
class QvornDataStorageComboBoxWithSelectNone : public QvornDataStorageComboBox
{
  Q_OBJECT

public:
  static const QString ZERO_ENTRY_STRING;

  explicit QvornDataStorageComboBoxWithSelectNone(QWidget *parent = nullptr, bool autoSelectNewNodes = false);
  QvornDataStorageComboBoxWithSelectNone(vorn::DataStorage *storage,
                                         const vorn::NodePredicateBase *predicate,
                                         QWidget *parent = nullptr,
                                         bool autoSelectNewNodes = false);
  ~QvornDataStorageComboBoxWithSelectNone() override;

  /* Changes the text of item 0 in place; the selection stays. */
  void SetZeroEntryText(const QString &text);
  QString GetZeroEntryText() const { return m_ZeroEntryText; }

protected:
  /* Must equal the number of items AddLeadingEntries adds, since the base class subtracts it from
     an index: index 1 is the first node, at position 0. */
  int LeadingEntries() const override { return 1; }
  void AddLeadingEntries() override;

private:
  /* Initialised before the constructor bodies run, which fill the box with it. */
  QString m_ZeroEntryText = ZERO_ENTRY_STRING;
};

#endif
