// JPEG pictures as Qt images, in both directions, through the codec of platform/imagecodec.h (libjpeg with
// an error handler that jumps back instead of ending the process).
#pragma once

#include <QImage>

#include <string>
#include <string_view>

namespace tdw {

// Decodes a baseline or progressive JPEG (grey, YCbCr/RGB or CMYK) into an RGB32 image. Anything the
// library complains about, a warning included (a truncated or damaged stream), and pictures larger than
// maxJpegPixels give a null image.
QImage decodeJpeg(std::string_view bytes);

// Encodes an image as a baseline JPEG of the given quality (1 to 100); empty on failure or for a null image.
std::string encodeJpeg(const QImage& image, int quality = 90);

inline constexpr long long maxJpegPixels = 64LL * 1024 * 1024;
// The largest side libjpeg itself accepts.
inline constexpr int maxJpegSide = 65500;

}  // namespace tdw
