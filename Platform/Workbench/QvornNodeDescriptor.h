#ifndef QvornNodeDescriptor_h
#define QvornNodeDescriptor_h

#include "vornNodePredicateBase.h"

#include <QIcon>
#include <QObject>
#include <QString>

namespace vorn
{
  class DataNode;
}

/** How the data manager shows the nodes a predicate accepts: a kind name
 *  and an icon. */
class QvornNodeDescriptor : public QObject
{
  Q_OBJECT

public:
  QvornNodeDescriptor(const QString &className,
                      const QString &pathToIcon,
                      vorn::NodePredicateBase *predicate,
                      QObject *parent = nullptr);
  ~QvornNodeDescriptor() override;

  QString GetNameOfClass() const { return m_ClassName; }
  QString GetPathToIcon() const { return m_PathToIcon; }
  QIcon GetIcon(const vorn::DataNode *node = nullptr) const;
  /** False for a null node, a node the predicate refuses, or a predicate that throws. */
  bool CheckNode(const vorn::DataNode *node) const;

private:
  QString m_ClassName;
  QString m_PathToIcon;
  vorn::NodePredicateBase::ConstPointer m_Predicate;
};

#endif
