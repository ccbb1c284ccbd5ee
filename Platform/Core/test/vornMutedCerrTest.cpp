#include "vornMutedCerr.h"
#include "vornTestCaptureStreams.h"

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

// What the muted thread writes to std::cerr is dropped, nested scopes alike;
// what another thread writes meanwhile, and what is written after, passes,
// also into a buffer that someone set on std::cerr after the filter.
TEST(MutedCerr, DropsWhatTheMutedThreadWritesOnly)
{
  const vorn::testing::CaptureStreams streams;
  {
    const vorn::MutedCerr muted;
    {
      const vorn::MutedCerr nested;
      std::cerr << "muted, nested\n";
    }
    std::cerr << "muted " << 3 << std::endl;
    std::thread other([] { std::cerr << "other thread\n"; });
    other.join();
  }
  std::cerr << "after" << std::endl;
  EXPECT_EQ(streams.Err(), "other thread\nafter\n");
}
