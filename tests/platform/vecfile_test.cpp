// Chart files: what is written reads back, into a document and into a drawing; damaged and
// hostile files are refused without harm.
#include "platform/cad/cad.h"
#include "platform/cad/vecfile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tdw::cad;

VecDocument sampleDocument() {
  VecWriter w(0.5);
  w.setExtents(-1000, -500, 1000, 500);
  w.addFont("Tahoma");
  const std::uint32_t dash = w.addLinetype("TrackDash", "DASH 5,5");
  w.layer("coast");
  const std::vector<VecPoint> island = {{0, 0}, {100.5, 0}, {100.5, -250}, {-3, 7.5}};
  w.polygon(island, 41, 42);
  w.layer("country_borders", false);
  w.polyline(island, 10, true, dash);
  w.line({1, 2}, {-3, -4}, 61);
  w.circle({10, 10}, 25.5, 63);
  w.imagePlace(400123, {-999.5, 499.5});
  VecEntity hidden;
  hidden.type = VecType::ImagePlace;
  hidden.visible = false;
  hidden.imageId = -5;
  hidden.userData = -1234567890123LL;
  hidden.points = {{2, 3}};
  w.add(hidden);
  w.layer("empty");
  return w.document();
}

std::string withCrc(std::string bytes) {
  // replaces the trailing check sum so that a hand-made change reaches the parser
  bytes.resize(bytes.size() - 4);
  const auto crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
  return bytes;
}

TEST(VecFile, DocumentRoundTrips) {
  const VecDocument doc = sampleDocument();
  const std::string bytes = writeVec(doc);
  std::string error;
  const auto back = readVec(bytes, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, doc);
  EXPECT_EQ(writeVec(*back), bytes);
}

TEST(VecFile, ExtentsDefaultToTheBoundsOfTheEntities) {
  VecWriter w;
  w.layer("coast");
  w.polygon(std::vector<VecPoint>{{-10, 5}, {20, 5}, {20, 40}}, 41);
  w.circle({100, 0}, 10, 1);
  const auto back = readVec(w.bytes());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->hasExtents);
  EXPECT_EQ(back->left, -10);
  EXPECT_EQ(back->bottom, -10);
  EXPECT_EQ(back->right, 110);
  EXPECT_EQ(back->top, 40);
}

TEST(VecFile, WriterRefusesWhatTheFormatCanNotHold) {
  struct Case {
    const char* what;
    VecDocument doc;
  };
  std::vector<Case> cases;
  auto with = [](auto change) {
    VecDocument d = sampleDocument();
    change(d);
    return d;
  };
  cases.push_back({"NaN vertex", with([](VecDocument& d) { d.layers[0].entities[0].points[1].x = std::nan(""); })});
  cases.push_back({"huge for the unit", with([](VecDocument& d) { d.layers[0].entities[0].points[0].y = 1e300; })});
  cases.push_back({"zero unit", with([](VecDocument& d) { d.unit = 0; })});
  cases.push_back({"missing line type", with([](VecDocument& d) { d.layers[1].entities[0].linetype = 9; })});
  cases.push_back({"line with one point", with([](VecDocument& d) { d.layers[1].entities[1].points.pop_back(); })});
  cases.push_back({"empty polygon", with([](VecDocument& d) { d.layers[0].entities[0].points.clear(); })});
  cases.push_back({"inverted extents", with([](VecDocument& d) { d.left = 5000; })});
  cases.push_back({"long name", with([](VecDocument& d) { d.layers[0].name.assign(5000, 'x'); })});
  for (const Case& c : cases) EXPECT_THROW(writeVec(c.doc), std::invalid_argument) << c.what;
  QTemporaryDir dir;
  std::string error;
  EXPECT_FALSE(writeVecFile(cases[0].doc, dir.filePath("bad.vec").toStdString(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.filePath("bad.vec").toStdString()));
}

TEST(VecFile, DamagedFilesAreRefused) {
  const std::string good = writeVec(sampleDocument());
  // every cut-short file, every single-byte change
  for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(readVec(good.substr(0, n))) << n;
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    EXPECT_FALSE(readVec(bad)) << i;
  }
  EXPECT_FALSE(readVec(good + "x"));
}

TEST(VecFile, HostileCountsAreRefusedWithoutAllocating) {
  // a header, then counts far beyond the bytes present, with a valid check sum
  VecDocument doc;
  doc.hasExtents = true;
  const std::string base = writeVec(doc);  // no fonts, line types or layers
  const std::string head = base.substr(0, 48);
  struct Case {
    const char* what;
    std::string body;
  };
  const std::string maxVar = "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01";
  const Case cases[] = {
      {"fonts", "\xff\x01"},
      {"line types", std::string("\x00", 1) + "\xff\xff\x03"},
      {"layers", std::string("\x00\x00", 2) + maxVar},
      {"entities", std::string("\x00\x00\x01\x01L\x01", 6) + "\xff\xff\xff\x07"},
      {"vertices",
       std::string("\x00\x00\x01\x01L\x01\x01\x01\x05\x00\x00\x00\x00", 13) + "\xff\xff\xff\xff\x0f"},
      {"overlong number", std::string("\x00\x00", 2) + "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"},
      {"text length", std::string("\x01", 1) + "\xff\xff\xff\xff\x0f"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(readVec(withCrc(head + c.body + "CRC!"), &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  EXPECT_TRUE(readVec(base));
}

TEST(VecFile, DrawingOpensAndSavesTheSameChart) {
  const std::string bytes = writeVec(sampleDocument());
  const CadHandle d = CadCreate();
  const CadHandle w = CadWndCreate(d, nullptr, 4, 0, 0, 200, 100);
  std::vector<std::string> asked;
  CadOnEventFontReplace(d, [&](CadHandle drawing, const std::string& font) {
    EXPECT_EQ(drawing, d);
    asked.push_back(font);
    CadSetReturnStr("simplex.vcf");
  });
  ASSERT_EQ(CadFileOpenMem(d, w, bytes.data(), bytes.size()), 1);
  EXPECT_EQ(asked, std::vector<std::string>{"Tahoma"});
  EXPECT_EQ(CadGetFontName(d, 0), "simplex.vcf");

  EXPECT_EQ(CadGetExtentLeft(d), -1000);
  EXPECT_EQ(CadGetExtentBottom(d), -500);
  EXPECT_EQ(CadGetExtentRight(d), 1000);
  EXPECT_EQ(CadGetExtentTop(d), 500);
  // the window shows the whole chart
  EXPECT_DOUBLE_EQ(CadGetViewScale(d), 10);
  ASSERT_EQ(CadGetLayerCount(d), 3);
  const CadHandle coast = CadGetLayerByName(d, "coast");
  const CadHandle borders = CadGetLayerByName(d, "country_borders");
  EXPECT_TRUE(CadLayerGetVisible(coast));
  EXPECT_FALSE(CadLayerGetVisible(borders));
  const CadHandle island = CadLayerGetFirstEntity(coast);
  EXPECT_EQ(CadEntityGetType(island), CAD_ENT_POLYGON);
  EXPECT_EQ(CadEntityGetColor(island), 41);
  EXPECT_EQ(CadEntityGetBordColor(island), 42);
  EXPECT_EQ(CadPlineGetNumVers(island), 4);
  double x, y;
  CadPlineGetVer(island, 2, &x, &y, nullptr);
  EXPECT_EQ(x, 100.5);
  EXPECT_EQ(y, -250);
  int types = 0;
  for (CadHandle e = CadLayerGetFirstEntity(borders); e; e = CadLayerGetNextEntity(borders, e))
    types = types * 10 + CadEntityGetType(e);
  EXPECT_EQ(types, 13455);
  EXPECT_NE(CadGetLinetypeByName(d, "TrackDash"), 0u);

  // written back out it is the same file (font names as replaced)
  VecDocument expected = sampleDocument();
  expected.fonts = {"simplex.vcf"};
  EXPECT_EQ(CadFileSaveMem(d, 0.5), writeVec(expected));

  // and through a file on disk
  QTemporaryDir dir;
  const std::filesystem::path path = dir.filePath("map.vec").toStdString();
  ASSERT_TRUE(CadFileSave(d, path, 0.5));
  const CadHandle d2 = CadCreate();
  ASSERT_EQ(CadFileOpen(d2, 0, path), 1);
  EXPECT_EQ(CadFileSaveMem(d2, 0.5), writeVec(expected));
  CadDelete(d2);
  CadDelete(d);
}

TEST(VecFile, FailedOpenLeavesTheDrawingAsItWas) {
  const CadHandle d = CadCreate();
  const CadHandle layer = CadAddLayer(d, "tdw_ships", 1, 0, 1);
  CadSetCurLayer(d, layer);
  const CadHandle place = CadAddImagePlace(d, 1, 2, 3);
  std::string bytes = writeVec(sampleDocument());
  bytes[60] ^= 1;
  EXPECT_EQ(CadFileOpenMem(d, 0, bytes), 0);
  EXPECT_EQ(CadFileOpenMem(d, 0, nullptr, 10), 0);
  EXPECT_EQ(CadFileOpen(d, 0, "/nonexistent/map.vec"), 0);
  EXPECT_EQ(CadImageGetId(place), 1);
  EXPECT_EQ(CadGetLayerByName(d, "tdw_ships"), layer);
  // a good file replaces everything: old handles are stale
  ASSERT_EQ(CadFileOpenMem(d, 0, writeVec(sampleDocument())), 1);
  EXPECT_EQ(CadImageGetId(place), 0);
  EXPECT_EQ(CadGetLayerByName(d, "tdw_ships"), 0u);
  EXPECT_FALSE(CadLayerGetVisible(layer));
  CadDelete(d);
}

}  // namespace
