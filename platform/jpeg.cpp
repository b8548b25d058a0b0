// The Qt-image face of the one JPEG codec (platform/imagecodec), for the windows: photographs, thumbnails
// and the splash frames.
#include "platform/jpeg.h"

#include "platform/imagecodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstring>

namespace tdw {

QImage decodeJpeg(std::string_view bytes) {
  JpegDecodeOptions options;
  options.maxSide = maxJpegSide;
  options.maxPixels = maxPicturePixels;
  options.cmyk = true;
  Picture picture;
  if (bytes.empty() || !decodeJpeg(bytes, picture, options)) return QImage();
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  if (image.isNull()) return QImage();
  // Picture rows and RGB32 rows hold the same 0xAARRGGBB words; only the row stride may differ.
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(image.scanLine(y), picture.pixels.data() + static_cast<std::size_t>(y) * picture.width,
                static_cast<std::size_t>(picture.width) * 4);
  }
  return image;
}

QImage decodeBoundedImage(std::string_view bytes, const char* format) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer, format);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() || static_cast<long long>(size.width()) * size.height() > maxPicturePixels)
    return QImage();
  return reader.read();
}

std::string encodeJpeg(const QImage& image, int quality) {
  if (image.isNull()) return std::string();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) return std::string();
  return encodeJpeg(reinterpret_cast<const std::uint32_t*>(rgb.constBits()), rgb.width(), rgb.height(),
                    static_cast<std::size_t>(rgb.bytesPerLine()), quality);
}

}  // namespace tdw
