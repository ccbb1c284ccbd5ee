#ifndef vornLog_h
#define vornLog_h

// The log stream. Every target built with the project's CMake helpers defines
// VORN_LOG_MODULE_NAME, so each statement carries the name of the library,
// plug-in or program it was compiled into:
//
//   VORN_INFO << "Loaded " << count << " volumes";

#include "vornPseudoLogStream.h"

#ifndef VORN_LOG_MODULE_NAME
#error "VORN_LOG_MODULE_NAME is not defined: build this target with vorn_add_module, vorn_add_app, vorn_add_plugin or vorn_add_test"
#endif

#define VORN_LOG_STREAM_(level) ::vorn::PseudoLogStream(level, __FILE__, __LINE__, __func__, VORN_LOG_MODULE_NAME)

#define VORN_INFO VORN_LOG_STREAM_(::vorn::Info)
#define VORN_WARN VORN_LOG_STREAM_(::vorn::Warn)
#define VORN_ERROR VORN_LOG_STREAM_(::vorn::Error)
#define VORN_FATAL VORN_LOG_STREAM_(::vorn::Fatal)
#define VORN_DEBUG VORN_LOG_STREAM_(::vorn::Debug)

#endif
