// Failures let go on purpose are counted, so that a normal run can be shown to swallow nothing.
#include "platform/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class Swallowed : public ::testing::Test {
 protected:
  void SetUp() override { tdw::resetSwallowedFailures(); }
  void TearDown() override { tdw::resetSwallowedFailures(); }
};

TEST_F(Swallowed, ACallThatReturnsCountsNothingAndRunsOnce) {
  int runs = 0;
  EXPECT_TRUE(tdw::swallowed("a place", [&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(tdw::swallowedFailures(), 0u);
  EXPECT_TRUE(tdw::lastSwallowedFailure().isEmpty());
}

TEST_F(Swallowed, WhatIsThrownStopsHereIsCountedAndNamed) {
  struct Case {
    const char* where;
    void (*f)();
    const char* last;
  };
  const Case cases[] = {
      {"saving a file", [] { throw std::runtime_error("disk full"); }, "saving a file: disk full"},
      {"a picture", [] { throw 42; }, "a picture: unknown exception"},
      {"a list", [] { std::vector<int>().at(3); }, "a list: "},
  };
  std::uint64_t expected = 0;
  for (const Case& c : cases) {
    EXPECT_FALSE(tdw::swallowed(c.where, c.f)) << c.where;
    EXPECT_EQ(tdw::swallowedFailures(), ++expected) << c.where;
    EXPECT_TRUE(tdw::lastSwallowedFailure().startsWith(QString::fromUtf8(c.last)))
        << tdw::lastSwallowedFailure().toStdString();
  }
  tdw::resetSwallowedFailures();
  EXPECT_EQ(tdw::swallowedFailures(), 0u);
  EXPECT_TRUE(tdw::lastSwallowedFailure().isEmpty());
}

TEST_F(Swallowed, FailuresOfSeveralThreadsAreAllCounted) {
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kEach; ++i) tdw::swallowed("worker", [] { throw std::runtime_error("lost"); });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(tdw::swallowedFailures(), std::uint64_t{kThreads * kEach});
}

TEST_F(Swallowed, TheCatchBlockFormCountsTheFailureBeingHandled) {
  try {
    throw std::logic_error("bad state");
  } catch (...) {
    tdw::countSwallowedFailure("a check");
  }
  EXPECT_EQ(tdw::swallowedFailures(), 1u);
  EXPECT_EQ(tdw::lastSwallowedFailure(), QStringLiteral("a check: bad state"));
}

}  // namespace
