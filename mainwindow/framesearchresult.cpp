#include "mainwindow/framesearchresult.h"

TframeSearchResult* frameSearchResult = nullptr;

TframeSearchResult::TframeSearchResult(QWidget* owner) : QFrame(owner) {
  frameSearchResult = this;
  setObjectName(QStringLiteral("frameSearchResult"));
}

TframeSearchResult::~TframeSearchResult() {
  if (frameSearchResult == this) frameSearchResult = nullptr;
}
