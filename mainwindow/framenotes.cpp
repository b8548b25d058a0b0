#include "mainwindow/framenotes.h"

TframeNotes* frameNotes = nullptr;

TframeNotes::TframeNotes(QWidget* owner) : QFrame(owner) {
  frameNotes = this;
  setObjectName(QStringLiteral("frameNotes"));
}

TframeNotes::~TframeNotes() {
  if (frameNotes == this) frameNotes = nullptr;
}
