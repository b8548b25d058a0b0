// A tool window's test against the stand-in server: the shipped program folder (language texts,
// countries, ports), the countries loaded, the translator the window's texts come from; on request the
// stand-in fleet as the program's vessel store. Everything is put back after each test.
#pragma once

#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "dataserver/infokinds_fixture.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace tdw::test {

class ToolWindowFixture : public infotest::InfoKinds {
 protected:
  void SetUp() override {
    InfoKinds::SetUp();
    savedFolder_ = params.exeFolder;
    params.exeFolder = QStringLiteral(TDW_PROGRAM_DIR "/");
    if (!CountryTable[211]) LoadCountries();
    translator_ = std::make_unique<CTranslator>();
  }
  // The test's windows go first (in the derived fixture's TearDown): they may still use the store.
  void TearDown() override {
    if (store_) {
      vessels = savedStore_;
      store_.reset();
    }
    translator_.reset();
    params.exeFolder = savedFolder_;
    InfoKinds::TearDown();
  }

  // Every port of the database in the port list, as a chart of the whole world loads them.
  static void loadAllPorts() {
    const double half = LonToX(180, 1);
    ASSERT_TRUE(LoadPortsInBox(-half, -LatToY(85, 1), half, LatToY(85, 1)));
  }

  // The stand-in fleet as the program's vessel store, each vessel as a full snapshot record leaves it;
  // `inChart` marks them all inside the chart.
  void storeFleet(bool inChart) {
    savedStore_ = vessels;
    store_ = std::make_unique<CVessels>();
    vessels = store_.get();
    for (const auto& v : Fleet()) {
      ASSERT_TRUE(store_->AddOrUpdate(v.mmsi, infotest::StoreRecord(v), true));
      if (inChart) store_->Find(v.mmsi)->inChart = true;
    }
  }

  std::unique_ptr<CVessels> store_;  // the fleet's store while storeFleet's is in place

 private:
  QString savedFolder_;
  CVessels* savedStore_ = nullptr;
  std::unique_ptr<CTranslator> translator_;
};

}  // namespace tdw::test
