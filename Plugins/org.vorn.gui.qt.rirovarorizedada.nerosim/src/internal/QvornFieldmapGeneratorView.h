#ifndef QvornFieldmapGeneratorView_h
#define QvornFieldmapGeneratorView_h

#include "QvornAbstractView.h"
#include "QvornSliceNavigationListener.h"
#include "vornILifecycleAwarePart.h"
#include "vornPoint.h"

#include <memory>
#include <string>

namespace Ui
{
  class QvornFieldmapGeneratorViewControls;
}

/** The view "Fieldmap Generator": builds field maps (frequency offsets) on the
 *  grid of a reference image from a linear gradient and Gaussian field
 *  sources. A source is a point-set node below the reference image, placed
 *  at the crosshair; its variance is the node's "pointsize", its height 100
 *  times the blue part of its "color". Sources and results live only in the
 *  data storage. */
class QvornFieldmapGeneratorView : public QvornAbstractView, public vorn::ILifecycleAwarePart
{
  Q_OBJECT
  Q_INTERFACES(vorn::ILifecycleAwarePart)

public:
  static const std::string VIEW_ID;

  QvornFieldmapGeneratorView();
  ~QvornFieldmapGeneratorView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  /** The last point set of the selection becomes the edited source. */
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

  void OnPartActivated() override;
  void OnPartDeactivated() override {}
  void OnPartVisible() override {}
  void OnPartHidden() override {}

protected slots:
  void GenerateFieldmap();
  void PlaceFieldSource();
  void OnVarianceChanged(double value);
  void OnHeightChanged(double value);
  void OnSliceChanged();

private:
  /** Hands the render window part to the slice listener; false without a reference image or a part
   *  (then both coordinate labels show "-"). */
  bool HasReferenceAndPart();
  void ConnectSliceListener();

  std::unique_ptr<Ui::QvornFieldmapGeneratorViewControls> m_Controls;
  vorn::Point<double, 3> m_WorldPoint;
  /** Whether the crosshair has been reported since the view was built: until then nothing is placed. */
  bool m_HasWorldPoint = false;
  vorn::DataNode::Pointer m_SelectedSource;
  QvornSliceNavigationListener m_SliceChangeListener;
};

#endif
