/*
 * Chooses mappers and default properties for the model images by the class name of a node's data,
 * and hooks that choice into the core object factory. CreateMapper and SetDefaultProperties both
 * go through ClassOf, so a new image class must be added there to be drawn and given defaults. The
 * registration object in the last namespace adds the factory when the library's static objects are
 * built and removes it when they are destroyed.
 */
#include "vornDiffusionCoreObjectFactory.h"

#include "vornCompositeMapper.h"
#include "vornCoreObjectFactory.h"
#include "vornDataNode.h"
#include "vornLevelWindowProperty.h"
#include "vornPeakImageMapper2D.h"
#include "vornPeakImageMapper3D.h"
#include "vornVolumeMapperVtkSmart3D.h"

#include <cstring>

namespace
{
  enum class ModelClass
  {
    None,
    GlyphImage, // ODF, tensor and SH images
    Peaks
  };

  ModelClass ClassOf(const vorn::DataNode *node)
  {
    if (node == nullptr || node->GetData() == nullptr)
      return ModelClass::None;
    const char *name = node->GetData()->GetNameOfClass();
    // The comparison is exact, so a derived image that reports its own name ends up as None.
    for (const char *glyphs : {"OdfImage", "TensorImage", "ShImage"})
      if (std::strcmp(name, glyphs) == 0)
        return ModelClass::GlyphImage;
    if (std::strcmp(name, "PeakImage") == 0)
      return ModelClass::Peaks;
    return ModelClass::None;
  }
} // namespace

vorn::DiffusionCoreObjectFactory::DiffusionCoreObjectFactory()
{
  this->CreateFileExtensionsMap();
}

vorn::DiffusionCoreObjectFactory::~DiffusionCoreObjectFactory() = default;

vorn::Mapper::Pointer vorn::DiffusionCoreObjectFactory::CreateMapper(DataNode *node, MapperSlotId slotId)
{
  Mapper::Pointer result;
  const ModelClass kind = ClassOf(node);
  if (kind == ModelClass::None || (slotId != Mapper::Standard2D && slotId != Mapper::Standard3D))
    return result;
  if (kind == ModelClass::GlyphImage)
  {
    if (slotId == Mapper::Standard2D)
    {
      CompositeMapper::Pointer composite = CompositeMapper::New();
      composite->SetDataNode(node);
      // Asking for the 2-D mapper has a side effect on the node: the composite's own image mapper
      // is put into slot 3.
      node->SetMapper(ImageMapperSlot, composite->GetImageMapper());
      result = composite.GetPointer();
    }
    else
    {
      // The temporary smart pointer lives until the end of the statement, so result holds its
      // reference before the temporary drops its own.
      result = VolumeMapperVtkSmart3D::New().GetPointer();
      result->SetDataNode(node);
    }
  }
  else
  {
    if (slotId == Mapper::Standard2D)
      result = PeakImageMapper2D::New().GetPointer();
    else
      result = PeakImageMapper3D::New().GetPointer();
    result->SetDataNode(node);
  }
  return result;
}

void vorn::DiffusionCoreObjectFactory::SetDefaultProperties(DataNode *node)
{
  switch (ClassOf(node))
  {
    case ModelClass::GlyphImage:
    {
      // The ODF mapper comes first because it overwrites; the later calls pass false for
      // overwriting and so leave its values, such as its layer of 100, in place.
      OdfVtkMapper2D<float, 252>::SetDefaultProperties(node);
      ImageVtkMapper2D::SetDefaultProperties(node, nullptr, false);
      LevelWindow opacity(127.5, 255);
      opacity.SetRangeMinMax(0, 255);
      opacity.SetWindowBounds(0, 0, true);
      node->AddProperty("opaclevelwindow", LevelWindowProperty::New(opacity), nullptr, false);
      VolumeMapperVtkSmart3D::SetDefaultProperties(node, nullptr, false);
      break;
    }
    case ModelClass::Peaks:
      PeakImageMapper3D::SetDefaultProperties(node, nullptr, false);
      PeakImageMapper2D::SetDefaultProperties(node, nullptr, false);
      break;
    case ModelClass::None:
      break;
  }
}

vorn::RegisterDiffusionCoreObjectFactory::RegisterDiffusionCoreObjectFactory()
  : m_Factory(DiffusionCoreObjectFactory::New())
{
  CoreObjectFactory::GetInstance()->RegisterExtraFactory(m_Factory);
}

vorn::RegisterDiffusionCoreObjectFactory::~RegisterDiffusionCoreObjectFactory()
{
  // Takes the same pointer that was registered, which is why m_Factory is kept.
  CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(m_Factory);
}

namespace
{
  const vorn::RegisterDiffusionCoreObjectFactory registerDiffusionCoreObjectFactory;
}
