#include "platform/background_task.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

namespace dunmarsh {
namespace {

// The work is done once, wherever it runs, and wait() returns only after it.
TEST(BackgroundTaskTest, WaitReturnsOnceTheWorkIsDone) {
  std::vector<int> made;
  BackgroundTask task([&] {
    for (int i = 0; i < 100000; ++i) made.push_back(i);
  });
  task.wait();
  ASSERT_EQ(made.size(), 100000u);
  EXPECT_EQ(made.back(), 99999);
  task.wait();
  EXPECT_EQ(made.size(), 100000u);
}

// Running out of memory in the work ends the run as it would have on the
// caller's thread.
TEST(BackgroundTaskTest, WaitThrowsWhatTheWorkThrew) {
  BackgroundTask task([] { throw std::bad_alloc(); });
  EXPECT_THROW(task.wait(), std::bad_alloc);
}

// A caller that returns early (a failed write) must not free what the
// work still reads.
TEST(BackgroundTaskTest, DestroyedUnwaitedItWaitsForTheWork) {
  std::vector<int> made;
  {
    BackgroundTask task([&] {
      for (int i = 0; i < 1000000; ++i) made.push_back(i);
    });
  }
  EXPECT_EQ(made.size(), 1000000u);
}

#ifndef _WIN32
// An interrupt is never delivered to the work's thread, whose handler
// would run beside the caller's.
TEST(BackgroundTaskTest, TheWorkTakesNoSignal) {
  sigset_t during;
  sigemptyset(&during);
  BackgroundTask task([&] { pthread_sigmask(SIG_BLOCK, nullptr, &during); });
  task.wait();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_TRUE(sigismember(&during, signal));
  sigset_t here;
  pthread_sigmask(SIG_BLOCK, nullptr, &here);
  EXPECT_FALSE(sigismember(&here, SIGINT));
}
#endif

}  // namespace
}  // namespace dunmarsh
