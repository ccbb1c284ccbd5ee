#ifndef QvornDicomTractogramTagEditorView_h
#define QvornDicomTractogramTagEditorView_h

#include "QvornAbstractView.h"
#include "vornImage.h"

#include <memory>
#include <string>

class QTableWidgetItem;

namespace Ui
{
  class QvornDicomTractogramTagEditorViewControls;
}

/** The view "DICOM Tractogram Tag Editor": shows the DICOM tags a tractogram
 *  carries as string properties, lets the user edit their values and copies
 *  the six identity tags from the image selected in the data manager. A value
 *  that does not fit its tag's DICOM value representation is kept (the tags
 *  are free text) and shown in a warning colour with the rule as tool tip. */
class QvornDicomTractogramTagEditorView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornDicomTractogramTagEditorView();
  ~QvornDicomTractogramTagEditorView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  /** The last image of the selection becomes the copy source. */
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

protected slots:
  void OnTractSelectionChanged();
  void CopyProperties();
  void OnItemChanged(QTableWidgetItem *item);

protected:
  /** Rebuilds every cell from the chosen tractogram's properties. */
  void UpdateTagTable();

private:
  std::unique_ptr<Ui::QvornDicomTractogramTagEditorViewControls> m_Controls;
  vorn::Image::Pointer m_SelectedImage;
};

#endif
