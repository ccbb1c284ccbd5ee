/*
 * Defines the shared framework pointer, null until suite setup fills it.
 */
#include "vornReconstructionPluginTest.h"

ambrel::PluginFramework *vorn::ReconstructionPluginTest::plugins = nullptr;
