#ifndef vornFiberBundleMapperHook_h
#define vornFiberBundleMapperHook_h

#include "vornMapper.h"

namespace vorn
{
  class DataNode;

  /** Where the object factory gets the 2-D and 3-D fiber bundle mappers and
   *  their default node properties. Until the mappers exist it creates none
   *  and sets nothing; they plug in here, so the factory keeps its class and
   *  slot tests unchanged. */
  struct FiberBundleMapperHook
  {
    /** A new mapper for slot Mapper::Standard2D or Mapper::Standard3D. */
    static Mapper::Pointer CreateMapper(MapperSlotId slotId);
    /** The mappers' default properties, without overwriting existing values. */
    static void SetDefaultProperties(DataNode *node);
  };
} // namespace vorn

#endif
