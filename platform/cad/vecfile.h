// The chart file format of the drawing kit (".vec"), described in VEC_FORMAT.md: a document of
// layers holding polylines, polygons, lines, circles and image places with palette colour indexes,
// plus line types, font names and the chart's extents. readVec checks every count and length
// against the bytes there are; writeVec and VecWriter produce the files (the chart converters of
// the data build use VecWriter).
//
//   tdw::cad::VecWriter w(1.0);            // coordinates in whole model units
//   w.layer("coast");
//   w.polygon(points, 41, 42);             // fill index 41, border index 42
//   w.layer("country_borders", false);     // hidden layer
//   w.polyline(points, 10);
//   if (!w.save("map.vec")) ...            // atomic replace
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::cad {

enum class VecType : std::uint8_t { Polyline = 1, Polygon = 2, Line = 3, Circle = 4, ImagePlace = 5 };

struct VecPoint {
  double x = 0, y = 0;
  bool operator==(const VecPoint&) const = default;
};

struct VecEntity {
  VecType type = VecType::Polyline;
  bool visible = true;
  bool closed = false;  // polylines
  bool filled = true;   // polygons
  std::int32_t color = 0;
  std::int32_t border = -1;    // -1: none
  std::uint32_t linetype = 0;  // 0: continuous; k: the document's linetypes[k - 1]
  std::int64_t userData = 0;
  std::int32_t imageId = 0;    // image places
  double radius = 0;           // circles
  // polyline and polygon: the vertices; line: its two ends; circle: the centre; image place: its point
  std::vector<VecPoint> points;
  bool operator==(const VecEntity&) const = default;
};

struct VecLayer {
  std::string name;
  bool visible = true;
  std::vector<VecEntity> entities;
  bool operator==(const VecLayer&) const = default;
};

struct VecLinetype {
  std::string name;
  std::string definition;  // "DASH 5,5"
  bool operator==(const VecLinetype&) const = default;
};

struct VecDocument {
  double unit = 1.0;  // model units of one coordinate step
  bool hasExtents = false;  // false: writeVec stores the bounds of the entities
  double left = 0, bottom = 0, right = 0, top = 0;
  std::vector<std::string> fonts;
  std::vector<VecLinetype> linetypes;
  std::vector<VecLayer> layers;
  bool operator==(const VecDocument&) const = default;
};

// Limits a reader enforces (and a writer refuses to exceed).
inline constexpr std::size_t kVecMaxString = 4096;
inline constexpr std::size_t kVecMaxFonts = 256;
inline constexpr std::size_t kVecMaxLinetypes = 1024;
inline constexpr std::size_t kVecMaxLayers = 65536;
inline constexpr std::size_t kVecMaxEntities = (1u << 24) - 1;  // in the whole file
inline constexpr std::size_t kVecMaxVertices = 1u << 24;          // in one entity

// nullopt (with a reason in *error) for anything that is not a whole, valid file.
std::optional<VecDocument> readVec(std::string_view bytes, std::string* error = nullptr);
std::optional<VecDocument> readVecFile(const std::filesystem::path& path, std::string* error = nullptr);
// Throws std::invalid_argument for a document that breaks the format's rules (non-finite or
// out-of-range coordinates, a bad unit, too many items, a line type index that does not exist).
std::string writeVec(const VecDocument& doc);
// writeVec into a file, replaced atomically; false (with a reason) when it can not be written.
bool writeVecFile(const VecDocument& doc, const std::filesystem::path& path, std::string* error = nullptr);

// Builds a document layer by layer. Entities go to the last layer begun (a layer "0" when none).
class VecWriter {
 public:
  explicit VecWriter(double unit = 1.0) { doc_.unit = unit; }

  void setExtents(double left, double bottom, double right, double top);
  void addFont(std::string name) { doc_.fonts.push_back(std::move(name)); }
  // Returns the index entities pass as their line type.
  std::uint32_t addLinetype(std::string name, std::string definition);
  void layer(std::string name, bool visible = true);

  void polygon(std::span<const VecPoint> points, std::int32_t fill, std::int32_t border = -1);
  void polyline(std::span<const VecPoint> points, std::int32_t color, bool closed = false,
                std::uint32_t linetype = 0);
  void line(VecPoint a, VecPoint b, std::int32_t color, std::uint32_t linetype = 0);
  void circle(VecPoint centre, double radius, std::int32_t color);
  void imagePlace(std::int32_t id, VecPoint at);
  void add(VecEntity entity);  // anything else (hidden entities, user data)

  const VecDocument& document() const { return doc_; }
  std::string bytes() const { return writeVec(doc_); }
  bool save(const std::filesystem::path& path, std::string* error = nullptr) const {
    return writeVecFile(doc_, path, error);
  }

 private:
  VecLayer& current();
  VecDocument doc_;
};

}  // namespace tdw::cad
