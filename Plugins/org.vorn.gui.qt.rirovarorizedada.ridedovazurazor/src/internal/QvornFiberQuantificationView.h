#ifndef QvornFiberQuantificationView_h
#define QvornFiberQuantificationView_h

#include "QvornAbstractView.h"
#include "vornILifecycleAwarePart.h"

#include "vornDataNode.h"
#include "vornImage.h"

#include <vector>

namespace Ui
{
  class QvornFiberQuantificationViewControls;
}

/** Derives images and point sets from the tractogram chosen in the form
 *  (tract density, envelope, colour, endings, distance map, skeleton,
 *  visitation count, endings and fiber points) and its principal fiber
 *  directions per voxel; a reference image, when chosen, gives the grid.
 *  Results become new nodes; the directions sit below the tractogram. */
class QvornFiberQuantificationView : public QvornAbstractView, public vorn::ILifecycleAwarePart
{
  Q_OBJECT
  Q_INTERFACES(vorn::ILifecycleAwarePart)

public:
  static const std::string VIEW_ID;

  QvornFiberQuantificationView();
  ~QvornFiberQuantificationView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

  void OnPartActivated() override {}
  void OnPartDeactivated() override {}
  void OnPartVisible() override {}
  void OnPartHidden() override {}

  Ui::QvornFiberQuantificationViewControls *GetControls() const { return m_Controls; }
  const std::vector<vorn::DataNode::Pointer> &GetSelectedBundleNodes() const { return m_SelectedBundleNodes; }
  vorn::Image::Pointer GetSelectedImage() const { return m_SelectedImage; }

protected slots:
  void ProcessSelectedBundles();
  void CalculateFiberDirections();
  void UpdateGui();

private:
  Ui::QvornFiberQuantificationViewControls *m_Controls = nullptr;
  std::vector<vorn::DataNode::Pointer> m_SelectedBundleNodes;
  vorn::Image::Pointer m_SelectedImage;
};

#endif
