// The inland AIS data of the stand-in server's inland craft (kind 2's fourth element).
#include "core/datatables.h"
#include "dataserver/infocontext.h"
#include "infokinds_fixture.h"

namespace {

using infotest::InfoKinds;
using infotest::Num;
using infotest::Str;

// Collects the member names of a cJSON object in document order, so a comparison against a list
// also checks their order; a null object gives an empty list.
std::vector<std::string> KeysOf(const cJSON* o) {
  std::vector<std::string> keys;
  for (const cJSON* i = o ? o->child : nullptr; i; i = i->next) keys.emplace_back(i->string);
  return keys;
}

cJSON* ByMmsi(std::uint32_t mmsi) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "MMSI", mmsi);
  return q;
}

TEST_F(InfoKinds, InlandCraftAlsoSendTheInlandAisData) {
  LoadEriShipTypes();
  int inland = 0, seaGoing = 0;
  for (const auto& v : Fleet()) {
    // SART entries are skipped and appear in neither count.
    if (v.sart) continue;
    const infotest::JsonPtr reply = Query(rkFullVesselInfo, ByMmsi(v.mmsi));
    ASSERT_TRUE(cJSON_IsArray(reply.get()));
    // A vessel that is not inland craft gets a three-element reply. It is counted so that the
    // check at the end can require more sea-going vessels than inland ones.
    if (!tdw::info::IsInlandCraft(v)) {
      EXPECT_EQ(cJSON_GetArraySize(reply.get()), 3) << v.mmsi;
      ++seaGoing;
      continue;
    }
    ++inland;
    if (v.role != tdw::SimVessel::Role::River) {
      EXPECT_EQ(v.imo, 0u);  // river-sea ships have one
    }
    ASSERT_EQ(cJSON_GetArraySize(reply.get()), 4) << v.mmsi;
    const cJSON* e = cJSON_GetArrayItem(reply.get(), 3);
    EXPECT_EQ(KeysOf(e), (std::vector<std::string>{"TSTAMP", "EIN", "TYPE", "HAZARD", "LENGTH", "BEAM", "LOADED",
                                                   "DRAUGHT", "QHI", "QCI", "QSI"}));
    EXPECT_EQ(Num(e, "TSTAMP"), v.reportTime);
    // The vessel number's first three digits name the flag's country.
    const std::string eni = Str(e, "EIN");
    ASSERT_EQ(eni.size(), 8u) << eni;
    EXPECT_EQ(eni.find_first_not_of("0123456789"), std::string::npos) << eni;
    // GetMIDFromENI maps the ENI's three-digit prefix to a country code, which must equal the
    // MMSI's top three digits. For example, MMSI 244123456 / 1000000 gives 244.
    EXPECT_EQ(GetMIDFromENI(std::stoi(eni.substr(0, 3))), v.mmsi / 1000000) << eni;
    EXPECT_EQ(ShipTypeNames.count(static_cast<std::uint32_t>(Num(e, "TYPE"))), 1u) << Num(e, "TYPE");
    // The length is the bow-to-stern sum times ten, capped at 8000; dimA 60 plus dimB 20 gives
    // 800. The beam below is capped at 1000 in the same way.
    EXPECT_EQ(Num(e, "LENGTH"), std::min(8000, (v.dimA + v.dimB) * 10));
    EXPECT_EQ(Num(e, "BEAM"), std::min(1000, (v.dimC + v.dimD) * 10));
    EXPECT_EQ(Num(e, "DRAUGHT"), v.draught * 10);  // centimetres
    const double hazard = Num(e, "HAZARD");
    // The hazard may be 0 to 3 or 5; 4 is refused.
    EXPECT_TRUE(hazard == 5 || (hazard >= 0 && hazard <= 3)) << hazard;
  }
  EXPECT_GT(inland, 0);
  EXPECT_GT(seaGoing, inland);
}

}  // namespace
