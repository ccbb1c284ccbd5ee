#ifndef vornTestRequireRendering_h
#define vornTestRequireRendering_h

// Pixel tests on machines without OpenGL: they skip, unless the run demands
// rendering (VORN_REQUIRE_RENDERING set, as scripts/test.sh and CI do), where
// a missing display is a failure.
//
//   VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorn
{
  namespace test
  {
    inline bool RenderingRequired()
    {
      const char *required = std::getenv("VORN_REQUIRE_RENDERING");
      return required != nullptr && *required != 0;
    }
  } // namespace test
} // namespace vorn

#define VORN_REQUIRE_RENDERING_OR_SKIP(available, detail)                                                              \
  do                                                                                                                   \
  {                                                                                                                    \
    if (!(available))                                                                                                  \
    {                                                                                                                  \
      if (::vorn::test::RenderingRequired())                                                                           \
        FAIL() << "Rendering is required (VORN_REQUIRE_RENDERING) but not available: " << (detail);                   \
      GTEST_SKIP() << "Rendering not available: " << (detail);                                                         \
    }                                                                                                                  \
  } while (false)

#endif
