// The style sheet of a shipped skin, read from the source tree, for the tests that lay windows out under
// each skin. An empty name gives the empty sheet (no skin).
#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace tdw::test {

inline QString SkinSheet(const char* skin) {
  if (!*skin) return QString();
  QFile f(QStringLiteral(TDW_SOURCE_DIR "/data/skins/%1.qss").arg(QLatin1String(skin)));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << skin;
  return QString::fromUtf8(f.readAll());
}

}  // namespace tdw::test
