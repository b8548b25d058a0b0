/*
 * Builds test fixtures on disk: containers are assembled member by member through a TTGZWriter and
 * saved with the given options, whole files are read and written as raw bytes, and single-colour
 * PNG pictures are rendered in memory with Qt.
 */
#include "support/containers.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <fstream>
#include <iterator>

namespace tdw::test {

void writeContainer(const std::filesystem::path& path, const Members& members, const ContainerOptions& options) {
  TTGZWriter writer;
  for (const auto& [name, data] : members) writer.AddFile(name, data);
  writer.Save(path, options);
}

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  // A bare file name has no parent path, so no folder is created for it.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string pngBytes(int w, int h, unsigned int colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  // fromRgba reads the value as 0xAARRGGBB, so its alpha is kept in the ARGB32 image.
  image.fill(QColor::fromRgba(colour));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace tdw::test
