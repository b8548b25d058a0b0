// JPEG pictures as Qt images, in both directions, through the codec of platform/imagecodec.h (libjpeg with
// an error handler that jumps back instead of ending the process).
#pragma once

#include <QImage>

#include <string>
#include <string_view>

namespace tdw {

// Decodes a baseline or progressive JPEG (grey, YCbCr/RGB or CMYK) into an RGB32 image. Anything the
// library complains about, a warning included (a truncated or damaged stream: the decode stops there), and
// pictures larger than maxPicturePixels give a null image; the size is checked in the header, before any
// picture data is decoded.
QImage decodeJpeg(std::string_view bytes);

// A picture of another form from outside (a server's PNG), through Qt's reader of that form (e.g. "PNG"): a null
// image when it cannot be read or its header declares more than maxPicturePixels, which is then not decoded.
QImage decodeBoundedImage(std::string_view bytes, const char* format);

// Encodes an image as a baseline JPEG of the given quality (1 to 100); empty on failure or for a null image.
std::string encodeJpeg(const QImage& image, int quality = 90);

// The largest picture from outside that the windows show: 4096 x 4096 pixels or the like, well above any vessel
// photo or map of a zone, and small enough that a hostile header costs little.
inline constexpr long long maxPicturePixels = 4096LL * 4096;
// The largest side libjpeg itself accepts.
inline constexpr int maxJpegSide = 65500;

}  // namespace tdw
