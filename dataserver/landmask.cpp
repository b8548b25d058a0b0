#include "dataserver/landmask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <iterator>

#include "dataserver/serverfolders.h"

namespace tdw {
namespace {

struct Pt {
  double lon, lat;
};

// A reader of just enough JSON for a TopoJSON topology. The fine land file holds about a million numbers;
// reading them straight into arrays keeps the server's start quick, where a general document tree took
// seconds.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool failed() const { return failed_; }
  bool atEnd() {
    ws();
    return i_ >= s_.size();
  }
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool peek(char c) {
    ws();
    return i_ < s_.size() && s_[i_] == c;
  }
  bool take(char c) {
    if (!peek(c)) return false;
    ++i_;
    return true;
  }
  void expect(char c) {
    if (!take(c)) failed_ = true;
  }
  // A string's raw text (escapes kept as they are: the keys and type names read here have none).
  std::string_view string() {
    if (!take('"')) {
      failed_ = true;
      return {};
    }
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    if (i_ >= s_.size()) {
      failed_ = true;
      return {};
    }
    return s_.substr(start, i_++ - start);
  }
  std::optional<double> number() {
    ws();
    double v = 0;
    const char* first = s_.data() + i_;
    const auto [end, ec] = std::from_chars(first, s_.data() + s_.size(), v);
    if (ec != std::errc() || !std::isfinite(v)) {
      failed_ = true;
      return std::nullopt;
    }
    i_ += static_cast<std::size_t>(end - first);
    return v;
  }
  // Calls item() for every element of an array; false (and the reader failed) when there is no array.
  template <typename F>
  bool array(F&& item) {
    if (!take('[') || !enter()) {
      failed_ = true;
      return false;
    }
    if (!take(']')) {
      do {
        item();
      } while (!failed_ && take(','));
      expect(']');
    }
    --depth_;
    return !failed_;
  }
  // Calls member(key) for every member of an object; member must read the value.
  template <typename F>
  bool object(F&& member) {
    if (!take('{') || !enter()) {
      failed_ = true;
      return false;
    }
    if (!take('}')) {
      do {
        const std::string_view key = string();
        expect(':');
        if (!failed_) member(key);
      } while (!failed_ && take(','));
      expect('}');
    }
    --depth_;
    return !failed_;
  }
  void skip() {
    ws();
    if (i_ >= s_.size()) {
      failed_ = true;
    } else if (s_[i_] == '{') {
      object([&](std::string_view) { skip(); });
    } else if (s_[i_] == '[') {
      array([&] { skip(); });
    } else if (s_[i_] == '"') {
      string();
    } else if (s_.compare(i_, 4, "true") == 0 || s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
    } else if (s_.compare(i_, 5, "false") == 0) {
      i_ += 5;
    } else {
      number();
    }
  }
  // Arcs of a geometry: nested arrays whose innermost arrays (lists of arc indices) are the rings.
  void rings(std::vector<std::vector<long>>& out, int depth = 0) {
    if (depth > 4) {
      failed_ = true;
      return;
    }
    if (!peek('[')) {
      failed_ = true;
      return;
    }
    const std::size_t at = i_;
    ++i_;
    if (take(']')) return;
    if (peek('[')) {
      i_ = at;
      array([&] { rings(out, depth + 1); });
      return;
    }
    i_ = at;
    std::vector<long> ring;
    array([&] {
      if (const auto v = number()) ring.push_back(static_cast<long>(*v));
    });
    out.push_back(std::move(ring));
  }

 private:
  // A topology nests a few levels deep; a text nested far deeper is not one (and must not exhaust the stack).
  bool enter() { return ++depth_ <= 32; }

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
  bool failed_ = false;
};

struct Geometry {
  std::string_view type;
  std::vector<std::vector<long>> rings;
};

void readGeometry(Reader& r, std::vector<Geometry>& out) {
  Geometry g;
  bool nested = false;
  r.object([&](std::string_view key) {
    if (key == "type") {
      g.type = r.string();
    } else if (key == "arcs") {
      r.rings(g.rings);
    } else if (key == "geometries") {
      nested = true;
      r.array([&] { readGeometry(r, out); });
    } else {
      r.skip();
    }
  });
  if (!nested && (g.type == "Polygon" || g.type == "MultiPolygon")) out.push_back(std::move(g));
}

// A ring that crosses the antimeridian is made continuous (longitudes past 180 degrees), so that it encloses
// what it should. A ring around a pole (Antarctica) cannot be: it is closed along the pole's line instead.
std::vector<Pt> unwrapRing(std::vector<Pt> pts) {
  double shift = 0;
  bool jumps = false;
  for (std::size_t k = 1; k < pts.size(); ++k) {
    const double d = pts[k].lon - pts[k - 1].lon;
    if (std::fabs(d) > 180) {
      jumps = true;
      shift += d > 0 ? -360 : 360;
    }
  }
  {
    const double d = pts.front().lon - pts.back().lon;
    if (std::fabs(d) > 180) {
      jumps = true;
      shift += d > 0 ? -360 : 360;
    }
  }
  if (!jumps) return pts;
  if (shift == 0) {
    double offset = 0;
    for (std::size_t k = 1; k < pts.size(); ++k) {
      const double d = pts[k].lon + offset - pts[k - 1].lon;
      if (d > 180)
        offset -= 360;
      else if (d < -180)
        offset += 360;
      pts[k].lon += offset;
    }
    return pts;
  }
  double sumLat = 0;
  for (const Pt& p : pts) sumLat += p.lat;
  const double pole = sumLat < 0 ? -90 : 90;
  std::vector<Pt> out;
  out.reserve(pts.size() + 4);
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const Pt a = pts[k], b = pts[(k + 1) % pts.size()];
    out.push_back(a);
    if (std::fabs(b.lon - a.lon) > 180) {
      const double edge = a.lon > 0 ? 180 : -180;
      out.push_back({edge, a.lat});
      out.push_back({edge, pole});
      out.push_back({-edge, pole});
      out.push_back({-edge, b.lat});
    }
  }
  return out;
}

}  // namespace

bool LandMask::loadTopoJson(std::string_view text) {
  Reader r(text);
  std::vector<Pt> points;                  // of all arcs, one after another; raw numbers until the end
  std::vector<std::size_t> arcStart{0};    // arc i holds points[arcStart[i], arcStart[i + 1])
  points.reserve(text.size() / 8);
  std::vector<Geometry> geometries;
  double scale[2] = {1, 1}, translate[2] = {0, 0};
  bool quantized = false, topology = false, haveArcs = false;
  r.object([&](std::string_view key) {
    if (key == "type") {
      topology = r.string() == "Topology";
    } else if (key == "transform") {
      r.object([&](std::string_view k) {
        double* into = k == "scale" ? scale : k == "translate" ? translate : nullptr;
        if (!into) return r.skip();
        int n = 0;
        r.array([&] {
          const auto v = r.number();
          if (v && n < 2) into[n] = *v;
          ++n;
        });
        if (n == 2) quantized = true;
      });
    } else if (key == "arcs") {
      haveArcs = true;
      r.array([&] {
        r.array([&] {
          double xy[2] = {0, 0};
          int n = 0;
          r.array([&] {
            const auto v = r.number();
            if (v && n < 2) xy[n] = *v;
            ++n;
          });
          if (n >= 2) points.push_back({xy[0], xy[1]});
        });
        arcStart.push_back(points.size());
      });
    } else if (key == "objects") {
      bool first = true;
      r.object([&](std::string_view) {
        if (first)
          readGeometry(r, geometries);
        else
          r.skip();
        first = false;
      });
    } else {
      r.skip();
    }
  });
  if (r.failed() || !r.atEnd() || !topology || !haveArcs) return false;
  const std::size_t arcCount = arcStart.size() - 1;
  // Quantized arcs are delta-encoded. Note the arcs that cross the antimeridian.
  std::vector<bool> arcJumps(arcCount, false);
  for (std::size_t i = 0; i < arcCount; ++i) {
    double x = 0, y = 0;
    for (std::size_t k = arcStart[i]; k < arcStart[i + 1]; ++k) {
      Pt& p = points[k];
      if (quantized) {
        x += p.lon;
        y += p.lat;
        p = {x * scale[0] + translate[0], y * scale[1] + translate[1]};
      }
      if (k > arcStart[i] && std::fabs(p.lon - points[k - 1].lon) > 180) arcJumps[i] = true;
    }
  }
  // Rings: lists of arc indices (~i = arc i reversed). Most are used straight from the arcs; those that cross
  // the antimeridian are laid out and unwrapped.
  struct Ring {
    std::vector<long> arcs;      // valid arc indices in order, ~i for arc i reversed
    std::vector<Pt> unwrapped;   // only for rings that cross the antimeridian
  };
  auto arcIndex = [](long idx) { return static_cast<std::size_t>(idx < 0 ? ~idx : idx); };
  auto firstOf = [&](long idx) -> const Pt& {
    const std::size_t i = arcIndex(idx);
    return idx < 0 ? points[arcStart[i + 1] - 1] : points[arcStart[i]];
  };
  auto lastOf = [&](long idx) -> const Pt& {
    const std::size_t i = arcIndex(idx);
    return idx < 0 ? points[arcStart[i]] : points[arcStart[i + 1] - 1];
  };
  std::vector<Ring> rings;
  for (const Geometry& g : geometries) {
    for (const auto& ringArcs : g.rings) {
      Ring ring;
      std::size_t count = 0;
      bool jumps = false;
      for (const long idx : ringArcs) {
        const std::size_t i = arcIndex(idx);
        if (i >= arcCount || arcStart[i + 1] == arcStart[i]) continue;
        ring.arcs.push_back(idx);
        count += arcStart[i + 1] - arcStart[i];
        jumps = jumps || arcJumps[i];
      }
      if (count < 3) continue;
      // The joins between the arcs (and the closing one) may cross the antimeridian too.
      for (std::size_t k = 0; k < ring.arcs.size() && !jumps; ++k)
        jumps = std::fabs(firstOf(ring.arcs[(k + 1) % ring.arcs.size()]).lon - lastOf(ring.arcs[k]).lon) > 180;
      if (jumps) {
        std::vector<Pt> pts;
        for (const long idx : ring.arcs) {
          const std::size_t i = arcIndex(idx);
          const auto first = points.begin() + static_cast<std::ptrdiff_t>(arcStart[i]);
          const auto last = points.begin() + static_cast<std::ptrdiff_t>(arcStart[i + 1]);
          if (idx < 0)
            pts.insert(pts.end(), std::make_reverse_iterator(last), std::make_reverse_iterator(first));
          else
            pts.insert(pts.end(), first, last);
        }
        ring.unwrapped = unwrapRing(std::move(pts));
      }
      rings.push_back(std::move(ring));
    }
  }
  if (rings.empty()) return false;
  auto forEachEdge = [&](auto&& edge) {
    for (std::size_t n = 0; n < rings.size(); ++n) {
      const Ring& ring = rings[n];
      const auto id = static_cast<std::uint32_t>(n);
      if (!ring.unwrapped.empty()) {
        const auto& u = ring.unwrapped;
        for (std::size_t k = 0; k < u.size(); ++k) edge(id, u[k], u[(k + 1) % u.size()]);
        continue;
      }
      // Straight from the arcs: the direction of an edge does not matter to the fill.
      for (std::size_t k = 0; k < ring.arcs.size(); ++k) {
        const std::size_t i = arcIndex(ring.arcs[k]);
        for (std::size_t j = arcStart[i] + 1; j < arcStart[i + 1]; ++j) edge(id, points[j - 1], points[j]);
        // Arcs join end to start; a gap between them is closed with an edge.
        const Pt& end = lastOf(ring.arcs[k]);
        const Pt& next = firstOf(ring.arcs[(k + 1) % ring.arcs.size()]);
        if (end.lon != next.lon || end.lat != next.lat) edge(id, end, next);
      }
    }
  };
  auto rowsOf = [](const Pt& a, const Pt& b) {
    const double lo = std::min(a.lat, b.lat), hi = std::max(a.lat, b.lat);
    return std::pair<int, int>(std::max(0, static_cast<int>(std::ceil((lo + 90) * CellsPerDegree - 0.5))),
                               std::min(Rows - 1, static_cast<int>(std::floor((hi + 90) * CellsPerDegree - 0.5))));
  };

  // Even-odd scan conversion at the centre latitude of every row: every ring toggles the cells inside it, so
  // rings drawn in different longitude ranges (unwrapped across the antimeridian) still combine as they
  // should. The crossings of each row are gathered in one flat table, counted first, then filled.
  struct Crossing {
    std::uint32_t ring;
    float lon;
    bool operator<(const Crossing& o) const { return ring != o.ring ? ring < o.ring : lon < o.lon; }
  };
  std::vector<std::size_t> start(Rows + 1, 0);
  forEachEdge([&](std::uint32_t, const Pt& a, const Pt& b) {
    const auto [r0, r1] = rowsOf(a, b);
    for (int row = r0; row <= r1; ++row) ++start[static_cast<std::size_t>(row) + 1];
  });
  for (int row = 0; row < Rows; ++row) start[row + 1] += start[row];
  std::vector<Crossing> crossings(start[Rows]);
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);  // end of each row's crossings so far
  forEachEdge([&](std::uint32_t ring, const Pt& a, const Pt& b) {
    const auto [r0, r1] = rowsOf(a, b);
    for (int row = r0; row <= r1; ++row) {
      const double lat = (row + 0.5) / CellsPerDegree - 90;
      // Half-open rule so that a vertex on the scan line counts once.
      if ((a.lat <= lat) == (b.lat <= lat)) continue;
      crossings[fill[row]++] = {ring, static_cast<float>(a.lon + (lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat))};
    }
  });
  // The rows are filled a band of blocks at a time (a word of 60 bits for every row of every block), and
  // each block is then kept as all sea, all land or, along the coasts, as a tile of its cells.
  std::vector<std::uint32_t> blocks(static_cast<std::size_t>(BlockRows) * BlockColumns, 0);
  std::vector<std::uint64_t> tiles;
  std::vector<std::uint64_t> band(static_cast<std::size_t>(BlockColumns) * CellsPerDegree);
  auto toggle = [&](int inBand, long from, long to) {  // columns [from, to), 0 <= from < to <= Columns
    for (long b = from / CellsPerDegree; b * CellsPerDegree < to; ++b) {
      const long lo = std::max(from - b * CellsPerDegree, 0L);
      const long hi = std::min(to - b * CellsPerDegree, long(CellsPerDegree));
      const std::uint64_t mask = ((std::uint64_t(1) << hi) - 1) & ~((std::uint64_t(1) << lo) - 1);
      band[static_cast<std::size_t>(b) * CellsPerDegree + static_cast<std::size_t>(inBand)] ^= mask;
    }
  };
  constexpr std::uint64_t Full = (std::uint64_t(1) << CellsPerDegree) - 1;
  for (int blockRow = 0; blockRow < BlockRows; ++blockRow) {
    std::fill(band.begin(), band.end(), 0);
    for (int inBand = 0; inBand < CellsPerDegree; ++inBand) {
      const int row = blockRow * CellsPerDegree + inBand;
      Crossing* xs = crossings.data() + start[row];
      const std::size_t n = fill[row] - start[row];
      std::sort(xs, xs + n);
      for (std::size_t k = 0; k + 1 < n;) {
        // Crossings pair up within a ring (a closed ring crosses every line an even number of times).
        if (xs[k].ring != xs[k + 1].ring) {
          ++k;
          continue;
        }
        const long c0 = static_cast<long>(std::ceil((xs[k].lon + 180.0) * CellsPerDegree - 0.5));
        const long c1 = static_cast<long>(std::floor((xs[k + 1].lon + 180.0) * CellsPerDegree - 0.5));
        k += 2;
        if (c0 > c1) continue;
        const long count = c1 - c0 + 1;
        if (count >= Columns) {
          toggle(inBand, 0, Columns);
          continue;
        }
        const long first = ((c0 % Columns) + Columns) % Columns;
        const long end = first + count;
        if (end <= Columns) {
          toggle(inBand, first, end);
        } else {
          toggle(inBand, first, Columns);
          toggle(inBand, 0, end - Columns);
        }
      }
    }
    for (int b = 0; b < BlockColumns; ++b) {
      const std::uint64_t* words = &band[static_cast<std::size_t>(b) * CellsPerDegree];
      std::uint64_t any = 0, all = Full;
      for (int k = 0; k < CellsPerDegree; ++k) {
        any |= words[k];
        all &= words[k];
      }
      std::uint32_t& block = blocks[static_cast<std::size_t>(blockRow) * BlockColumns + static_cast<std::size_t>(b)];
      if (!any) {
        block = 0;
      } else if (all == Full) {
        block = 1;
      } else {
        block = static_cast<std::uint32_t>(2 + tiles.size() / CellsPerDegree);
        tiles.insert(tiles.end(), words, words + CellsPerDegree);
      }
    }
  }
  blocks_.swap(blocks);
  tiles_.swap(tiles);
  return true;
}

bool LandMask::loadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > (std::streamoff(1) << 30)) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text.data(), size)) return false;
  return loadTopoJson(text);
}

bool LandMask::cell(int row, int column) const {
  const std::uint32_t block = blocks_[static_cast<std::size_t>(row / CellsPerDegree) * BlockColumns +
                                      static_cast<std::size_t>(column / CellsPerDegree)];
  if (block < 2) return block == 1;
  const std::uint64_t word = tiles_[static_cast<std::size_t>(block - 2) * CellsPerDegree +
                                    static_cast<std::size_t>(row % CellsPerDegree)];
  return (word >> (column % CellsPerDegree)) & 1;
}

bool LandMask::isLand(double lat, double lon) const {
  if (blocks_.empty() || !(lat >= -90 && lat <= 90) || !std::isfinite(lon)) return false;
  lon = std::fmod(lon + 180.0, 360.0);
  if (lon < 0) lon += 360.0;
  const int c = std::min(Columns - 1, static_cast<int>(lon * CellsPerDegree));
  const int r = std::min(Rows - 1, static_cast<int>((lat + 90) * CellsPerDegree));
  return cell(r, c);
}

bool LandMask::clearOfLand(double lat, double lon, int cells) const {
  if (blocks_.empty()) return true;
  if (!(lat >= -90 && lat <= 90) || !std::isfinite(lon)) return false;
  lon = std::fmod(lon + 180.0, 360.0);
  if (lon < 0) lon += 360.0;
  const int c = std::min(Columns - 1, static_cast<int>(lon * CellsPerDegree));
  const int r = std::min(Rows - 1, static_cast<int>((lat + 90) * CellsPerDegree));
  cells = std::clamp(cells, 0, CellsPerDegree / 2 - 1);
  // Within one block (the usual case) a look at the block, or at a few rows of its tile, will do.
  const int inRow = r % CellsPerDegree, inColumn = c % CellsPerDegree;
  if (inRow >= cells && inRow < CellsPerDegree - cells && inColumn >= cells && inColumn < CellsPerDegree - cells) {
    const std::uint32_t block = blocks_[static_cast<std::size_t>(r / CellsPerDegree) * BlockColumns +
                                        static_cast<std::size_t>(c / CellsPerDegree)];
    if (block < 2) return block == 0;
    const std::uint64_t mask = ((std::uint64_t(1) << (2 * cells + 1)) - 1) << (inColumn - cells);
    const std::uint64_t* rows = &tiles_[static_cast<std::size_t>(block - 2) * CellsPerDegree];
    for (int dr = -cells; dr <= cells; ++dr)
      if (rows[inRow + dr] & mask) return false;
    return true;
  }
  for (int dr = -cells; dr <= cells; ++dr) {
    const int row = std::clamp(r + dr, 0, Rows - 1);
    for (int dc = -cells; dc <= cells; ++dc)
      if (cell(row, (c + dc + Columns) % Columns)) return false;
  }
  return true;
}

double LandMask::landFraction() const {
  if (blocks_.empty()) return 0;
  std::size_t n = 0;
  for (const std::uint32_t b : blocks_)
    if (b == 1) n += CellsPerDegree * CellsPerDegree;
  for (const std::uint64_t w : tiles_) n += static_cast<std::size_t>(__builtin_popcountll(w));
  return double(n) / (double(Rows) * Columns);
}

std::filesystem::path LandMask::defaultFile() {
  return FindServerDataFile({"land-10m.json", "land-50m.json", "land-110m.json"});
}

}  // namespace tdw
