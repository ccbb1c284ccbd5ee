/*
 * Pairs a kind name and icon with a predicate that decides which nodes they apply to.
 */
#include "QvornNodeDescriptor.h"

#include "vornDataNode.h"

QvornNodeDescriptor::QvornNodeDescriptor(const QString &className,
                                         const QString &pathToIcon,
                                         vorn::NodePredicateBase *predicate,
                                         QObject *parent)
  : QObject(parent), m_ClassName(className), m_PathToIcon(pathToIcon), m_Predicate(predicate)
{
}

QvornNodeDescriptor::~QvornNodeDescriptor() = default;

QIcon QvornNodeDescriptor::GetIcon(const vorn::DataNode *) const
{
  return m_PathToIcon.isEmpty() ? QIcon() : QIcon(m_PathToIcon);
}

bool QvornNodeDescriptor::CheckNode(const vorn::DataNode *node) const
{
  if (node == nullptr)
    return false;
  // Without a predicate every node except null is accepted, which suits a catch-all descriptor.
  if (m_Predicate.IsNull())
    return true;
  try
  {
    return m_Predicate->CheckNode(node);
  }
  catch (...)
  {
    // A throwing predicate counts as a refusal, so a caller trying several descriptors can go on
    // to the next.
    return false;
  }
}
