#include "platform/cad/vecfile.h"

#include "platform/atomicfile.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>


namespace tdw::cad {

namespace {

constexpr char kMagic[4] = {'T', 'V', 'E', 'C'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderSize = 48;
// Quantised coordinates stay within the range a double holds exactly.
constexpr double kMaxSteps = 9007199254740992.0;  // 2^53

// ---- writing ------------------------------------------------------------------------------------

class Out {
 public:
  void u8(std::uint8_t v) { s_.push_back(static_cast<char>(v)); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void f64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  void uvar(std::uint64_t v) {
    while (v >= 0x80) {
      u8(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<std::uint8_t>(v));
  }
  void svar(std::int64_t v) {
    uvar((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void str(const std::string& s) {
    if (s.size() > kVecMaxString) throw std::invalid_argument("vec: text longer than 4096 bytes");
    uvar(s.size());
    s_.append(s);
  }
  std::string& bytes() { return s_; }

 private:
  std::string s_;
};

std::int64_t quantise(double v, double unit) {
  if (!std::isfinite(v)) throw std::invalid_argument("vec: coordinate is not a finite number");
  const double q = std::round(v / unit);
  if (!(std::abs(q) <= kMaxSteps)) throw std::invalid_argument("vec: coordinate out of range for the unit");
  return static_cast<std::int64_t>(q);
}

void writeEntity(Out& out, const VecEntity& e, const VecDocument& doc) {
  const double u = doc.unit;
  std::uint8_t flags = 0;
  if (e.visible) flags |= 1;
  if (e.closed) flags |= 2;
  if (e.filled) flags |= 4;
  if (e.linetype > doc.linetypes.size()) throw std::invalid_argument("vec: entity names a missing line type");
  auto need = [&](std::size_t n) {
    if (e.points.size() != n) throw std::invalid_argument("vec: wrong number of points for the entity type");
  };
  switch (e.type) {
    case VecType::Polyline:
    case VecType::Polygon:
      if (e.points.empty() || e.points.size() > kVecMaxVertices)
        throw std::invalid_argument("vec: a polyline or polygon needs 1 to 2^24 vertices");
      break;
    case VecType::Line:
      need(2);
      break;
    case VecType::Circle:
    case VecType::ImagePlace:
      need(1);
      break;
    default:
      throw std::invalid_argument("vec: unknown entity type");
  }
  out.u8(static_cast<std::uint8_t>(e.type));
  out.u8(flags);
  out.svar(e.color);
  out.svar(e.border);
  out.uvar(e.linetype);
  out.svar(e.userData);
  switch (e.type) {
    case VecType::Polyline:
    case VecType::Polygon: {
      out.uvar(e.points.size());
      std::int64_t px = 0, py = 0;
      for (const VecPoint& p : e.points) {
        const std::int64_t qx = quantise(p.x, u), qy = quantise(p.y, u);
        out.svar(qx - px);
        out.svar(qy - py);
        px = qx;
        py = qy;
      }
      break;
    }
    case VecType::Line:
      for (const VecPoint& p : e.points) {
        out.svar(quantise(p.x, u));
        out.svar(quantise(p.y, u));
      }
      break;
    case VecType::Circle: {
      out.svar(quantise(e.points[0].x, u));
      out.svar(quantise(e.points[0].y, u));
      const std::int64_t r = quantise(e.radius, u);
      if (r < 0) throw std::invalid_argument("vec: negative radius");
      out.uvar(static_cast<std::uint64_t>(r));
      break;
    }
    case VecType::ImagePlace:
      out.svar(e.imageId);
      out.svar(quantise(e.points[0].x, u));
      out.svar(quantise(e.points[0].y, u));
      break;
  }
}

void boundsOf(const VecDocument& doc, double b[4]) {
  bool any = false;
  auto add = [&](double x0, double y0, double x1, double y1) {
    if (!any) {
      b[0] = x0, b[1] = y0, b[2] = x1, b[3] = y1;
      any = true;
      return;
    }
    b[0] = std::min(b[0], x0);
    b[1] = std::min(b[1], y0);
    b[2] = std::max(b[2], x1);
    b[3] = std::max(b[3], y1);
  };
  b[0] = b[1] = b[2] = b[3] = 0;
  for (const VecLayer& l : doc.layers) {
    for (const VecEntity& e : l.entities) {
      if (e.type == VecType::Circle && !e.points.empty()) {
        add(e.points[0].x - e.radius, e.points[0].y - e.radius, e.points[0].x + e.radius, e.points[0].y + e.radius);
        continue;
      }
      for (const VecPoint& p : e.points) add(p.x, p.y, p.x, p.y);
    }
  }
}

// ---- reading ------------------------------------------------------------------------------------

struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class In {
 public:
  In(std::string_view s) : p_(reinterpret_cast<const unsigned char*>(s.data())), n_(s.size()) {}
  std::size_t remaining() const { return n_ - pos_; }
  std::uint8_t u8() {
    if (pos_ >= n_) throw Bad("the file ends too early");
    return p_[pos_++];
  }
  std::uint16_t u16() {
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
  }
  double f64() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(u8()) << (8 * i);
    return std::bit_cast<double>(bits);
  }
  std::uint64_t uvar() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = u8();
      if (shift == 63 && b > 1) throw Bad("a number is too large");
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    throw Bad("a number is too long");
  }
  std::int64_t svar() {
    const std::uint64_t z = uvar();
    return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
  }
  std::int32_t s32() {
    const std::int64_t v = svar();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      throw Bad("a value is out of range");
    return static_cast<std::int32_t>(v);
  }
  // A count of items that each take at least minBytes, bounded by limit and by what is left.
  std::size_t count(std::size_t limit, std::size_t minBytes, const char* what) {
    const std::uint64_t v = uvar();
    if (v > limit) throw Bad(std::string("too many ") + what);
    if (v > remaining() / minBytes) throw Bad(std::string("the file ends inside the ") + what);
    return static_cast<std::size_t>(v);
  }
  std::string str() {
    const std::size_t len = count(kVecMaxString, 1, "text");
    std::string s(reinterpret_cast<const char*>(p_ + pos_), len);
    pos_ += len;
    return s;
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

double coord(std::int64_t q, double unit) {
  if (q > static_cast<std::int64_t>(kMaxSteps) || q < -static_cast<std::int64_t>(kMaxSteps))
    throw Bad("a coordinate is out of range");
  return static_cast<double>(q) * unit;
}

VecEntity readEntity(In& in, const VecDocument& doc) {
  VecEntity e;
  const std::uint8_t type = in.u8();
  if (type < 1 || type > 5) throw Bad("unknown entity type");
  e.type = static_cast<VecType>(type);
  const std::uint8_t flags = in.u8();
  if (flags & ~7u) throw Bad("unknown entity flags");
  e.visible = flags & 1;
  e.closed = flags & 2;
  e.filled = flags & 4;
  e.color = in.s32();
  e.border = in.s32();
  const std::uint64_t lt = in.uvar();
  if (lt > doc.linetypes.size()) throw Bad("an entity names a missing line type");
  e.linetype = static_cast<std::uint32_t>(lt);
  e.userData = in.svar();
  const double u = doc.unit;
  switch (e.type) {
    case VecType::Polyline:
    case VecType::Polygon: {
      const std::size_t n = in.count(kVecMaxVertices, 2, "vertices");
      if (n == 0) throw Bad("a polyline without vertices");
      e.points.resize(n);
      std::int64_t x = 0, y = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t dx = in.svar(), dy = in.svar();
        if (__builtin_add_overflow(x, dx, &x) || __builtin_add_overflow(y, dy, &y))
          throw Bad("a coordinate is out of range");
        e.points[i] = VecPoint{coord(x, u), coord(y, u)};
      }
      break;
    }
    case VecType::Line:
      for (int i = 0; i < 2; ++i) {
        const std::int64_t x = in.svar(), y = in.svar();
        e.points.push_back(VecPoint{coord(x, u), coord(y, u)});
      }
      break;
    case VecType::Circle: {
      const std::int64_t x = in.svar(), y = in.svar();
      e.points.push_back(VecPoint{coord(x, u), coord(y, u)});
      const std::uint64_t r = in.uvar();
      if (r > static_cast<std::uint64_t>(kMaxSteps)) throw Bad("a radius is out of range");
      e.radius = static_cast<double>(r) * u;
      break;
    }
    case VecType::ImagePlace: {
      e.imageId = in.s32();
      const std::int64_t x = in.svar(), y = in.svar();
      e.points.push_back(VecPoint{coord(x, u), coord(y, u)});
      break;
    }
  }
  return e;
}

bool validUnit(double unit) { return std::isfinite(unit) && unit > 0 && unit <= 1e12 && unit >= 1e-12; }

}  // namespace

std::string writeVec(const VecDocument& doc) {
  if (!validUnit(doc.unit)) throw std::invalid_argument("vec: the unit must be a positive finite number");
  if (doc.fonts.size() > kVecMaxFonts) throw std::invalid_argument("vec: too many fonts");
  if (doc.linetypes.size() > kVecMaxLinetypes) throw std::invalid_argument("vec: too many line types");
  if (doc.layers.size() > kVecMaxLayers) throw std::invalid_argument("vec: too many layers");
  std::size_t total = 0;
  for (const VecLayer& l : doc.layers) total += l.entities.size();
  if (total > kVecMaxEntities) throw std::invalid_argument("vec: too many entities");

  double b[4] = {doc.left, doc.bottom, doc.right, doc.top};
  if (!doc.hasExtents) boundsOf(doc, b);
  for (double v : b)
    if (!std::isfinite(v)) throw std::invalid_argument("vec: extents must be finite");
  if (b[0] > b[2] || b[1] > b[3]) throw std::invalid_argument("vec: extents with left > right or bottom > top");

  Out out;
  for (char c : kMagic) out.u8(static_cast<std::uint8_t>(c));
  out.u16(kVersion);
  out.u16(0);
  out.f64(doc.unit);
  for (double v : b) out.f64(v);
  out.uvar(doc.fonts.size());
  for (const std::string& f : doc.fonts) out.str(f);
  out.uvar(doc.linetypes.size());
  for (const VecLinetype& lt : doc.linetypes) {
    out.str(lt.name);
    out.str(lt.definition);
  }
  out.uvar(doc.layers.size());
  for (const VecLayer& l : doc.layers) {
    out.str(l.name);
    out.u8(l.visible ? 1 : 0);
    out.uvar(l.entities.size());
    for (const VecEntity& e : l.entities) writeEntity(out, e, doc);
  }
  std::string& s = out.bytes();
  const auto crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  out.u32(crc);
  return std::move(out.bytes());
}

std::optional<VecDocument> readVec(std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<VecDocument> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (bytes.size() < kHeaderSize + 4) return fail("too short for a chart file");
  if (std::memcmp(bytes.data(), kMagic, 4) != 0) return fail("not a chart file");
  if (bytes.size() > std::numeric_limits<uInt>::max()) return fail("too large");
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  std::uint32_t stored = 0;
  for (int i = 0; i < 4; ++i)
    stored |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[bytes.size() - 4 + i])) << (8 * i);
  const auto crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  if (crc != stored) return fail("the file is damaged (check sum)");
  try {
    In in(body);
    for (int i = 0; i < 4; ++i) in.u8();
    if (in.u16() != kVersion) throw Bad("unsupported version");
    if (in.u16() != 0) throw Bad("unsupported flags");
    VecDocument doc;
    doc.unit = in.f64();
    if (!validUnit(doc.unit)) throw Bad("bad unit");
    doc.left = in.f64();
    doc.bottom = in.f64();
    doc.right = in.f64();
    doc.top = in.f64();
    doc.hasExtents = true;
    for (double v : {doc.left, doc.bottom, doc.right, doc.top})
      if (!std::isfinite(v)) throw Bad("bad extents");
    if (doc.left > doc.right || doc.bottom > doc.top) throw Bad("bad extents");
    const std::size_t fonts = in.count(kVecMaxFonts, 1, "fonts");
    for (std::size_t i = 0; i < fonts; ++i) doc.fonts.push_back(in.str());
    const std::size_t linetypes = in.count(kVecMaxLinetypes, 2, "line types");
    for (std::size_t i = 0; i < linetypes; ++i) {
      VecLinetype lt;
      lt.name = in.str();
      lt.definition = in.str();
      doc.linetypes.push_back(std::move(lt));
    }
    const std::size_t layers = in.count(kVecMaxLayers, 3, "layers");
    std::size_t total = 0;
    for (std::size_t i = 0; i < layers; ++i) {
      VecLayer l;
      l.name = in.str();
      const std::uint8_t flags = in.u8();
      if (flags & ~1u) throw Bad("unknown layer flags");
      l.visible = flags & 1;
      const std::size_t n = in.count(kVecMaxEntities, 8, "entities");
      total += n;
      if (total > kVecMaxEntities) throw Bad("too many entities");
      l.entities.reserve(n);
      for (std::size_t k = 0; k < n; ++k) l.entities.push_back(readEntity(in, doc));
      doc.layers.push_back(std::move(l));
    }
    if (in.remaining() != 0) throw Bad("bytes after the last layer");
    return doc;
  } catch (const Bad& e) {
    return fail(e.what());
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

std::optional<VecDocument> readVecFile(const std::filesystem::path& path, std::string* error) {
  const std::optional<std::string> bytes = readFileBytes(path);
  if (!bytes) {
    if (error) *error = "can not read " + path.string();
    return std::nullopt;
  }
  return readVec(*bytes, error);
}

bool writeVecFile(const VecDocument& doc, const std::filesystem::path& path, std::string* error) {
  std::string bytes;
  try {
    bytes = writeVec(doc);
  } catch (const std::invalid_argument& e) {
    if (error) *error = e.what();
    return false;
  }
  std::string why;
  if (!writeFileAtomic(path, bytes, 0666, &why)) {
    if (error) *error = "can not write " + path.string() + ": " + why;
    return false;
  }
  return true;
}

// ---- VecWriter ----------------------------------------------------------------------------------

void VecWriter::setExtents(double left, double bottom, double right, double top) {
  doc_.hasExtents = true;
  doc_.left = left;
  doc_.bottom = bottom;
  doc_.right = right;
  doc_.top = top;
}

std::uint32_t VecWriter::addLinetype(std::string name, std::string definition) {
  doc_.linetypes.push_back(VecLinetype{std::move(name), std::move(definition)});
  return static_cast<std::uint32_t>(doc_.linetypes.size());
}

void VecWriter::layer(std::string name, bool visible) {
  VecLayer l;
  l.name = std::move(name);
  l.visible = visible;
  doc_.layers.push_back(std::move(l));
}

VecLayer& VecWriter::current() {
  if (doc_.layers.empty()) layer("0");
  return doc_.layers.back();
}

void VecWriter::polygon(std::span<const VecPoint> points, std::int32_t fill, std::int32_t border) {
  VecEntity e;
  e.type = VecType::Polygon;
  e.color = fill;
  e.border = border;
  e.points.assign(points.begin(), points.end());
  current().entities.push_back(std::move(e));
}

void VecWriter::polyline(std::span<const VecPoint> points, std::int32_t color, bool closed, std::uint32_t linetype) {
  VecEntity e;
  e.type = VecType::Polyline;
  e.color = color;
  e.closed = closed;
  e.linetype = linetype;
  e.points.assign(points.begin(), points.end());
  current().entities.push_back(std::move(e));
}

void VecWriter::line(VecPoint a, VecPoint b, std::int32_t color, std::uint32_t linetype) {
  VecEntity e;
  e.type = VecType::Line;
  e.color = color;
  e.linetype = linetype;
  e.points = {a, b};
  current().entities.push_back(std::move(e));
}

void VecWriter::circle(VecPoint centre, double radius, std::int32_t color) {
  VecEntity e;
  e.type = VecType::Circle;
  e.color = color;
  e.radius = radius;
  e.points = {centre};
  current().entities.push_back(std::move(e));
}

void VecWriter::imagePlace(std::int32_t id, VecPoint at) {
  VecEntity e;
  e.type = VecType::ImagePlace;
  e.imageId = id;
  e.points = {at};
  current().entities.push_back(std::move(e));
}

void VecWriter::add(VecEntity entity) { current().entities.push_back(std::move(entity)); }

}  // namespace tdw::cad
