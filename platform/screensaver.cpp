#include "platform/screensaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include <cstdint>

namespace tdw {

namespace {
std::uint32_t cookie = 0;
}

void InhibitScreenSaver(bool inhibit) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                       QStringLiteral("org.freedesktop.ScreenSaver"), bus);
  if (!saver.isValid()) return;
  if (inhibit && cookie == 0) {
    QDBusReply<std::uint32_t> reply =
        saver.call(QStringLiteral("Inhibit"), QStringLiteral("tidewise"), QStringLiteral("following ship traffic"));
    if (reply.isValid()) cookie = reply.value();
  } else if (!inhibit && cookie != 0) {
    saver.call(QStringLiteral("UnInhibit"), cookie);
    cookie = 0;
  }
}

}  // namespace tdw
