// The whole viewer (every form of the program) over a temporary program folder, talking to the
// stand-in server on loopback: for tests of commands that cross windows, the chart and the server.
// The forms and the server are made once per suite; each test starts with an empty store, no track,
// no history position and the clock at Now.
#pragma once

#include "core/vessels.h"
#include "dataserver/dataserver.h"
#include "support/mainwindowforms.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace tdw::test {

class ViewerFixture : public MainWindowSuite {
 public:
  static constexpr std::uint32_t Now = 1700000000;  // Tue Nov 14 2023 22:13:20 UTC

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static tdw::DataServer& server() { return *server_; }

  // A vessel of the stand-in fleet that satisfies `pred` (the first one).
  static tdw::SimVessel simVessel(const std::function<bool(const tdw::SimVessel&)>& pred);
  // A vessel under way on the open sea, reporting by radio.
  static tdw::SimVessel sailingVessel();
  // Puts a vessel of the fleet into the store as the snapshot would (position, motion, names, report
  // time), with its symbol on the ships layer; `inChart` is its inside-the-chart flag.
  static CVessel* storeSimVessel(const tdw::SimVessel& sim, bool inChart = true);

 private:
  static std::unique_ptr<tdw::DataServer> server_;
};

}  // namespace tdw::test
