/*
 * Keeps an ordered list of descriptors and searches it from the end, so later additions take
 * precedence. The fallback descriptor is held apart from the list and is returned only when the
 * search for a node finds nothing.
 */
#include "QvornNodeDescriptorManager.h"

#include "vornImage.h"
#include "vornTNodePredicateDataType.h"

QvornNodeDescriptorManager *QvornNodeDescriptorManager::GetInstance()
{
  static auto *instance = new QvornNodeDescriptorManager();
  return instance;
}

QvornNodeDescriptorManager::QvornNodeDescriptorManager()
{
  // Its null predicate would accept any node, so inside the list it could hide descriptors added
  // before it.
  m_Unknown = new QvornNodeDescriptor("Unknown", QString(), nullptr, this);
  this->AddDescriptor(new QvornNodeDescriptor(
    "Image", QString(), vorn::TNodePredicateDataType<vorn::Image>::New().GetPointer(), this));
}

QvornNodeDescriptorManager::~QvornNodeDescriptorManager() = default;

void QvornNodeDescriptorManager::AddDescriptor(QvornNodeDescriptor *descriptor)
{
  // Adding a listed descriptor again does not move it to the end, so its precedence stays.
  if (descriptor == nullptr || m_Descriptors.contains(descriptor))
    return;
  descriptor->setParent(this);
  m_Descriptors.append(descriptor);
}

void QvornNodeDescriptorManager::RemoveDescriptor(QvornNodeDescriptor *descriptor)
{
  // Only a descriptor found in the list is deleted; others are left untouched.
  if (descriptor == nullptr || !m_Descriptors.removeAll(descriptor))
    return;
  delete descriptor;
}

QvornNodeDescriptor *QvornNodeDescriptorManager::GetDescriptor(const vorn::DataNode *node) const
{
  for (auto it = m_Descriptors.crbegin(); it != m_Descriptors.crend(); ++it)
    if ((*it)->CheckNode(node))
      return *it;
  return m_Unknown;
}

QvornNodeDescriptor *QvornNodeDescriptorManager::GetDescriptor(const QString &className) const
{
  for (auto it = m_Descriptors.crbegin(); it != m_Descriptors.crend(); ++it)
    if ((*it)->GetNameOfClass() == className)
      return *it;
  return nullptr;
}
