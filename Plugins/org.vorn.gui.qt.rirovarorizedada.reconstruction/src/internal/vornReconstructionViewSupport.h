#ifndef vornReconstructionViewSupport_h
#define vornReconstructionViewSupport_h

#include "vornDataNode.h"
#include "vornDataStorage.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornImage.h"
#include "vornImageCast.h"

#include <QString>

#include <itkVectorImage.h>

class QWidget;
namespace itk
{
  class ProcessObject;
}

#include <string>

/** UTF-8 text of a C string; null gives an empty string. */
QString QStringFromCString(const char *text);

namespace vorn
{
  /** A new model image (TModel::New()) holding a copy of the ITK image, with
   *  the DICOM properties of `source`. */
  template <class TModel, class TItkImage>
  typename TModel::Pointer MakeModelImage(const TItkImage *itkImage, const BaseData *source)
  {
    typename TModel::Pointer model = TModel::New();
    Image::Pointer target = model.GetPointer();
    CastToVornImage(itkImage, target);
    if (source != nullptr)
      DiffusionPropertyHelper::CopyDICOMProperties(source, model);
    return model;
  }

  /** As MakeModelImage, but the model image takes the ITK image's voxels over
   *  instead of copying them: for a filter's output that nothing else
   *  changes afterwards (the filter is not run again). */
  template <class TModel, class TItkImage>
  typename TModel::Pointer TakeModelImage(TItkImage *itkImage, const BaseData *source)
  {
    typename TModel::Pointer model = TModel::New();
    GrabItkImageMemory(itkImage, model.GetPointer(), nullptr, false);
    if (source != nullptr)
      DiffusionPropertyHelper::CopyDICOMProperties(source, model);
    return model;
  }

  /** Builds the display colours of a model image (tensor, ODF or SH image)
   *  from the calling thread (the colour filters run on ITK's threads). Adding its node reads them for the 2-D mapper's
   *  defaults; a job calls this so that they are not built in the GUI thread
   *  then. The image must not be shared with other threads yet. */
  void BuildDisplayColours(Image *model);

  /** A new node holding the data, named, added below the parent. */
  DataNode::Pointer AddResultNode(DataStorage *storage, BaseData *data, const std::string &name, DataNode *parent);

  /** Runs the filter on a worker thread while the window stays responsive,
   *  `busy` disabled and `text` in the status bar; its progress is shown.
   *  The filter's exception is thrown again here. */
  void RunFilter(QWidget *busy, const QString &text, itk::ProcessObject *filter);

  /** The DWI's voxels as an ITK vector image, shared, not copied: valid
   *  while the DWI lives and is not changed. */
  itk::SmartPointer<itk::VectorImage<short, 3>> ItkDwiOf(const Image *dwi);

  /** The node's image when it holds one, else null. */
  Image *GetImage(const DataNode *node);
} // namespace vorn

namespace vorn
{
  /** Marks the voxels of the DWI's mean b0 image below `threshold` with 1
   *  (0 elsewhere) in the helper node "ThresholdOverlay" directly below the
   *  DWI node, created on first use and reused after. */
  void PreviewB0Threshold(DataStorage *storage, DataNode *dwiNode, short threshold);

  /** Removes the "ThresholdOverlay" helper nodes below every DWI of the storage. */
  void RemoveThresholdOverlays(DataStorage *storage);
} // namespace vorn

#endif
