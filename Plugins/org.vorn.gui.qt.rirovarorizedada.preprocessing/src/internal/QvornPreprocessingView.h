#ifndef QvornPreprocessingView_h
#define QvornPreprocessingView_h

#include "QvornAbstractView.h"
#include "ambrelReflection.h"
#include "vornILifecycleAwarePart.h"

#include <itkImage.h>

#include <string>

namespace Ui
{
  class QvornPreprocessingViewControls;
}

/** The view "Preprocessing": edits the header and the gradients of a DWI,
 *  rounds and averages b-values, extracts, removes and merges volumes,
 *  reduces gradient directions, and crops, resamples and flips images. It
 *  works on the image picked in its own chooser; every result becomes a new
 *  node below its input (a merge at the top level). Operations on voxels
 *  run on a worker thread while the window stays responsive; a failing
 *  operation says why and adds nothing. */
class QvornPreprocessingView : public QvornAbstractView, public vorn::ILifecycleAwarePart
{
  Q_OBJECT
  Q_INTERFACES(vorn::ILifecycleAwarePart)

public:
  static const std::string VIEW_ID;

  QvornPreprocessingView();
  ~QvornPreprocessingView() override;

  /** The workbench's reflection: a view part without further superclasses. */
  virtual ambrel::Reflection::TypeInfo GetTypeInfo() const;
  virtual ambrel::Reflection::TypeInfoList GetSuperclasses() const;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  /** Only refreshes the form: the view follows its own chooser. */
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;
  virtual void CreateConnections();

  void OnPartActivated() override {}
  void OnPartDeactivated() override { this->OnImageSelectionChanged(); }
  void OnPartVisible() override { this->OnImageSelectionChanged(); }
  void OnPartHidden() override {}

protected slots:
  void AverageGradients();
  void ExtractB0();
  void MergeDwis();
  void DoApplyHeader();
  void DoReduceGradientDirections();
  void DoShowGradientDirections();
  void DoHalfSphereGradientDirections();
  void UpdateDwiBValueMapRounder(int);
  void DoLengthCorrection();
  void DoResampleImage();
  void DoCropImage();
  void DoUpdateInterpolationGui(int type);
  void DoRemoveGradient();
  void DoExtractGradient();
  void DoFlipAxis();
  void OnImageSelectionChanged();
  void DoFlipGradientDirections();
  void DoClearRotationOfGradients();
  void DoAlignImages();
  void DoSwapGradientDimensions();

protected:
  void FillGradientTexts();
  void FillBValueTable();
  void ClearBValueTable();
  /** The no-averaging branch of ExtractB0. */
  void ExtractAllBaselines();

  /** The scalar paths of crop, resample and flip, one instance per pixel type. */
  template <typename T>
  void TemplatedImageCrop(itk::Image<T, 3> *image);
  template <typename T>
  void TemplatedResampleImage(itk::Image<T, 3> *image);
  template <typename T>
  void TemplatedAxisFlip(itk::Image<T, 3> *image);

private:
  Ui::QvornPreprocessingViewControls *m_Form = nullptr;
  QWidget *m_Parent = nullptr;
};

#endif
