#include "core/globals.h"

#include "tdw_build_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(GlobalRecords, FreshRecordsHoldEmptyTextsZeroNumbersAndFalseFlags) {
  const TPARAMS p;
  EXPECT_TRUE(p.exeFolder.isEmpty());
  EXPECT_TRUE(p.userKey.isEmpty());
  EXPECT_EQ(p.feedKeyByte, 0);
  EXPECT_FALSE(p.worldChartLoaded);
  EXPECT_TRUE(p.chartType.isEmpty());
  EXPECT_EQ(p.lastUpdate, 0u);
  EXPECT_EQ(p.staticUpdate, 0u);
  EXPECT_EQ(p.feedRate, 0);
  EXPECT_EQ(p.lastLoginTime, 0);
  EXPECT_FALSE(p.changeLogChanged);
  EXPECT_TRUE(p.userName.isEmpty());
  EXPECT_TRUE(p.serverHost.isEmpty());
  EXPECT_TRUE(p.SnapshotScript.isEmpty());
  EXPECT_EQ(p.refreshInterval, 0);
  EXPECT_EQ(p.retryWait, 0);

  const TSETTINGS s;
  EXPECT_EQ(s.speedVector, 0);
  EXPECT_FALSE(s.antialiasing);
  EXPECT_EQ(s.satDelayIndex, 0);
  EXPECT_EQ(s.satDelay, 0);
  EXPECT_TRUE(s.skinName.isEmpty());
  EXPECT_TRUE(s.language.isEmpty());

  const TPROXY x = tdw::SharedRecord<TPROXY>().get();
  EXPECT_FALSE(x.useProxy);
  EXPECT_TRUE(x.proxyHost.isEmpty());
  EXPECT_EQ(x.proxyPort, 0);
  EXPECT_TRUE(x.proxyPassword.isEmpty());
  EXPECT_FALSE(x.proxyBasicAuth);
}

TEST(GlobalRecords, RecordsCopyByValue) {
  TSETTINGS a;
  a.satDelay = 12;
  a.skinName = "Modern - Blue";
  TSETTINGS b = a;
  a.satDelay = 3;
  EXPECT_EQ(b.satDelay, 12);
  EXPECT_EQ(b.skinName, "Modern - Blue");

  TPARAMS p;
  p.serverHost = QStringLiteral("one");
  tdw::SharedText copy = p.serverHost;
  p.serverHost = QStringLiteral("two");
  EXPECT_EQ(copy.get(), "one");
  EXPECT_EQ(p.serverHost.exchange("three"), "two");
  EXPECT_EQ(p.serverHost.get(), "three");
}

TEST(GlobalRecords, SatDelayChoicesGiveTheirHours) {
  const struct {
    int index;
    std::optional<int> hours;
  } cases[] = {{0, 3}, {1, 6}, {2, 12}, {3, 24}, {4, std::nullopt}, {5, std::nullopt}, {-1, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(SatDelayHours(c.index), c.hours) << c.index;
}

TEST(GlobalRecords, DefaultsComeFromTheBuildSettings) {
  EXPECT_EQ(tdw::DefaultUserName(), QString::fromUtf8(tdw::build::DefaultUser));
  EXPECT_EQ(tdw::DefaultPrimaryServer(), QString::fromUtf8(tdw::build::PrimaryServer));
  EXPECT_EQ(tdw::DefaultBackupServer(), QString::fromUtf8(tdw::build::BackupServer));
  EXPECT_FALSE(tdw::DefaultUserName().isEmpty());
}

// A worker copies texts while the UI thread replaces them: every copy must be one of the texts
// that was written, never a torn or freed one. Run under the sanitizers this also catches a
// missing lock.
TEST(GlobalRecords, TextsAndProxyHandOverWholeBetweenThreads) {
  TPARAMS p;
  tdw::SharedRecord<TPROXY> px;
  const QString hostA = QStringLiteral("primary.example:8617");
  const QString hostB = QStringLiteral("a-much-longer-backup-host-name.example:8617");
  p.serverHost = hostA;
  p.userName = hostA;
  px.set(TPROXY{true, QStringLiteral("proxy-a"), 1, QStringLiteral("user-a"), QStringLiteral("pw-a"), true});

  constexpr int kRounds = 20000;
  std::atomic<bool> readerBad{false};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    int seen = 0;
    while (!done.load() || seen < 100) {
      const QString h = p.serverHost.get();
      const QString u = p.userName;
      const TPROXY r = px.get();
      if ((h != hostA && h != hostB) || (u != hostA && u != hostB)) readerBad = true;
      const bool recordA = r.proxyHost == "proxy-a" && r.proxyPort == 1 && r.proxyUserName == "user-a" &&
                           r.proxyPassword == "pw-a" && r.useProxy && r.proxyBasicAuth;
      const bool recordB = r.proxyHost == "proxy-b" && r.proxyPort == 2 && r.proxyUserName == "user-b" &&
                           r.proxyPassword == "pw-b" && !r.useProxy && !r.proxyBasicAuth;
      if (!recordA && !recordB) readerBad = true;
      ++seen;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    const bool odd = (i & 1) != 0;
    p.serverHost = odd ? hostB : hostA;
    p.userName.set(odd ? hostA : hostB);
    if (odd) {
      px.set(TPROXY{false, QStringLiteral("proxy-b"), 2, QStringLiteral("user-b"), QStringLiteral("pw-b"), false});
    } else {
      px.update([](TPROXY& r) {
        r = TPROXY{true, QStringLiteral("proxy-a"), 1, QStringLiteral("user-a"), QStringLiteral("pw-a"), true};
      });
    }
  }
  done = true;
  reader.join();
  EXPECT_FALSE(readerBad.load());
}

TEST(GlobalRecords, CountersCountDownAcrossThreads) {
  tdw::SharedValue<std::int32_t> seconds{40000};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) seconds.fetch_sub(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seconds.load(), 0);
}

}  // namespace
