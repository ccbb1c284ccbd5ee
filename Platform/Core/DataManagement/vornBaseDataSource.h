#ifndef vornBaseDataSource_h
#define vornBaseDataSource_h

#include "vornCommon.h"

#include <itkProcessObject.h>

namespace vorn
{
  /** Base of the process objects whose outputs are toolkit data objects. */
  class BaseDataSource : public itk::ProcessObject
  {
  public:
    vornClassMacroItkParent(BaseDataSource, itk::ProcessObject);

    /** True while the source runs its own update, so that code it calls can
     *  tell a request from inside the update from one coming from outside. */
    bool Updating() const { return m_Updating; }

  protected:
    BaseDataSource();
    ~BaseDataSource() override;
  };
} // namespace vorn

#endif
