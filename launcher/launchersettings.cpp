#include "launcher/launchersettings.h"

#include "platform/inifile.h"
#include "platform/secretstore.h"
#include "tdw_build_settings.h"

#include <QFileInfo>

namespace tdw::launcher {

PROXYTYPE ReadProxySettings(const QString& appFolder) {
  PROXYTYPE proxy;
  const QString path = appFolder + QStringLiteral("proxy.ini");
  if (!QFileInfo::exists(path)) return proxy;
  const IniFile ini(path);
  const QString section = QStringLiteral("Proxy");
  proxy.UseProxy = ini.readBool(section, QStringLiteral("UseProxy"), false);
  proxy.Host = ini.readString(section, QStringLiteral("Host"), QString());
  proxy.Port = ini.readInteger(section, QStringLiteral("Port"), 0);
  proxy.UserName = ini.readString(section, QStringLiteral("UserName"), QString());
  // The viewer stores the password protected for the user; one in the clear is used as it stands, and one
  // that does not decrypt here gives no password.
  proxy.Password = secret::unprotect(ini.readString(section, QStringLiteral("Password"), QString())).text;
  proxy.BasicAuthentication = ini.readBool(section, QStringLiteral("BasicAuthentication"), false);
  return proxy;
}

QString ReadUpdateUserName(const QString& appFolder) {
  const QString defaultName = QString::fromUtf8(build::DefaultUser);
  const QString path = appFolder + QStringLiteral("tdw.ini");
  if (!QFileInfo::exists(path)) return defaultName;
  return IniFile(path).readString(QStringLiteral("Main"), QStringLiteral("UserName"), defaultName);
}

}  // namespace tdw::launcher
