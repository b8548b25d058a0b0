#include "mainwindow/frameatondetails.h"

TframeAtonDetails* frameAtonDetails = nullptr;

TframeAtonDetails::TframeAtonDetails(QWidget* owner) : QFrame(owner) {
  frameAtonDetails = this;
  setObjectName(QStringLiteral("frameAtonDetails"));
}

TframeAtonDetails::~TframeAtonDetails() {
  if (frameAtonDetails == this) frameAtonDetails = nullptr;
}
