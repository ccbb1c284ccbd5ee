/*
 * Defines the framework pointer, null until the suite's one-time setup sets it.
 */
#include "vornPreprocessingPluginTest.h"

ambrel::PluginFramework *vorn::PreprocessingPluginTest::plugins = nullptr;
