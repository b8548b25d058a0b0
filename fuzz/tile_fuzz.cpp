// libFuzzer target: map tiles and the other pictures the viewer decodes. The first byte picks the path:
//   0, 1   a downloaded tile (1 JPEG, 0 PNG) saved into the cache as the downloader saves it, then looked at
//          and drawn from the cache file as the renderer does;
//   2      the rest is a cache file itself, drawn at the offset the next two bytes give (clipping);
//   3      PNG; 4 JPEG (also CMYK, with a pixel bound); 5 either by signature; 6 bitmap files, row by row;
//   7      the JPEG pictures of the windows (vessel photos, splash frames).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "chart/osmrender.h"
#include "chart/tiledownloader.h"
#include "fuzz/fuzzfolder.h"
#include "platform/imagecodec.h"
#include "platform/jpeg.h"
#include "tools/shipinforeply.h"

namespace {

constexpr std::int64_t kNow = 1700000000;

// A cache folder of this process's own; every run writes the same tile file again.
const std::string& tilePath() {
  static const std::string path = TileCachePath(tdw::fuzz::MakeFuzzFolder("tdw-tile-fuzz").string(), 3, 4, 5);
  return path;
}

// Draws a cache file into a canvas a little larger than a tile, at (left, top).
void blit(std::string_view bytes, int left, int top) {
  constexpr int width = 300, height = 280;
  std::vector<std::uint32_t> canvas(static_cast<std::size_t>(width) * height);
  BlitTileBitmap(bytes, reinterpret_cast<std::uint8_t*>(canvas.data()), width * 4, width, height, left, top);
  BlitTileBitmap(bytes, nullptr, width * 4, width, height, left, top);
}

void saveAndDraw(const std::string& body, int mode) {
  const std::string& path = tilePath();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::filesystem::remove(path, ec);
  if (!SaveTileFile(body, mode, path, kNow)) return;
  std::string bytes;
  if (InspectTileFile(path, 0, kNow, bytes) != TileState::Fresh) __builtin_trap();
  tdw::BmpLayout layout;
  if (!tdw::bmpLayout(bytes, layout, kTileSize)) __builtin_trap();
  blit(bytes, -10, 30);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  tdw::Picture picture;
  switch (selector % 8) {
    case 0:
    case 1:
      saveAndDraw(rest, (selector % 8) == 1 ? 1 : 0);
      break;
    case 2: {
      if (rest.size() < 2) break;
      const int left = static_cast<std::int8_t>(rest[0]) * 3;
      const int top = static_cast<std::int8_t>(rest[1]) * 3;
      blit(std::string_view(rest).substr(2), left, top);
      break;
    }
    case 3:
      if (tdw::decodePng(rest, picture) && picture.pixels.size() != std::size_t(picture.width) * picture.height)
        __builtin_trap();
      break;
    case 4: {
      tdw::JpegDecodeOptions options;
      options.cmyk = (selector & 0x80) != 0;
      options.maxPixels = (selector & 0x40) ? 1 << 16 : 0;
      options.maxSide = (selector & 0x20) ? 256 : tdw::PictureDefaultMaxSide;
      if (tdw::decodeJpeg(rest, picture, options) &&
          picture.pixels.size() != std::size_t(picture.width) * picture.height)
        __builtin_trap();
      break;
    }
    case 5:
      (void)tdw::decodePngOrJpeg(rest, picture, 512);
      break;
    case 6: {
      tdw::BmpLayout layout;
      if (tdw::bmpLayout(rest, layout, 512)) {
        std::vector<std::uint32_t> row(static_cast<std::size_t>(layout.width));
        for (int y = 0; y < layout.height; ++y) tdw::bmpCopyRow(rest, layout, y, 0, layout.width, row.data());
        if (layout.width > 2) tdw::bmpCopyRow(rest, layout, 0, 1, layout.width - 2, row.data());
      }
      if (tdw::decodeBmp(rest, picture, 512) && picture.pixels.size() != std::size_t(picture.width) * picture.height)
        __builtin_trap();
      break;
    }
    case 7:
      (void)tdw::decodeJpeg(std::string_view(rest));
      (void)tdw::ShipPhotoOf(true, rest);
      break;
  }
  return 0;
}
