/*
 * Hands out the companion's table of VTK functions through one holder that all callers share.
 */
#include "vornDiffusionModellingVtk.h"

#include "vornCompanionLibrary.h"

const vorn::DiffusionModellingVtk::Functions &vorn::DiffusionModellingVtk::Get()
{
  // Static, so concurrent first calls construct the holder once and it outlives the call.
  static auto functions = VORN_COMPANION_INTERFACE(vorn::DiffusionModellingVtk::Functions,
                                                   "VornDiffusionModellingVtk",
                                                   vornDiffusionModellingVtkFunctions,
                                                   "the modelling library's VTK functions");
  return functions.Get();
}
