#ifndef vornFiberBundleMapperHook_h
#define vornFiberBundleMapperHook_h

#include "vornMapper.h"

namespace vorn
{
  class DataNode;

  /** Where the object factory gets the 2-D and 3-D fiber bundle mappers and
   *  their default node properties. They live in the companion library
   *  libVornFiberBundleRendering (VTK rendering stays out of the programs that
   *  only read and write tractograms), which gives them through its entry point. */
  struct FiberBundleMapperHook
  {
    /** What the companion gives. */
    struct Functions
    {
      Mapper::Pointer (*createMapper)(MapperSlotId slotId) = nullptr;
      void (*setDefaultProperties)(DataNode *node) = nullptr;
    };

    /** A new mapper for slot Mapper::Standard2D or Mapper::Standard3D; loads
     *  the companion on first need (vorn::Exception when it cannot). */
    static Mapper::Pointer CreateMapper(MapperSlotId slotId);
    /** The mappers' default properties, without overwriting existing values;
     *  nothing while the companion is not loaded. */
    static void SetDefaultProperties(DataNode *node);
  };
} // namespace vorn

/** libVornFiberBundleRendering's entry point: its mapper functions. */
extern "C" const vorn::FiberBundleMapperHook::Functions *vornFiberBundleMapperFunctions();

#endif
