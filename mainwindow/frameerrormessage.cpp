#include "mainwindow/frameerrormessage.h"

#include "core/translator.h"
#include "platform/fonts.h"
#include "widgets/floatingframe.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TframeErrorMessage* frameErrorMessage = nullptr;

TframeErrorMessage::TframeErrorMessage(QWidget* owner) : QFrame(owner) {
  frameErrorMessage = this;
  setObjectName(QStringLiteral("frameErrorMessage"));
  setFixedSize(416, 196);
  setAutoFillBackground(true);

  grpError = new QGroupBox(QStringLiteral("ERROR"), this);
  grpError->setObjectName(QStringLiteral("grpError"));
  grpError->setFont(tdw::makeFontByHeight(QStringLiteral("Tahoma"), -13, true));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->addWidget(grpError);

  // Texts come from the language file and the server's codes: shown as plain text.
  lblTitle = new QLabel(grpError);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  lblTitle->setTextFormat(Qt::PlainText);
  lblTitle->setAlignment(Qt::AlignCenter);
  lblTitle->setWordWrap(true);
  lblTitle->setMaximumHeight(57);
  lblTitle->setFont(tdw::makeFontByHeight(QStringLiteral("Tahoma"), -16, true));
  lblTitle->setAutoFillBackground(true);
  QPalette titlePalette = lblTitle->palette();
  titlePalette.setColor(QPalette::Window, QColor(255, 255, 0));
  titlePalette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  lblTitle->setPalette(titlePalette);

  auto* separator = new QFrame(grpError);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);

  lblMsg = new QLabel(grpError);
  lblMsg->setObjectName(QStringLiteral("lblMsg"));
  lblMsg->setTextFormat(Qt::PlainText);
  lblMsg->setWordWrap(true);
  lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblMsg->setFont(tdw::makeFontByHeight(QStringLiteral("Tahoma"), -13));

  auto* inner = new QVBoxLayout(grpError);
  inner->addWidget(lblTitle);
  inner->addWidget(separator);
  inner->addWidget(lblMsg, 1);

  setVisible(false);
}

TframeErrorMessage::~TframeErrorMessage() {
  if (frameErrorMessage == this) frameErrorMessage = nullptr;
}

void TframeErrorMessage::ShowError(int code) {
  const TError error = translateError(code);
  lblTitle->setText(error.value);
  lblMsg->setText(error.hint);
}

void TframeErrorMessage::ShowOn(QWidget* host, const QRect& chartPanel, int code) {
  if (code < 0) {
    Remove();
    return;
  }
  ShowError(code);
  tdw::ShowFloatingFrame(this, host, QPoint(chartPanel.left() + chartPanel.width() - width() - 5,
                                            chartPanel.top() + chartPanel.height() - height() - 5));
}

void TframeErrorMessage::Place(const QRect& chartPanel) {
  move(chartPanel.left() + chartPanel.width() - width() - 5, chartPanel.top() + chartPanel.height() - height() - 5);
}

void TframeErrorMessage::Remove() { tdw::HideFloatingFrame(this); }

bool TframeErrorMessage::Shown() const { return tdw::FloatingFrameShown(this); }
