#ifndef vornPolyDataVtkMapper_h
#define vornPolyDataVtkMapper_h

#include "vornLocalStorageHandler.h"
#include "vornVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyData;

namespace vorn
{
  /** Base of the mappers that show one poly data per renderer through one
   *  actor: GenerateDataForRenderer fills the renderer's m_PolyData and sets
   *  up m_Actor (colour, visibility). */
  class PolyDataVtkMapper : public VtkMapper
  {
  public:
    vornClassMacro(PolyDataVtkMapper, VtkMapper);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;

      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkPolyData> m_PolyData;
    };

    vtkProp *GetVtkProp(BaseRenderer *renderer) override;
    LocalStorage *GetLocalStorage(BaseRenderer *renderer) { return m_LSH.GetLocalStorage(renderer); }

  protected:
    PolyDataVtkMapper();
    ~PolyDataVtkMapper() override;

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
  };
} // namespace vorn

#endif
