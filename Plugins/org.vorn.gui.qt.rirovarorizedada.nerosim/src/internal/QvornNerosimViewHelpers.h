#ifndef QvornNerosimViewHelpers_h
#define QvornNerosimViewHelpers_h

// What both halves of the Nerosim view (its form and parameter files, its
// runs) share: type names and small helpers.

#include "vornDataNode.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornNerosimParameters.h"
#include "vornRawShModel.h"

#include <QSpinBox>
#include <QTextEdit>
#include <itkImage.h>
#include <itkImageDuplicator.h>
#include <itkVectorImage.h>

#include <memory>
#include <string>
#include <vector>

namespace nerosimview
{
  using Helper = vorn::DiffusionPropertyHelper;
  using ItkUcharImgType = itk::Image<unsigned char, 3>;
  using ItkFloatImgType = itk::Image<float, 3>;
  using ItkDoubleImgType = itk::Image<double, 3>;
  using ItkDwiType = itk::VectorImage<short, 3>;
  using Model = vorn::DiffusionSignalModel<double>;
  using RawSh = vorn::RawShModel<double>;

  /** A relaxation box read as a time: the boxes hold non-negative values
   *  except the dot model's T1, whose -1 means "no T1 effect". */
  inline double Relaxation(const QSpinBox *box)
  {
    return box->value() < 0 ? 0.0 : static_cast<double>(static_cast<unsigned int>(box->value()));
  }

  template <class TImage>
  typename TImage::Pointer DeepCopy(const TImage *image)
  {
    auto duplicator = itk::ImageDuplicator<TImage>::New();
    duplicator->SetInputImage(image);
    duplicator->Update();
    return duplicator->GetOutput();
  }

  template <class TImage>
  void TakeGeometry(vorn::SignalGenerationParameters &signal, const TImage *image)
  {
    signal.m_ImageRegion = image->GetLargestPossibleRegion();
    for (unsigned int i = 0; i < 3; ++i)
    {
      signal.m_ImageSpacing[i] = static_cast<float>(image->GetSpacing()[i]);
      signal.m_ImageOrigin[i] = static_cast<float>(image->GetOrigin()[i]);
    }
    signal.m_ImageDirection = image->GetDirection();
  }

  /** A new toolkit image holding its own copy of the ITK image's voxels. */
  template <class TImage>
  vorn::Image::Pointer CopyToVornImage(const TImage *image)
  {
    vorn::Image::Pointer result;
    vorn::CastToVornImage(image, result);
    return result;
  }

  inline vorn::DataNode::Pointer NewNode(vorn::BaseData *data, const std::string &name)
  {
    auto node = vorn::DataNode::New();
    node->SetData(data);
    node->SetName(name);
    return node;
  }

  inline void AddToResult(vorn::DataNode *node, const std::string &key, vorn::BaseProperty *property)
  {
    node->AddProperty(key, property, nullptr, false);
  }

  template <class TImage>
  vorn::Image::Pointer Grab(const itk::SmartPointer<TImage> &image)
  {
    return image.IsNull() ? nullptr : vorn::GrabItkImageMemory(image.GetPointer());
  }

  inline void SetPlainText(QTextEdit *edit, const QString &text)
  {
    edit->setPlainText(text);
  }
  /** The raw-SH (prototype) models of the fibre and non-fibre compartments
   *  that hold no prototype signals yet: they must be sampled before a run. */
  inline std::vector<RawSh *> UnsampledPrototypeModels(vorn::NerosimParameters &parameters)
  {
    std::vector<std::shared_ptr<Model>> models(parameters.m_FiberModelList.begin(), parameters.m_FiberModelList.end());
    models.insert(models.end(), parameters.m_NonFiberModelList.begin(), parameters.m_NonFiberModelList.end());
    std::vector<RawSh *> unsampled;
    for (const auto &model : models)
    {
      auto *prototype = dynamic_cast<RawSh *>(model.get());
      if (prototype != nullptr && prototype->GetNumberOfPrototypes() == 0)
        unsampled.push_back(prototype);
    }
    return unsampled;
  }
} // namespace nerosimview

#endif
