// The vessel photographs of the stand-in server, fetched as the details panel and the ship particulars
// window fetch them.
#include <QImage>

#include "infokinds_fixture.h"
#include "platform/jpeg.h"

namespace {

using namespace infotest;

cJSON* PhotoQuery(std::int64_t imo, std::int64_t mmsi, int thumb) {
  cJSON* q = cJSON_CreateObject();
  cJSON_AddNumberToObject(q, "IMO", static_cast<double>(imo));
  cJSON_AddNumberToObject(q, "MMSI", static_cast<double>(mmsi));
  cJSON_AddNumberToObject(q, "THUMB", thumb);
  return q;
}

class VesselPhoto : public InfoKinds {
 protected:
  // The thumbnail as the live-position thread asks for it: by IMO when it is valid, else by MMSI.
  std::optional<std::string> Thumbnail(const tdw::SimVessel& v) {
    const bool byImo = v.imo >= 1000000 && v.imo <= 9999999;
    return Raw(rkVesselPhoto, PhotoQuery(byImo ? v.imo : -1, byImo ? -1 : v.mmsi, 1), true);
  }
};

TEST_F(VesselPhoto, ThumbnailsAndPhotosAreJpegPicturesOfTheirSizeOrTooShortToBeOne) {
  int photos = 0, none = 0;
  for (const auto& v : Fleet()) {
    if (photos >= 8 && none >= 3) break;
    const auto thumb = Thumbnail(v);
    ASSERT_TRUE(thumb.has_value()) << v.mmsi;
    if (thumb->size() > 1000) {
      ++photos;
      const QImage image = tdw::decodeJpeg(*thumb);
      ASSERT_FALSE(image.isNull()) << v.mmsi;
      EXPECT_EQ(image.size(), QSize(200, 130));
      const auto full = Raw(rkVesselPhoto, PhotoQuery(v.imo, v.mmsi, 0));
      ASSERT_TRUE(full.has_value());
      EXPECT_EQ(tdw::decodeJpeg(*full).size(), QSize(640, 416)) << v.mmsi;
    } else {
      ++none;
      EXPECT_LE(thumb->size(), 100u);
      EXPECT_TRUE(tdw::decodeJpeg(*thumb).isNull());
      // The full-size photo of a vessel without one is no picture either.
      const auto full = Raw(rkVesselPhoto, PhotoQuery(v.imo, v.mmsi, 0));
      ASSERT_TRUE(full.has_value());
      EXPECT_LE(full->size(), 100u);
    }
  }
  EXPECT_GE(photos, 8);
  EXPECT_GE(none, 3);
}

TEST_F(VesselPhoto, PicturesDependOnTheVesselAndTheSeedOnly) {
  std::vector<tdw::SimVessel> shown;
  for (const auto& v : Fleet()) {
    const auto t = Thumbnail(v);
    if (t && t->size() > 1000) shown.push_back(v);
    if (shown.size() == 2) break;
  }
  ASSERT_EQ(shown.size(), 2u);
  const auto first = Thumbnail(shown[0]);
  EXPECT_EQ(Thumbnail(shown[0]), first);
  EXPECT_NE(Thumbnail(shown[1]), first);
  // By IMO or by MMSI: the same vessel, the same picture.
  if (shown[0].imo) {
    EXPECT_EQ(Raw(rkVesselPhoto, PhotoQuery(-1, shown[0].mmsi, 1), true), first);
  }

  // Another server of the same seed an hour later paints the same picture.
  serverTime += 3600;
  Start(Options());
  EXPECT_EQ(Thumbnail(shown[0]), first);
}

TEST_F(VesselPhoto, QueriesThatNameNoVesselGetNoPicture) {
  const auto sart = Pick([](const tdw::SimVessel& v) { return v.sart; });
  const auto plain = Pick([](const tdw::SimVessel& v) { return !v.sart; });
  const struct {
    const char* what;
    cJSON* query;
  } cases[] = {
      {"unknown MMSI", PhotoQuery(-1, 111111111, 1)},
      {"unknown IMO", PhotoQuery(1234567, -1, 1)},
      {"IMO of six digits, no MMSI", PhotoQuery(123456, 0, 0)},
      {"SART", PhotoQuery(-1, sart.mmsi, 1)},
      {"no numbers", Json(R"({"THUMB":1})")},
      {"numbers as text", Json(R"({"IMO":"9000001","MMSI":"244000000","THUMB":1})")},
      {"THUMB not a flag", Json(R"({"IMO":-1,"MMSI":1,"THUMB":"yes"})")},
      {"query an array", Json("[1,2,3]")},
      {"no query", nullptr},
  };
  for (const auto& c : cases) {
    const auto reply = Raw(rkVesselPhoto, c.query, true);
    ASSERT_TRUE(reply.has_value()) << c.what;
    EXPECT_LE(reply->size(), 100u) << c.what;
    EXPECT_TRUE(tdw::decodeJpeg(*reply).isNull()) << c.what;
  }
  // Without a good account the server refuses the picture outright.
  params.userKey = QStringLiteral("wrong");
  EXPECT_FALSE(Raw(rkVesselPhoto, PhotoQuery(-1, plain.mmsi, 1), true).has_value());
}

}  // namespace
