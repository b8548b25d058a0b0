#include "widgets/centre.h"

#include "widgets/windowcalls.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CentreOnMainWindow(QWidget* window) {
  const QWidget* main = tdw::MainWindow();
  if (main && main->isVisible()) {
    window->move(main->frameGeometry().center() - window->rect().center());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
}
