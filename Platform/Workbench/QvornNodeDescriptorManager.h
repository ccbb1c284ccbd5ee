#ifndef QvornNodeDescriptorManager_h
#define QvornNodeDescriptorManager_h

#include "QvornNodeDescriptor.h"

#include <QList>
#include <QObject>

/** The process-wide list of node descriptors. A node is described by the
 *  most recently added descriptor that accepts it: plug-ins add theirs
 *  after the built-in ones ("Image" for any image, "Unknown" for the rest),
 *  so a diffusion-weighted image shows as such and not as a plain image. */
class QvornNodeDescriptorManager : public QObject
{
  Q_OBJECT

public:
  static QvornNodeDescriptorManager *GetInstance();

  /** Takes ownership (becomes the descriptor's Qt parent); null is ignored. */
  void AddDescriptor(QvornNodeDescriptor *descriptor);
  /** Removes and deletes the descriptor. */
  void RemoveDescriptor(QvornNodeDescriptor *descriptor);
  /** The descriptor for the node; the "Unknown" one for null or unmatched nodes. */
  QvornNodeDescriptor *GetDescriptor(const vorn::DataNode *node) const;
  /** The descriptor of that kind name added last, or null. */
  QvornNodeDescriptor *GetDescriptor(const QString &className) const;
  QvornNodeDescriptor *GetUnknownDataNodeDescriptor() const { return m_Unknown; }
  QList<QvornNodeDescriptor *> GetDescriptors() const { return m_Descriptors; }

private:
  QvornNodeDescriptorManager();
  ~QvornNodeDescriptorManager() override;

  QvornNodeDescriptor *m_Unknown = nullptr;
  QList<QvornNodeDescriptor *> m_Descriptors;
};

#endif
