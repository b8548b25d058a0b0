#include "platform/updatelist.h"

#include "platform/safepath.h"
#include "platform/signature.h"

#include <charconv>

namespace tdw {

namespace {

constexpr std::string_view Preamble = "TIDEWISE UPDATE LIST\n";

std::string_view trimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> lines(std::string_view body) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    out.push_back(trimView(body.substr(pos, end - pos)));
    pos = end + 1;
  }
  return out;
}

bool readNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "word rest": the first blank-separated word and the trimmed rest.
std::pair<std::string_view, std::string_view> splitWord(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
  return {line.substr(0, i), trimView(line.substr(i))};
}

bool isSignatureText(std::string_view s) {
  if (s.size() != 128) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

bool parseUpdateList(UpdateListKind kind, std::string_view body, UpdateList& out, QString& error) {
  out = UpdateList{};
  const std::vector<std::string_view> all = lines(body);
  std::size_t i = 0;
  if (kind == UpdateListKind::WithHeader) {
    if (i < all.size()) out.filesPath = text(all[i]);
    ++i;
    if (i < all.size()) out.startCommand = text(all[i]);
    ++i;
  }
  for (; i < all.size(); i += 2) {
    const QString name = text(all[i]);
    const QString digest = i + 1 < all.size() ? text(all[i + 1]).toLower() : QString();
    if (name.isEmpty() && digest.isEmpty()) continue;
    if (!isPlainFileName(name)) {
      error = QStringLiteral("File name '%1' in the update list is not allowed!").arg(name);
      return false;
    }
    out.entries.push_back(UpdateListEntry{name, digest});
  }
  return true;
}

bool parseUpdateSignatureFile(std::string_view fileText, UpdateListManifest& manifest, std::string& signatureHex,
                              QString& error) {
  manifest = UpdateListManifest{};
  signatureHex.clear();
  std::vector<std::string_view> all = lines(fileText);
  while (!all.empty() && all.back().empty()) all.pop_back();
  if (all.empty() || !isSignatureText(all.back())) {
    error = QStringLiteral("Signature of the update list is malformed!");
    return false;
  }
  signatureHex = std::string(all.back());
  all.pop_back();
  bool haveSerial = false;
  for (const std::string_view line : all) {
    if (line.empty()) continue;
    const auto [word, rest] = splitWord(line);
    if (word == "serial" && !haveSerial && readNumber(rest, manifest.serial)) {
      haveSerial = true;
      continue;
    }
    if (word == "size") {
      const auto [number, name] = splitWord(rest);
      std::uint64_t bytes = 0;
      if (readNumber(number, bytes) && !name.empty() && manifest.sizes.emplace(std::string(name), bytes).second)
        continue;
    }
    error = QStringLiteral("Signature of the update list is malformed!");
    return false;
  }
  if (!haveSerial) {
    error = QStringLiteral("Signature of the update list names no serial!");
    return false;
  }
  return true;
}

std::string updateListScope(UpdateListKind kind) {
  return kind == UpdateListKind::WithHeader ? "updates" : "updates-tdw-launcher";
}

std::string updateListSignedMessage(UpdateListKind kind, const UpdateListManifest& manifest, std::string_view body) {
  std::string message(Preamble);
  message += updateListScope(kind);
  message += "\nserial " + std::to_string(manifest.serial) + "\n";
  for (const auto& [name, bytes] : manifest.sizes) message += "size " + std::to_string(bytes) + " " + name + "\n";
  message += "\n";
  message += body;
  return message;
}

std::optional<std::string> makeUpdateSignatureFile(UpdateListKind kind, const UpdateListManifest& manifest,
                                                   std::string_view body, std::string_view privateKeyHex) {
  std::string out = "serial " + std::to_string(manifest.serial) + "\n";
  for (const auto& [name, bytes] : manifest.sizes) {
    if (name.empty() || name != trimView(name) || name.find_first_of("\r\n") != std::string::npos)
      return std::nullopt;
    out += "size " + std::to_string(bytes) + " " + name + "\n";
  }
  const auto signature = signEd25519(updateListSignedMessage(kind, manifest, body), privateKeyHex);
  if (!signature) return std::nullopt;
  return out + *signature + "\n";
}

std::string updateSignatureUrl(const std::string& listUrl) {
  const std::size_t query = listUrl.find('?');
  if (query == std::string::npos) return listUrl + ".sig";
  return listUrl.substr(0, query) + ".sig" + listUrl.substr(query);
}

}  // namespace tdw
