#include "dataserver/landmask.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace tdw {
namespace {

struct Pt {
  double lon, lat;
};

struct JsonDeleter {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};

}  // namespace

bool LandMask::loadTopoJson(std::string_view text) {
  std::unique_ptr<cJSON, JsonDeleter> root(cJSON_ParseWithLength(text.data(), text.size()));
  if (!root) return false;
  const cJSON* arcsJson = cJSON_GetObjectItemCaseSensitive(root.get(), "arcs");
  const cJSON* objects = cJSON_GetObjectItemCaseSensitive(root.get(), "objects");
  if (!cJSON_IsArray(arcsJson) || !cJSON_IsObject(objects) || !objects->child) return false;
  double sx = 1, sy = 1, tx = 0, ty = 0;
  bool quantized = false;
  if (const cJSON* tr = cJSON_GetObjectItemCaseSensitive(root.get(), "transform")) {
    const cJSON* scale = cJSON_GetObjectItemCaseSensitive(tr, "scale");
    const cJSON* translate = cJSON_GetObjectItemCaseSensitive(tr, "translate");
    if (cJSON_GetArraySize(scale) == 2 && cJSON_GetArraySize(translate) == 2) {
      sx = cJSON_GetArrayItem(scale, 0)->valuedouble;
      sy = cJSON_GetArrayItem(scale, 1)->valuedouble;
      tx = cJSON_GetArrayItem(translate, 0)->valuedouble;
      ty = cJSON_GetArrayItem(translate, 1)->valuedouble;
      quantized = true;
    }
  }
  // Decode the arcs (delta-encoded when quantized).
  std::vector<std::vector<Pt>> arcs;
  for (const cJSON* arc = arcsJson->child; arc; arc = arc->next) {
    std::vector<Pt> pts;
    double x = 0, y = 0;
    for (const cJSON* p = arc->child; p; p = p->next) {
      if (cJSON_GetArraySize(p) < 2) continue;
      const double a = cJSON_GetArrayItem(p, 0)->valuedouble, b = cJSON_GetArrayItem(p, 1)->valuedouble;
      if (quantized) {
        x += a;
        y += b;
        pts.push_back({x * sx + tx, y * sy + ty});
      } else {
        pts.push_back({a, b});
      }
    }
    arcs.push_back(std::move(pts));
  }
  // Rings: lists of arc indices (~i = arc i reversed).
  std::vector<std::vector<Pt>> rings;
  auto addRing = [&](const cJSON* ring) {
    std::vector<Pt> pts;
    for (const cJSON* a = ring->child; a; a = a->next) {
      const int idx = a->valueint;
      const bool reversed = idx < 0;
      const std::size_t i = static_cast<std::size_t>(reversed ? ~idx : idx);
      if (i >= arcs.size()) continue;
      const auto& arc = arcs[i];
      if (reversed)
        pts.insert(pts.end(), arc.rbegin(), arc.rend());
      else
        pts.insert(pts.end(), arc.begin(), arc.end());
    }
    if (pts.size() >= 3) rings.push_back(std::move(pts));
  };
  std::vector<const cJSON*> geometries;
  const cJSON* obj = objects->child;
  if (const cJSON* gs = cJSON_GetObjectItemCaseSensitive(obj, "geometries"))
    for (const cJSON* g = gs->child; g; g = g->next) geometries.push_back(g);
  else
    geometries.push_back(obj);
  for (const cJSON* g : geometries) {
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(g, "type");
    const cJSON* garcs = cJSON_GetObjectItemCaseSensitive(g, "arcs");
    if (!cJSON_IsString(type) || !cJSON_IsArray(garcs)) continue;
    const std::string t = type->valuestring;
    if (t == "Polygon") {
      for (const cJSON* ring = garcs->child; ring; ring = ring->next) addRing(ring);
    } else if (t == "MultiPolygon") {
      for (const cJSON* poly = garcs->child; poly; poly = poly->next)
        for (const cJSON* ring = poly->child; ring; ring = ring->next) addRing(ring);
    }
  }
  if (rings.empty()) return false;

  // Even-odd scan conversion at the centre latitude of every row, edges bucketed by the rows they cross.
  std::vector<std::vector<std::pair<Pt, Pt>>> buckets(Rows);
  for (const auto& ring : rings) {
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Pt a = ring[k], b = ring[(k + 1) % ring.size()];
      const double lo = std::min(a.lat, b.lat), hi = std::max(a.lat, b.lat);
      int r0 = static_cast<int>(std::ceil((lo + 90) * CellsPerDegree - 0.5));
      int r1 = static_cast<int>(std::floor((hi + 90) * CellsPerDegree - 0.5));
      r0 = std::max(r0, 0);
      r1 = std::min(r1, Rows - 1);
      for (int r = r0; r <= r1; ++r) buckets[r].push_back({a, b});
    }
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(Rows) * Columns / 8, 0);
  std::vector<double> xs;
  for (int r = 0; r < Rows; ++r) {
    const double lat = (r + 0.5) / CellsPerDegree - 90;
    xs.clear();
    for (const auto& [a, b] : buckets[r]) {
      // Half-open rule so that a vertex on the scan line counts once.
      if ((a.lat <= lat) == (b.lat <= lat)) continue;
      xs.push_back(a.lon + (lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat));
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      int c0 = static_cast<int>(std::ceil((xs[k] + 180) * CellsPerDegree - 0.5));
      int c1 = static_cast<int>(std::floor((xs[k + 1] + 180) * CellsPerDegree - 0.5));
      c0 = std::max(c0, 0);
      c1 = std::min(c1, Columns - 1);
      for (int c = c0; c <= c1; ++c) {
        const std::size_t bit = static_cast<std::size_t>(r) * Columns + c;
        bits[bit >> 3] |= std::uint8_t(1u << (bit & 7));
      }
    }
  }
  bits_.swap(bits);
  return true;
}

bool LandMask::loadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  return loadTopoJson(ss.str());
}

bool LandMask::isLand(double lat, double lon) const {
  if (bits_.empty() || !(lat >= -90 && lat <= 90) || !std::isfinite(lon)) return false;
  lon = std::fmod(lon + 180.0, 360.0);
  if (lon < 0) lon += 360.0;
  const int c = std::min(Columns - 1, static_cast<int>(lon * CellsPerDegree));
  const int r = std::min(Rows - 1, static_cast<int>((lat + 90) * CellsPerDegree));
  const std::size_t bit = static_cast<std::size_t>(r) * Columns + c;
  return (bits_[bit >> 3] >> (bit & 7)) & 1;
}

double LandMask::landFraction() const {
  if (bits_.empty()) return 0;
  std::size_t n = 0;
  for (auto b : bits_) n += static_cast<std::size_t>(__builtin_popcount(b));
  return double(n) / (double(Rows) * Columns);
}

std::filesystem::path LandMask::defaultFile() {
#ifdef TDW_DATASERVER_NPM_DIR
  for (const char* name : {"land-50m.json", "land-110m.json"}) {
    const std::filesystem::path p = std::filesystem::path(TDW_DATASERVER_NPM_DIR) / "world-atlas" / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
#endif
  return {};
}

}  // namespace tdw
