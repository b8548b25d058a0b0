#include "chart/chartpictures.h"

#include "core/datatables.h"

#include <QImage>

#include <array>

#include <cstring>
#include <map>

namespace {

struct CachedSprite {
  qint64 imageKey = 0;
  tdw::cad::Sprite sprite;
};

// Null for an image that has no pixels or does not fit a sprite.
const tdw::cad::Sprite* spriteOf(const QImage& image, CachedSprite& cache) {
  if (image.isNull()) return nullptr;
  if (cache.imageKey == image.cacheKey() && !cache.sprite.empty()) return &cache.sprite;
  cache.imageKey = image.cacheKey();
  cache.sprite.reset();
  if (!cache.sprite.create(image.width(), image.height())) return nullptr;
  // Qt's premultiplied ARGB32 and cairo's ARGB32 are the same 32-bit words.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  cairo_surface_t* surface = cache.sprite.surface();
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const auto rowBytes = static_cast<std::size_t>(argb.width()) * 4;
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride, argb.constScanLine(y), rowBytes);
  cairo_surface_mark_dirty(surface);
  cache.sprite.updated();
  return &cache.sprite;
}

}  // namespace

const tdw::cad::Sprite* PortSymbol() {
  static CachedSprite cache;
  return spriteOf(anchorIcon, cache);
}

const tdw::cad::Sprite* ObjectSymbol(int index) {
  static std::array<CachedSprite, 6> cache;
  if (index < 0 || index >= static_cast<int>(objectIcons.size())) return nullptr;
  return spriteOf(objectIcons[static_cast<std::size_t>(index)], cache[static_cast<std::size_t>(index)]);
}

const tdw::cad::Sprite* FlagSymbol(const TCountryInfo* country) {
  if (!country) return nullptr;
  // Country records live until the program ends, so their address names them.
  static std::map<const TCountryInfo*, CachedSprite> cache;
  return spriteOf(country->flag, cache[country]);
}
