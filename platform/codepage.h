// The 8-bit code page of texts that the server, the data files and the update lists carry as bytes:
// Windows-1252, in both directions.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace tdw {

// Every byte gives one UTF-16 unit. The five bytes that Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) give the control characters of the same number, as Windows does.
QString cp1252ToQString(std::string_view bytes);

// One byte a character; a character the code page cannot hold becomes "?" (a surrogate pair counts
// as one character and gives one "?").
std::string qstringToCp1252(const QString& text);

// The bytes of a text that the code page holds whole, or nothing when a character has no byte: bytes
// compared with these compare the texts that cp1252ToQString makes of them.
std::optional<std::string> qstringToCp1252Exact(const QString& text);

}  // namespace tdw
