// The launcher: brings the viewer's installation in its own folder up to date, then starts the viewer.
#include "launcher/frmmain.h"
#include "platform/guarded.h"
#include "tdw_build_settings.h"

#include <QApplication>
#include <QMessageBox>

#include <clocale>
#include <exception>

int main(int argc, char** argv) {
  // Event delivery is guarded: an exception in a handler is shown, not the end of the process.
  tdw::GuardedApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  // The viewer uses the same name, so both programs share one group on the task bar.
  QGuiApplication::setDesktopFileName(QStringLiteral("tidewise"));
  // The application name is the X11 window class, which the desktop entry's StartupWMClass names.
  QApplication::setApplicationName(QString::fromLatin1(tdw::build::WindowClass));
  QApplication::setApplicationDisplayName(QStringLiteral("Tidewise - Launcher"));
  try {
    tdw::launcher::TfrmMain window;
    window.show();
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Tidewise - Launcher"), QString::fromLocal8Bit(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, QStringLiteral("Tidewise - Launcher"), QString());
  }
  return 1;
}
