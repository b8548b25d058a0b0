#include "mainwindow/frameerrormessage.h"

TframeErrorMessage* frameErrorMessage = nullptr;

TframeErrorMessage::TframeErrorMessage(QWidget* owner) : QFrame(owner) {
  frameErrorMessage = this;
  setObjectName(QStringLiteral("frameErrorMessage"));
}

TframeErrorMessage::~TframeErrorMessage() {
  if (frameErrorMessage == this) frameErrorMessage = nullptr;
}
