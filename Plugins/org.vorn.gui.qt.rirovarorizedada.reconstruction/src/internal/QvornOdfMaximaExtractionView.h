#ifndef QvornOdfMaximaExtractionView_h
#define QvornOdfMaximaExtractionView_h

#include "QvornAbstractView.h"

#include <memory>
#include <string>

namespace Ui
{
  class QvornOdfMaximaExtractionViewControls;
}
namespace vorn
{
  class Image;
  class TensorImage;
} // namespace vorn

/** The view "Peak Extraction": ODF maxima of SH images and principal
 *  directions of tensor images as peak images, and 4-D images of SH
 *  coefficients imported as SH images. */
class QvornOdfMaximaExtractionView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornOdfMaximaExtractionView();
  ~QvornOdfMaximaExtractionView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

protected slots:
  void ConvertShCoeffs();
  void StartPeakExtraction();
  void OnImageSelectionChanged();

protected:
  void StartTensorPeakExtraction(vorn::TensorImage *image);
  template <int L>
  void StartMaximaExtraction(vorn::Image *image);
  template <int L>
  void ImportShCoefficients(vorn::Image *image);

private:
  std::unique_ptr<Ui::QvornOdfMaximaExtractionViewControls> m_Form;
  QWidget *m_Parent = nullptr;
};

#endif
