// Outside input (a language code, a file name from an update list or a backup, a name the server
// proposes) reaches a path only when it passes these checks, or after cleaning.
#pragma once

#include <QString>

#include <string_view>

namespace tdw {

// One plain file name: not empty, at most 255 bytes, no "/" or "\", no ":", no control character,
// no ".." anywhere (so neither "." nor ".." nor a parent step), hence never absolute.
bool isPlainFileName(std::string_view name);
bool isPlainFileName(const QString& name);

// A relative path of plain file names joined by single "/": "lang/de.json" passes; "/etc/x",
// "a//b", "a/../b", "a\b" and "" do not.
bool isSafeRelativePath(std::string_view path);
bool isSafeRelativePath(const QString& path);

// Makes a plain file name of any text: each character a file name may not hold becomes "_", as does
// every ".."; an empty result becomes "_"; a result over 255 bytes is cut.
QString cleanFileName(const QString& name);

// True for an absolute http or https address with a host: the only addresses from the server that
// the program opens.
bool isWebAddress(const QString& url);

}  // namespace tdw
