// Drawing kit: layers, entities, vertices, selection, erase and purge, handles, line types.
#include "cad_fixture.h"

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

class CadEntities : public CadFixture {};

// Collects a layer's entities in the order its walk yields them, so a whole sequence can be
// compared in one EXPECT_EQ; an empty layer gives an empty vector.
std::vector<CadHandle> walk(CadHandle layer) {
  std::vector<CadHandle> out;
  // Each step passes back the handle just returned, so the walk depends on GetNextEntity accepting
  // it; the first zero handle ends the loop.
  for (CadHandle e = CadLayerGetFirstEntity(layer); e; e = CadLayerGetNextEntity(layer, e)) out.push_back(e);
  return out;
}

TEST_F(CadEntities, LayersAreFoundByNameAndTakeNewEntities) {
  const CadHandle a = CadAddLayer(drawing, "coast", 1, 0, 1);
  const CadHandle b = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  // The layer count of 2 checked below depends on this call returning the existing handle instead
  // of adding a layer.
  EXPECT_EQ(CadAddLayer(drawing, "coast", 1, 0, 1), a);  // no second layer of a name
  EXPECT_EQ(CadGetLayerByName(drawing, "coast"), a);
  EXPECT_EQ(CadGetLayerByName(drawing, "tdw_ships"), b);
  // Lookup is case-sensitive: "Coast" finds nothing and answers 0, the same as a name never added.
  EXPECT_EQ(CadGetLayerByName(drawing, "Coast"), 0u);
  EXPECT_EQ(CadGetLayerByName(drawing, "missing"), 0u);
  EXPECT_EQ(CadGetLayerCount(drawing), 2);
  EXPECT_EQ(CadLayerGetName(b), "tdw_ships");

  // An entity takes whichever layer is current when it is made, so switching between adds sends
  // the image place to b and the polygon to a.
  ASSERT_TRUE(CadSetCurLayer(drawing, b));
  EXPECT_EQ(CadGetCurLayer(drawing), b);
  const CadHandle place = CadAddImagePlace(drawing, 7, 10, 20);
  EXPECT_EQ(CadEntityGetLayer(place), b);
  ASSERT_TRUE(CadSetCurLayer(drawing, a));
  // addRect fills the vertex list that CadAddPolygon then builds from, so it must come first.
  addRect(0, 0, 10, 10);
  const CadHandle poly = CadAddPolygon(drawing, 41, 1);
  EXPECT_EQ(CadEntityGetLayer(poly), a);
  EXPECT_EQ(CadLayerGetEntityCount(a), 1);
  EXPECT_EQ(CadLayerGetEntityCount(b), 1);

  EXPECT_TRUE(CadLayerGetVisible(a));
  // PutVisible reports success with true; the flag it set is read back separately.
  EXPECT_TRUE(CadLayerPutVisible(a, false));
  EXPECT_FALSE(CadLayerGetVisible(a));
}

TEST_F(CadEntities, WithoutLayersEntitiesGoToLayerZero) {
  // With no layer added, this entity lands on a layer named "0", which also becomes the current
  // layer.
  const CadHandle e = CadAddCircle(drawing, 1, 2, 3);
  ASSERT_NE(e, 0u);
  EXPECT_EQ(CadLayerGetName(CadEntityGetLayer(e)), "0");
  EXPECT_EQ(CadGetCurLayer(drawing), CadGetLayerByName(drawing, "0"));
}

TEST_F(CadEntities, EntitiesKeepTheirProperties) {
  CadAddLayer(drawing, "l", 1, 0, 1);
  CadSetCurLayer(drawing, CadGetLayerByName(drawing, "l"));
  const CadHandle place = CadAddImagePlace(drawing, 400012, 5.5, -7.25);
  ASSERT_NE(place, 0u);
  EXPECT_EQ(CadEntityGetType(place), CAD_ENT_IMAGEPLACE);
  EXPECT_EQ(CadImageGetId(place), 400012);
  double x = 0, y = 0, z = 1;
  // z was preset to 1 and reads back 0, so the call writes all three outputs, and an image place
  // holds no height.
  ASSERT_TRUE(CadPointGetCoord(place, &x, &y, &z));
  EXPECT_EQ(x, 5.5);
  EXPECT_EQ(y, -7.25);
  EXPECT_EQ(z, 0);
  // PutPoint sets (100,200) and Move shifts by (1,-1), giving the 101 and 199 checked below.
  EXPECT_TRUE(CadImagePutPoint(place, 100, 200));
  EXPECT_TRUE(CadEntityMove(place, 1, -1));
  // A null z pointer is accepted; only x and y are written.
  CadPointGetCoord(place, &x, &y, nullptr);
  EXPECT_EQ(x, 101);
  EXPECT_EQ(y, 199);
  // 12345678901 is beyond the 32-bit range, so this checks that user data keeps all 64 bits.
  EXPECT_TRUE(CadEntityPutUserData(place, 12345678901LL));
  EXPECT_EQ(CadEntityGetUserData(place), 12345678901LL);
  EXPECT_TRUE(CadEntityGetVisible(place));
  EXPECT_TRUE(CadEntityPutVisible(place, false));
  EXPECT_FALSE(CadEntityGetVisible(place));

  const CadHandle circle = CadAddCircle(drawing, 3, 4, 0);
  EXPECT_TRUE(CadArcPutRadius(circle, 12.5));
  EXPECT_EQ(CadArcGetRadius(circle), 12.5);
  EXPECT_FALSE(CadArcPutRadius(circle, -1));
  EXPECT_FALSE(CadArcPutRadius(place, 3));  // not a circle

  // Both ends start at (1,2); PutPoint2 changes only the second end.
  const CadHandle line = CadAddLine(drawing, 1, 2, 1, 2);
  EXPECT_TRUE(CadLinePutPoint2(line, 9, 8));
  EXPECT_TRUE(CadEntityPutColor(line, 61));
  EXPECT_EQ(CadEntityGetColor(line), 61);
  // A line has no border colour, so the getter gives -1.
  EXPECT_EQ(CadEntityGetBordColor(line), -1);
  EXPECT_FALSE(CadLinePutPoint2(circle, 0, 0));

  addRect(0, 0, 1, 1);
  // Built from addRect's vertices: the count of 4 shows one vertex per corner, and the fill colour
  // is the 41 passed in.
  const CadHandle polygon = CadAddPolygon(drawing, 41, 1);
  EXPECT_EQ(CadEntityGetColor(polygon), 41);
  EXPECT_TRUE(CadEntityPutBordColor(polygon, 42));
  EXPECT_EQ(CadEntityGetBordColor(polygon), 42);
  EXPECT_EQ(CadPlineGetNumVers(polygon), 4);

  CadClearVertices(drawing);
  // With the vertex list cleared there is nothing to build from, so the add gives the zero handle.
  EXPECT_EQ(CadAddPolyline(drawing, 0, 0), 0u);  // nothing to make it of
}

TEST_F(CadEntities, PolylineVerticesGrowAsTheMeasuringLineUsesThem) {
  // a line starts as two vertices at the start; a click fixes the moving end and adds a new one
  CadClearVertices(drawing);
  // Both vertices start on the same point, as the measuring line does before the mouse moves.
  CadAddVertex(drawing, 10, 10);
  CadAddVertex(drawing, 10, 10);
  const CadHandle line = CadAddPolyline(drawing, 0, 0);
  ASSERT_EQ(CadPlineGetNumVers(line), 2);
  // With two vertices, index 1 is the moving end.
  ASSERT_TRUE(CadPlinePutVer(line, 1, 20, 30));  // the moving end follows the mouse
  const int n = CadPlineGetNumVers(line);
  // n is 2 here, so this fixes the click point (25,35) on the last vertex.
  ASSERT_TRUE(CadPlinePutVer(line, n - 1, 25, 35));
  // After inserting at index 1 there are three vertices; index 1 still holds the click (25,35) and
  // index 2 becomes the new moving end set just after.
  ASSERT_TRUE(CadPlineInsertVer(line, n - 1));
  ASSERT_TRUE(CadPlinePutVer(line, n, 40, 50));
  ASSERT_EQ(CadPlineGetNumVers(line), 3);
  const double expected[3][2] = {{10, 10}, {25, 35}, {40, 50}};
  for (int i = 0; i < 3; ++i) {
    double x, y;
    ASSERT_TRUE(CadPlineGetVer(line, i, &x, &y, nullptr));
    EXPECT_EQ(x, expected[i][0]) << i;
    EXPECT_EQ(y, expected[i][1]) << i;
  }
  // Deleting index 0 shifts the rest down, so the click (25,35) becomes vertex 0.
  EXPECT_TRUE(CadPlineDeleteVer(line, 0));
  EXPECT_EQ(CadPlineGetNumVers(line), 2);
  double x, y;
  CadPlineGetVer(line, 0, &x, &y, nullptr);
  EXPECT_EQ(x, 25);

  struct Bad {
    int index;
  };
  // With two vertices only indices 0 and 1 are valid; -1, 2 and 100 are refused by every accessor,
  // so InsertVer cannot add at index 2, which equals the count.
  for (Bad bad : {Bad{-1}, Bad{2}, Bad{100}}) {
    EXPECT_FALSE(CadPlineGetVer(line, bad.index, &x, &y, nullptr)) << bad.index;
    EXPECT_FALSE(CadPlinePutVer(line, bad.index, 0, 0)) << bad.index;
    EXPECT_FALSE(CadPlineInsertVer(line, bad.index)) << bad.index;
    EXPECT_FALSE(CadPlineDeleteVer(line, bad.index)) << bad.index;
  }
}

TEST_F(CadEntities, LayerWalkFollowsInsertionOrderAndSkipsErased) {
  const CadHandle layer = CadAddLayer(drawing, "tdw_aton", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  std::vector<CadHandle> made;
  for (int i = 0; i < 6; ++i) {
    // Odd rounds add image places and even rounds add lines, so the order check spans both kinds.
    if (i % 2) {
      made.push_back(CadAddImagePlace(drawing, 500000 + i, i, i));
    } else {
      made.push_back(CadAddLine(drawing, 0, 0, i, i));
    }
  }
  // A layer walks its entities in the order they were added.
  EXPECT_EQ(walk(layer), made);
  CadEntityErase(made[0]);
  CadEntityErase(made[3]);
  // Erasing the first entity and one in the middle removes both from the walk and keeps the order
  // of the rest.
  EXPECT_EQ(walk(layer), (std::vector<CadHandle>{made[1], made[2], made[4], made[5]}));
  // The successor of an erased entity is 0, not the next live one, so a walk cannot go on from an
  // entity erased during it.
  EXPECT_EQ(CadLayerGetNextEntity(layer, made[3]), 0u);  // from an erased entity: nowhere
  // A live entity asked about through a layer it is not on also answers 0.
  EXPECT_EQ(CadLayerGetNextEntity(CadAddLayer(drawing, "other", 1, 0, 1), made[1]), 0u);
}

TEST_F(CadEntities, SelectionByLayerErasesOnlyThatLayer) {
  const CadHandle ships = CadAddLayer(drawing, "tdw_ships", 1, 0, 1);
  const CadHandle ports = CadAddLayer(drawing, "tdw_ports", 1, 0, 1);
  CadSetCurLayer(drawing, ports);
  const CadHandle port = CadAddImagePlace(drawing, 400000, 1, 1);
  CadSetCurLayer(drawing, ships);
  for (int i = 0; i < 5; ++i) CadAddImagePlace(drawing, i, i, i);

  CadSelClear(drawing);
  // Mode 1 selects the current layer's entities, ships since the SetCurLayer above, and returns
  // how many were newly selected; the port on the other layer is left out.
  EXPECT_EQ(CadSelectByLayer(drawing, 1), 5);
  EXPECT_EQ(CadSelectByLayer(drawing, 1), 0);  // already selected: not twice
  EXPECT_EQ(CadSelCount(drawing), 5);
  // The refused mode also leaves the five already selected, so the erase below still removes five.
  EXPECT_EQ(CadSelectByLayer(drawing, 2), 0);  // only mode 1 is known
  // Erasing empties the selection; erased entities are still counted by GetErasedCount until a
  // purge.
  EXPECT_EQ(CadSelErase(drawing), 5);
  EXPECT_EQ(CadSelCount(drawing), 0);
  EXPECT_EQ(CadLayerGetEntityCount(ships), 0);
  EXPECT_EQ(CadLayerGetEntityCount(ports), 1);
  EXPECT_TRUE(CadEntityGetVisible(port));
  EXPECT_EQ(CadGetErasedCount(drawing), 5);

  // a cleared selection erases nothing
  CadAddImagePlace(drawing, 9, 0, 0);
  // This selects the new place, but the clear drops it unerased.
  CadSelectByLayer(drawing, 1);
  CadSelClear(drawing);
  EXPECT_EQ(CadSelErase(drawing), 0);
  EXPECT_EQ(CadLayerGetEntityCount(ships), 1);
  // Erases a layer's entities directly, without the selection, and returns how many.
  EXPECT_EQ(CadLayerEraseEntities(ships), 1);
  EXPECT_EQ(CadLayerGetEntityCount(ships), 0);
}

// Every call with a stale handle is a no-op with an empty answer.
void expectStale(CadHandle e) {
  // Outputs are preset to -1 so a refused PointGetCoord can be seen to leave them unwritten.
  double x = -1, y = -1, z = -1;
  EXPECT_EQ(CadEntityGetType(e), 0);
  EXPECT_EQ(CadEntityGetLayer(e), 0u);
  EXPECT_FALSE(CadEntityPutColor(e, 3));
  // Colour answers -1 when there is no entity, while type, layer, user data, image id and order
  // answer 0.
  EXPECT_EQ(CadEntityGetColor(e), -1);
  EXPECT_FALSE(CadEntityPutBordColor(e, 3));
  EXPECT_FALSE(CadEntityPutVisible(e, true));
  EXPECT_FALSE(CadEntityGetVisible(e));
  EXPECT_FALSE(CadEntityPutUserData(e, 5));
  EXPECT_EQ(CadEntityGetUserData(e), 0);
  EXPECT_FALSE(CadEntityMove(e, 1, 1));
  EXPECT_FALSE(CadEntityErase(e));
  EXPECT_EQ(CadImageGetId(e), 0);
  EXPECT_FALSE(CadImagePutPoint(e, 1, 1));
  EXPECT_FALSE(CadLinePutPoint2(e, 1, 1));
  EXPECT_FALSE(CadArcPutRadius(e, 1));
  EXPECT_FALSE(CadPointGetCoord(e, &x, &y, &z));
  EXPECT_EQ(x, -1);
  EXPECT_EQ(CadPlineGetNumVers(e), 0);
  EXPECT_FALSE(CadPlineGetVer(e, 0, &x, &y, &z));
  EXPECT_FALSE(CadPlinePutVer(e, 0, 1, 1));
  EXPECT_FALSE(CadPlineInsertVer(e, 0));
  EXPECT_FALSE(CadPlineDeleteVer(e, 0));
  EXPECT_FALSE(CadImagePutOrder(e, 1));
  EXPECT_EQ(CadImageGetOrder(e), 0u);
  EXPECT_FALSE(CadImagePutFlags(e, 1));
}

TEST_F(CadEntities, StaleHandlesAreHarmless) {
  const CadHandle layer = CadAddLayer(drawing, "l", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  struct Case {
    const char* how;
    // Captureless lambdas convert to this pointer; each one makes the entity unusable in its own
    // way.
    void (*kill)(CadHandle drawing, CadHandle entity);
  };
  const Case cases[] = {
      {"erased", [](CadHandle, CadHandle e) { CadEntityErase(e); }},
      {"erased and purged",
       [](CadHandle d, CadHandle e) {
         CadEntityErase(e);
         // Purge mode 3 is the mode other tests use to remove erased entities and reset the erased
         // count.
         CadPurge(d, 3);
       }},
      {"drawing emptied", [](CadHandle d, CadHandle) { CadPurge(d, 0); }},
      {"selection erased",
       [](CadHandle d, CadHandle e) {
         // Mode 1 selects from the current layer, so the entity's own layer must be current first.
         CadSetCurLayer(d, CadEntityGetLayer(e));
         CadSelClear(d);
         CadSelectByLayer(d, 1);
         CadSelErase(d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Re-adding "l" returns the existing layer, except after the "drawing emptied" case, which
    // removed every layer; setting it current each round keeps new entities off layer "0".
    CadSetCurLayer(drawing, CadAddLayer(drawing, "l", 1, 0, 1));
    CadClearVertices(drawing);
    // Two vertices so the polyline below can be made.
    CadAddVertex(drawing, 0, 0);
    CadAddVertex(drawing, 5, 5);
    // One entity of each kind, so every accessor is tried on each kind.
    const CadHandle kinds[] = {CadAddImagePlace(drawing, 1, 2, 3), CadAddPolyline(drawing, 0, 0),
                               CadAddCircle(drawing, 0, 0, 4), CadAddLine(drawing, 0, 0, 1, 1)};
    for (CadHandle e : kinds) ASSERT_NE(e, 0u);
    // The kill runs once per entity; in the "drawing emptied" case the later purges run on an
    // already empty drawing.
    for (CadHandle e : kinds) c.kill(drawing, e);
    for (CadHandle e : kinds) expectStale(e);
  }
  // handles of other kinds, made-up values and handles of a deleted drawing are stale too
  expectStale(layer);
  // A drawing handle, a layer handle, zero and a value never issued all get the same empty answers
  // as a dead entity.
  expectStale(drawing);
  expectStale(0);
  expectStale(0x4123456789ABCDEFull);
  const CadHandle other = CadCreate();
  // Made before the drawing is deleted, so its handle must go dead along with the drawing.
  const CadHandle kept = CadAddImagePlace(other, 1, 0, 0);
  ASSERT_TRUE(CadDelete(other));
  expectStale(kept);
  // A deleted drawing takes no entities, and a second delete reports false.
  EXPECT_EQ(CadAddImagePlace(other, 1, 0, 0), 0u);
  EXPECT_FALSE(CadDelete(other));
}

TEST_F(CadEntities, PurgedSlotsAreReusedUnderNewHandles) {
  CadSetCurLayer(drawing, CadAddLayer(drawing, "tdw_ships", 1, 0, 1));
  std::set<CadHandle> seen;
  // the viewer erases all vessels and places them again on every snapshot, purging now and then
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 100; ++i) {
      // Handles are never issued twice, even after a purge frees slots, so each insert into seen
      // must succeed.
      const CadHandle h = CadAddImagePlace(drawing, i, i, i);
      ASSERT_NE(h, 0u);
      EXPECT_TRUE(seen.insert(h).second) << "handle given twice in round " << round;
    }
    EXPECT_EQ(CadGetEntityCount(drawing), 100);
    CadSelClear(drawing);
    CadSelectByLayer(drawing, 1);
    EXPECT_EQ(CadSelErase(drawing), 100);
    EXPECT_EQ(CadGetEntityCount(drawing), 0);
    // Erased entities pile up between purges: round 0 gives 100, round 1 gives 200 and then purges
    // to 0, round 2 gives 100 again.
    EXPECT_EQ(CadGetErasedCount(drawing), (round % 2 + 1) * 100);  // until purged
    if (round % 2) {
      EXPECT_TRUE(CadPurge(drawing, 3));
      EXPECT_EQ(CadGetErasedCount(drawing), 0);
    }
  }
  // All 500 handles are dead, including those of round 4, which were erased but not purged.
  for (CadHandle h : seen) EXPECT_EQ(CadEntityGetType(h), 0);
}

TEST_F(CadEntities, PurgeZeroEmptiesTheDrawing) {
  const CadHandle layer = CadAddLayer(drawing, "coast", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  CadAddImagePlace(drawing, 1, 0, 0);
  // Mode 0 removes the layers as well as the entities, and the current layer becomes 0.
  ASSERT_TRUE(CadPurge(drawing, 0));
  EXPECT_EQ(CadGetLayerCount(drawing), 0);
  EXPECT_EQ(CadGetEntityCount(drawing), 0);
  EXPECT_EQ(CadGetCurLayer(drawing), 0u);
  // The old layer handle is dead, so it reads invisible and has no first entity.
  EXPECT_FALSE(CadLayerGetVisible(layer));
  EXPECT_EQ(CadLayerGetFirstEntity(layer), 0u);
  EXPECT_FALSE(CadSetCurLayer(drawing, layer));
  const CadHandle again = CadAddLayer(drawing, "coast", 1, 0, 1);
  // A layer of the same name gets a new handle, so the old one does not come back to life.
  EXPECT_NE(again, layer);
  // Mode 7 is not a purge mode and is refused.
  EXPECT_FALSE(CadPurge(drawing, 7));
}

TEST_F(CadEntities, HandlesOfOneDrawingDoNotWorkOnAnother) {
  const CadHandle other = CadCreate();
  const CadHandle foreign = CadAddLayer(other, "x", 1, 0, 1);
  // A layer that is valid in other is refused here, so a handle is tied to the drawing that made
  // it.
  EXPECT_FALSE(CadSetCurLayer(drawing, foreign));
  const CadHandle dash = CadAddLinetype(other, "TrackDash", "DASH 5,5");
  // The same holds for linetypes.
  EXPECT_FALSE(CadSetCurLinetype(drawing, dash));
  CadDelete(other);
}

TEST_F(CadEntities, LinetypeDefinitions) {
  struct Case {
    const char* definition;
    bool accepted;
  };
  const Case cases[] = {
      {"DASH 5,5", true},  {"dash 4, 2", true},  {"DASH 3", true},      {"CONTINUOUS", true},
      {"", true},          {"DASH", false},      {"DASH -1,2", false},  {"DASH 0,0", false},
      {"DOT 1,1", false},  {"DASH 5,x", false},  {"DASH 1e400", false},
  };
  // n gives each definition its own name, t0, t1 and so on, since a repeated name would return the
  // first linetype whatever its definition.
  int n = 0;
  for (const Case& c : cases) {
    const CadHandle lt = CadAddLinetype(drawing, "t" + std::to_string(n++), c.definition);
    // Lower-case keywords, spaces after commas, a single length, CONTINUOUS and the empty
    // definition are accepted; a bare keyword, negative or all-zero lengths, an unknown keyword,
    // non-numbers and 1e400, beyond the range of a double, are refused.
    EXPECT_EQ(lt != 0, c.accepted) << c.definition;
  }
  // After the adds above a current linetype exists; it is kept so it can be restored at the end.
  const CadHandle solid = CadGetCurLinetype(drawing);
  ASSERT_NE(solid, 0u);
  const CadHandle dash = CadAddLinetype(drawing, "TrackDash", "DASH 5,5");
  // The definition "DASH 1,1" is ignored because the name already exists.
  EXPECT_EQ(CadAddLinetype(drawing, "TrackDash", "DASH 1,1"), dash);  // the existing one
  EXPECT_EQ(CadGetLinetypeByName(drawing, "TrackDash"), dash);
  EXPECT_TRUE(CadSetCurLinetype(drawing, dash));
  EXPECT_EQ(CadGetCurLinetype(drawing), dash);
  EXPECT_TRUE(CadSetCurLinetype(drawing, solid));
  EXPECT_EQ(CadGetCurLinetype(drawing), solid);
  // The zero handle is refused as a current linetype.
  EXPECT_FALSE(CadSetCurLinetype(drawing, 0));
}

TEST_F(CadEntities, PaletteKeepsTheFlagByte) {
  // The palette call takes no drawing, and the full 32-bit value, top byte 0x01 included, reads
  // back unchanged.
  EXPECT_TRUE(CadSetColor(42, 0x01A0B0C0));
  EXPECT_EQ(CadGetColor(42), 0x01A0B0C0u);
  // Only indices 0 to 255 can be set; reading an index out of range gives 0.
  EXPECT_FALSE(CadSetColor(256, 1));
  EXPECT_FALSE(CadSetColor(-1, 1));
  EXPECT_EQ(CadGetColor(300), 0u);
  // Reset puts the palette back to its defaults: entry 42 reads 0 and entry 131 reads 0xFFFFFF.
  CadResetSettings();
  EXPECT_EQ(CadGetColor(42), 0u);
  EXPECT_EQ(CadGetColor(131), 0xFFFFFFu);
}

TEST_F(CadEntities, BadCoordinatesAreRefused) {
  const double nan = std::nan("");
  // NaN and infinite coordinates and a negative radius are refused when an entity is made.
  EXPECT_EQ(CadAddImagePlace(drawing, 1, nan, 0), 0u);
  EXPECT_EQ(CadAddCircle(drawing, 0, 0, -1), 0u);
  EXPECT_EQ(CadAddLine(drawing, 0, INFINITY, 1, 1), 0u);
  CadClearVertices(drawing);
  // One NaN vertex is enough to refuse the whole polyline.
  CadAddVertex(drawing, nan, 1);
  EXPECT_EQ(CadAddPolyline(drawing, 0, 0), 0u);
  const CadHandle place = CadAddImagePlace(drawing, 1, 0, 0);
  // Editing an existing place refuses the same values, in both PutPoint and Move.
  EXPECT_FALSE(CadImagePutPoint(place, nan, 1));
  EXPECT_FALSE(CadEntityMove(place, INFINITY, 0));
}

// Moving a place in place of erasing and adding it again: only the place named, as it is.
TEST(CadImagePlaceUpdate, RefusesWhatIsNotThatPlace) {
  // A plain test with its own drawing, deleted at the end.
  const CadHandle d = CadCreate();
  const CadHandle layer = CadAddLayer(d, "A", 1, 0, 1);
  const CadHandle second = CadAddLayer(d, "B", 1, 0, 1);
  CadSetCurLayer(d, layer);
  const CadHandle place = CadAddImagePlace(d, 7, 1, 2);
  CadAddVertex(d, 0, 0);
  CadAddVertex(d, 1, 1);
  const CadHandle line = CadAddPolyline(d, 0, 0);
  // Each case differs from the valid call at the end in one respect: zero handle, wrong layer,
  // wrong image id, an entity that is not an image place, or a NaN x.
  const struct {
    const char* what;
    CadHandle entity, layer;
    int image;
    double x;
  } refused[] = {
      {"no handle", 0, layer, 7, 5},          {"another layer", place, second, 7, 5},
      {"another image", place, layer, 8, 5},  {"not an image place", line, layer, 0, 5},
      {"not a number", place, layer, 7, std::nan("")},
  };
  // After every refusal the place is still at (1,2) and visible, so a refused update changes
  // nothing.
  for (const auto& c : refused) {
    EXPECT_FALSE(CadImagePlaceUpdate(c.entity, c.layer, c.image, c.x, 3, false)) << c.what;
    double x = 0, y = 0, z = 0;
    CadPointGetCoord(place, &x, &y, &z);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1.0, 2.0)) << c.what;
    EXPECT_TRUE(CadEntityGetVisible(place)) << c.what;
  }
  // With matching layer and image the update moves the place and also applies the false
  // visibility.
  EXPECT_TRUE(CadImagePlaceUpdate(place, layer, 7, 5, 6, false));
  double x = 0, y = 0, z = 0;
  CadPointGetCoord(place, &x, &y, &z);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(5.0, 6.0));
  EXPECT_FALSE(CadEntityGetVisible(place));
  CadEntityErase(place);
  // An erased place is refused even with the right layer and image.
  EXPECT_FALSE(CadImagePlaceUpdate(place, layer, 7, 5, 6, true));
  CadDelete(d);
}

// Setting everything placing sets in one call: only the place named, as it is; nothing else changes when
// it is refused, and a call that changes nothing asks for no frame.
TEST(CadImagePlaceSet, SetsPointVisibilityKeyAndFlagsOfThatPlaceOnly) {
  const CadHandle d = CadCreate();
  // A window on d, so CadWndRenderPending can show whether a call asked for a frame.
  const CadHandle window = CadWndCreate(d, nullptr, 4, 0, 0, 64, 64);
  const CadHandle layer = CadAddLayer(d, "A", 1, 0, 1);
  const CadHandle second = CadAddLayer(d, "B", 1, 0, 1);
  CadSetCurLayer(d, layer);
  const CadHandle place = CadAddImagePlace(d, 7, 1, 2);
  // Order 30 and flags 4 differ from the 40 and 1 the refused calls offer, so any partial write
  // would show in state().
  ASSERT_TRUE(CadImagePutOrder(place, 30));
  ASSERT_TRUE(CadImagePutFlags(place, 4));
  CadAddVertex(d, 0, 0);
  CadAddVertex(d, 1, 1);
  const CadHandle line = CadAddPolyline(d, 0, 0);
  // the same layer index in another drawing
  const CadHandle other = CadCreate();
  const CadHandle otherLayer = CadAddLayer(other, "A", 1, 0, 1);
  // Snapshot of everything CadImagePlaceSet can change: point, visibility, order and flags.
  const auto state = [&] {
    double x = 0, y = 0, z = 0;
    CadPointGetCoord(place, &x, &y, &z);
    return std::make_tuple(x, y, CadEntityGetVisible(place), CadImageGetOrder(place), CadImageGetFlags(place));
  };
  const auto before = std::make_tuple(1.0, 2.0, true, 30u, 4);
  ASSERT_EQ(state(), before);
  const struct {
    const char* what;
    CadHandle entity, layer;
    int image;
    double x;
    int flags;
  } refused[] = {
      {"no handle", 0, layer, 7, 5, 1},
      {"another layer", place, second, 7, 5, 1},
      {"a layer of another drawing", place, otherLayer, 7, 5, 1},
      {"a layer handle of another kind", place, d, 7, 5, 1},
      {"another image", place, layer, 8, 5, 1},
      {"not an image place", line, layer, 0, 5, 1},
      {"not a number", place, layer, 7, std::nan(""), 1},
      {"flags below 0", place, layer, 7, 5, -1},
      {"flags above 255", place, layer, 7, 5, 256},
  };
  // Each case breaks one rule: handle, layer (wrong one, another drawing's, or not a layer), image
  // id, entity kind, NaN x, or flags outside 0 to 255.
  for (const auto& c : refused) {
    EXPECT_FALSE(CadImagePlaceSet(c.entity, c.layer, c.image, c.x, 3, false, 40, c.flags)) << c.what;
    EXPECT_EQ(state(), before) << c.what;
  }
  // Rendering first clears any pending frame, so the next check sees only what the following call
  // asks for.
  CadWndRender(window);
  // These are the values the place already holds, so the call succeeds without asking for a frame.
  EXPECT_TRUE(CadImagePlaceSet(place, layer, 7, 1, 2, true, 30, 4));
  EXPECT_FALSE(CadWndRenderPending(window)) << "nothing changed";
  // Flags of 255, the top of the range, are accepted.
  EXPECT_TRUE(CadImagePlaceSet(place, layer, 7, 5, 6, false, 40, 255));
  EXPECT_EQ(state(), std::make_tuple(5.0, 6.0, false, 40u, 255));
  EXPECT_TRUE(CadWndRenderPending(window));
  CadEntityErase(place);
  // An erased place is refused.
  EXPECT_FALSE(CadImagePlaceSet(place, layer, 7, 5, 6, true, 40, 0));
  CadDelete(other);
  CadDelete(d);
}

// Putting a place: the place named gets the values; what names no place of that layer and image gets a
// new place with them, and the place it named stays as it was; refused values make nothing.
TEST(CadImagePlacePut, SetsThePlaceNamedOrMakesANewOne) {
  const CadHandle d = CadCreate();
  const CadHandle layer = CadAddLayer(d, "A", 1, 0, 1);
  const CadHandle second = CadAddLayer(d, "B", 1, 0, 1);
  CadSetCurLayer(d, second);
  // elsewhere has the same image id 7 as place, but on layer B.
  const CadHandle elsewhere = CadAddImagePlace(d, 7, 1, 2);
  CadSetCurLayer(d, layer);
  const CadHandle place = CadAddImagePlace(d, 7, 1, 2);
  // An erased place of the right layer and image, to show Put does not revive it.
  const CadHandle erased = CadAddImagePlace(d, 7, 1, 2);
  CadEntityErase(erased);
  // Includes the layer and image id, so a new place can be checked for where it went.
  const auto state = [](CadHandle h) {
    double x = 0, y = 0, z = 0;
    CadPointGetCoord(h, &x, &y, &z);
    return std::make_tuple(CadEntityGetLayer(h), CadImageGetId(h), x, y, CadEntityGetVisible(h), CadImageGetOrder(h),
                           CadImageGetFlags(h));
  };
  // A live place of that layer and image is set in place, and its own handle comes back.
  EXPECT_EQ(CadImagePlacePut(place, layer, 7, 5, 6, false, 40, 3), place);
  EXPECT_EQ(state(place), std::make_tuple(layer, 7, 5.0, 6.0, false, 40u, 3));
  const auto untouched = state(place);
  const struct {
    const char* what;
    CadHandle entity;
    int image;
  } made[] = {{"no handle", 0, 7}, {"an erased place", erased, 7}, {"a place of another layer", elsewhere, 7},
              {"a place of another image", place, 8}};
  // None of these names a live place of layer A with that image, so each call makes a new place
  // with the given values under a new handle.
  for (const auto& c : made) {
    const CadHandle put = CadImagePlacePut(c.entity, layer, c.image, 9, 10, false, 50, 1);
    ASSERT_NE(put, 0u) << c.what;
    EXPECT_NE(put, c.entity) << c.what;
    EXPECT_EQ(state(put), std::make_tuple(layer, c.image, 9.0, 10.0, false, 50u, 1)) << c.what;
  }
  // place keeps its values although the last case named it with image 8.
  EXPECT_EQ(state(place), untouched);
  // elsewhere keeps the values it was made with: visible, order 0 and flags 0.
  EXPECT_EQ(state(elsewhere), std::make_tuple(second, 7, 1.0, 2.0, true, 0u, 0));
  // Taken so the refused puts below can be shown to add no entity.
  const int count = CadLayerGetEntityCount(layer);
  EXPECT_EQ(CadImagePlacePut(place, layer, 7, std::nan(""), 6, true, 40, 3), 0u);
  EXPECT_EQ(CadImagePlacePut(0, layer, 7, 5, 6, true, 40, 256), 0u);
  // A drawing handle in place of a layer is refused just like NaN x or flags of 256.
  EXPECT_EQ(CadImagePlacePut(0, d, 7, 5, 6, true, 40, 3), 0u);
  EXPECT_EQ(state(place), untouched);
  EXPECT_EQ(CadLayerGetEntityCount(layer), count);
  CadDelete(d);
}

}  // namespace

namespace {

// An erased shape gives its slot in the shape table back at once: the shapes made in it carry only
// their own values, and the shapes that stay keep theirs.
TEST_F(CadEntities, ShapesMadeInAFreedSlotStartAfresh) {
  CadSetCurLayer(drawing, CadAddLayer(drawing, "l", 1, 0, 1));
  CadClearVertices(drawing);
  // Five vertices (i, 2i).
  for (int i = 0; i < 5; ++i) CadAddVertex(drawing, i, 2 * i);
  const CadHandle stays = CadAddPolygon(drawing, 41, 1);
  // Both polygons are built from the same five vertices, so making a polygon leaves the vertex
  // list in place.
  const CadHandle gone = CadAddPolygon(drawing, 43, 0);
  ASSERT_TRUE(CadEntityPutBordColor(gone, 42));
  ASSERT_TRUE(CadEntityPutBordColor(stays, 44));
  // Its slot is freed at once, with border colour 42 still set.
  ASSERT_TRUE(CadEntityErase(gone));

  const CadHandle line = CadAddLine(drawing, 7, 8, 9, 10);
  // The line in the freed slot has neither gone's border colour nor its five vertices.
  EXPECT_EQ(CadEntityGetBordColor(line), -1);
  EXPECT_EQ(CadPlineGetNumVers(line), 0);
  double x = 0, y = 0, z = 0;
  // For a line the point is its first end.
  ASSERT_TRUE(CadPointGetCoord(line, &x, &y, &z));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(7.0, 8.0));
  CadClearVertices(drawing);
  CadAddVertex(drawing, 1, 1);
  CadAddVertex(drawing, 3, 1);
  CadAddVertex(drawing, 3, 3);
  // Erased so the polygon below can take the freed slot.
  ASSERT_TRUE(CadEntityErase(line));
  const CadHandle polygon = CadAddPolygon(drawing, 45, 1);
  EXPECT_EQ(CadPlineGetNumVers(polygon), 3);
  // No border colour is carried over, and the fill is the 45 passed in.
  EXPECT_EQ(CadEntityGetBordColor(polygon), -1);
  EXPECT_EQ(CadEntityGetColor(polygon), 45);
  const CadHandle circle = CadAddCircle(drawing, 0, 0, 2);
  EXPECT_EQ(CadArcGetRadius(circle), 2.0);

  // The polygon that stays keeps its five vertices, border 44 and fill 41.
  EXPECT_EQ(CadPlineGetNumVers(stays), 5);
  EXPECT_EQ(CadEntityGetBordColor(stays), 44);
  EXPECT_EQ(CadEntityGetColor(stays), 41);
  // a saved and loaded drawing holds what is live, no more
  const std::string file = CadFileSaveMem(drawing, 0.001);
  ASSERT_NE(CadFileOpenMem(drawing, 0, file), 0);
  // Only the three live entities come back: stays, polygon and circle.
  EXPECT_EQ(CadGetEntityCount(drawing), 3);
  // image places have no border
  const CadHandle place = CadAddImagePlace(drawing, 1, 0, 0);
  // Image places refuse a border colour, and the getter still gives -1.
  EXPECT_FALSE(CadEntityPutBordColor(place, 42));
  EXPECT_EQ(CadEntityGetBordColor(place), -1);
}

// Room made ahead changes nothing that is seen; a stale layer or a negative count is refused.
TEST_F(CadEntities, RoomForPlacesIsMadeAhead) {
  const CadHandle layer = CadAddLayer(drawing, "ships", 1, 0, 1);
  CadSetCurLayer(drawing, layer);
  // A negative count is refused, and so is a drawing handle given as the layer.
  EXPECT_FALSE(CadReserveImagePlaces(layer, -1));
  EXPECT_FALSE(CadReserveImagePlaces(drawing, 10));
  ASSERT_TRUE(CadReserveImagePlaces(layer, 5000));
  // Reserving 5000 sets no limit: all 6000 adds succeed.
  for (int i = 0; i < 6000; ++i) ASSERT_NE(CadAddImagePlace(drawing, i, i, -i), 0u);
  EXPECT_EQ(CadLayerGetEntityCount(layer), 6000);
  double x = 0, y = 0, z = 0;
  // The first entity in the walk is still the first one added, at x 0.
  ASSERT_TRUE(CadPointGetCoord(CadLayerGetFirstEntity(layer), &x, &y, &z));
  EXPECT_EQ(x, 0.0);
}

}  // namespace
