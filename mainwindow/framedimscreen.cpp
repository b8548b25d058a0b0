#include "mainwindow/framedimscreen.h"

#include "chart/chartglobals.h"
#include "core/globals.h"
#include "widgets/floatingframe.h"

#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TframeDimScreen* frameDimScreen = nullptr;

TframeDimScreen::TframeDimScreen(QWidget* owner) : QFrame(owner) {
  frameDimScreen = this;
  setObjectName(QStringLiteral("frameDimScreen"));
  setFixedSize(45, 240);
  setAutoFillBackground(true);

  btnLight = new QToolButton(this);
  btnLight->setObjectName(QStringLiteral("btnLight"));
  btnLight->setEnabled(false);
  btnLight->setAutoRaise(true);
  btnDark = new QToolButton(this);
  btnDark->setObjectName(QStringLiteral("btnDark"));
  btnDark->setEnabled(false);
  btnDark->setAutoRaise(true);

  trackBar = new QSlider(Qt::Vertical, this);
  trackBar->setObjectName(QStringLiteral("trackBar"));
  trackBar->setRange(0, kMaxDim);
  trackBar->setTickPosition(QSlider::NoTicks);
  // The minimum at the top, as the bright end.
  trackBar->setInvertedAppearance(true);
  trackBar->setInvertedControls(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(btnLight, 0, Qt::AlignHCenter);
  layout->addWidget(trackBar, 1, Qt::AlignHCenter);
  layout->addWidget(btnDark, 0, Qt::AlignHCenter);

  connect(trackBar, &QSlider::valueChanged, this, &TframeDimScreen::trackBarChange);
  setVisible(false);
}

TframeDimScreen::~TframeDimScreen() {
  if (frameDimScreen == this) frameDimScreen = nullptr;
}

void TframeDimScreen::trackBarChange(int position) {
  settings.dimScreen = position;
  CadUpdate(cadDrawing);
}

void TframeDimScreen::Toggle(QWidget* host, int buttonLeft, int statusBarTop) {
  if (Shown()) {
    tdw::HideFloatingFrame(this);
    return;
  }
  tdw::ShowFloatingFrame(this, host, QPoint(buttonLeft + 1, statusBarTop - 2 - height()));
}

bool TframeDimScreen::Shown() const { return tdw::FloatingFrameShown(this); }
