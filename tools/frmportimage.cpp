#include "tools/frmportimage.h"

TfrmPortImage* frmPortImage = nullptr;

TfrmPortImage::TfrmPortImage(QWidget* owner) : QDialog(owner) {
  frmPortImage = this;
  setObjectName(QStringLiteral("frmPortImage"));
  setWindowTitle(QStringLiteral("Image for port: "));
}

TfrmPortImage::~TfrmPortImage() {
  if (frmPortImage == this) frmPortImage = nullptr;
}
