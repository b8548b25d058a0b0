#include "launcher/launchersettings.h"

#include "platform/secretstore.h"
#include "support/fake_update_server.h"
#include "tdw_build_settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tdw::test::pathOf;
using tdw::test::writeBytes;

class LauncherSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.isValid() && keys.isValid() && otherKeys.isValid());
    folder = app.path() + "/";
    tdw::secret::setKeyFolder(pathOf(keys));
  }
  void TearDown() override { tdw::secret::setKeyFolder({}); }

  void writeProxy(const QString& password) {
    writeBytes(pathOf(app) / "proxy.ini",
               "[Proxy]\r\nUseProxy=1\r\nHost=proxy.local\r\nPort=3128\r\nUserName=joe\r\nPassword=" +
                   password.toStdString() + "\r\nBasicAuthentication=1\r\n");
  }

  QTemporaryDir app, keys, otherKeys;
  QString folder;
};

TEST_F(LauncherSettings, MissingFilesGiveTheDefaults) {
  const auto proxy = tdw::launcher::ReadProxySettings(folder);
  EXPECT_FALSE(proxy.UseProxy);
  EXPECT_TRUE(proxy.Host.isEmpty());
  EXPECT_EQ(proxy.Port, 0);
  EXPECT_EQ(tdw::launcher::ReadUpdateUserName(folder), QString::fromUtf8(tdw::build::DefaultUser));

  writeBytes(pathOf(app) / "tdw.ini", "[main]\r\nusername=skipper\r\n");  // any case, as on Windows
  EXPECT_EQ(tdw::launcher::ReadUpdateUserName(folder), "skipper");
}

TEST_F(LauncherSettings, ProxyPasswordForms) {
  struct Case {
    const char* what;
    QString stored;
    QString expected;
  } cases[] = {
      {"protected for this user", tdw::secret::protect("s3cret"), "s3cret"},
      {"in the clear", "plain pw", "plain pw"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    writeProxy(c.stored);
    const auto proxy = tdw::launcher::ReadProxySettings(folder);
    EXPECT_TRUE(proxy.UseProxy) << c.what;
    EXPECT_EQ(proxy.Host, "proxy.local") << c.what;
    EXPECT_EQ(proxy.Port, 3128) << c.what;
    EXPECT_EQ(proxy.UserName, "joe") << c.what;
    EXPECT_TRUE(proxy.BasicAuthentication) << c.what;
    EXPECT_EQ(proxy.Password, c.expected) << c.what;
  }

  // Protected for another user's key: no password.
  tdw::secret::setKeyFolder(pathOf(otherKeys));
  const QString foreign = tdw::secret::protect("theirs");
  tdw::secret::setKeyFolder(pathOf(keys));
  writeProxy(foreign);
  EXPECT_TRUE(tdw::launcher::ReadProxySettings(folder).Password.isEmpty());
}

}  // namespace
