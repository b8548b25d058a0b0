#include "mainwindow/framedimscreen.h"

TframeDimScreen* frameDimScreen = nullptr;

TframeDimScreen::TframeDimScreen(QWidget* owner) : QFrame(owner) {
  frameDimScreen = this;
  setObjectName(QStringLiteral("frameDimScreen"));
}

TframeDimScreen::~TframeDimScreen() {
  if (frameDimScreen == this) frameDimScreen = nullptr;
}
