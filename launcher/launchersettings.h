// What the launcher reads of the viewer's settings files (it never writes them): the proxy of proxy.ini and
// the account name of tdw.ini, both in the launcher's folder.
#pragma once

#include <QString>

namespace tdw::launcher {

// Keys of proxy.ini section "Proxy".
struct PROXYTYPE {
  bool UseProxy = false;
  QString Host;
  int Port = 0;
  QString UserName;
  QString Password;  // in the clear, after unprotecting the stored form
  bool BasicAuthentication = false;
};

// appFolder ends in a separator. A missing proxy.ini means no proxy; a protected password that cannot be
// unprotected gives an empty one; a password stored in the clear is used as it stands.
PROXYTYPE ReadProxySettings(const QString& appFolder);

// "Main" "UserName" of tdw.ini, or the default account name when the file or the key is missing.
QString ReadUpdateUserName(const QString& appFolder);

}  // namespace tdw::launcher
