/*
 * Shows a port picture in a fixed-size modal dialog. TPortPicture keeps a QImage and paints it at
 * its top left through FitPicture, which shrinks only a picture larger than the widget. The dialog
 * fixes the picture area at 640 by 480 and closes on its button.
 */
#include "tools/frmportimage.h"
#include "widgets/defaultbutton.h"

#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPortImage* frmPortImage = nullptr;

// Examples for a 640x480 area: a 1280x960 picture gives 640x480, an 800x400 picture gives 640x320,
// and a 300x200 picture keeps 300x200. An empty size on either side gives an empty rectangle.
QRect FitPicture(QSize picture, QSize area) {
  if (picture.isEmpty() || area.isEmpty()) return {};
  if (picture.width() <= area.width() && picture.height() <= area.height()) return {QPoint(0, 0), picture};
  return {QPoint(0, 0), picture.scaled(area, Qt::KeepAspectRatio)};
}

TPortPicture::TPortPicture(QWidget* parent) : QWidget(parent) {}

void TPortPicture::setPicture(const QImage& picture) {
  picture_ = picture;
  // Schedules a repaint, so a new or emptied picture shows at once.
  update();
}

void TPortPicture::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  // Smooths the drawing when a large picture is drawn shrunk.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(FitPicture(picture_.size(), size()), picture_);
}

TfrmPortImage::TfrmPortImage(QWidget* owner) : QDialog(owner) {
  frmPortImage = this;
  setObjectName(QStringLiteral("frmPortImage"));
  setWindowTitle(QStringLiteral("Image for port: "));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* sPanel1 = new QFrame(this);
  sPanel1->setObjectName(QStringLiteral("sPanel1"));
  sPanel1->setFrameShape(QFrame::StyledPanel);
  auto* panelLayout = new QVBoxLayout(sPanel1);
  panelLayout->setContentsMargins(2, 2, 2, 2);
  imgPortPhoto = new TPortPicture(sPanel1);
  imgPortPhoto->setObjectName(QStringLiteral("imgPortPhoto"));
  imgPortPhoto->setFixedSize(640, 480);
  panelLayout->addWidget(imgPortPhoto);

  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setFixedSize(120, 25);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 3);
  layout->setSpacing(3);
  layout->addWidget(sPanel1);
  layout->addWidget(btnClose, 0, Qt::AlignHCenter);
  setFixedSize(646, 517);

  connect(btnClose, &QPushButton::clicked, this, &TfrmPortImage::btnCloseClick);
  tdw::MakeDefaultButton(btnClose);  // Enter runs it, wherever the focus is
}

TfrmPortImage::~TfrmPortImage() {
  if (frmPortImage == this) frmPortImage = nullptr;
}

// Closing the dialog also ends a modal run of it.
void TfrmPortImage::btnCloseClick() { close(); }
