#include "mainwindow/frmpersonalmessage.h"

#include "widgets/centre.h"

#include "platform/fonts.h"
#include "widgets/defaultbutton.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>

TfrmPersonalMessage* frmPersonalMessage = nullptr;

namespace tdw {

PersonalMessageParts ParsePersonalMessage(const QString& message) {
  PersonalMessageParts parts;
  if (message.size() < 6) return parts;
  parts.shown = true;
  const QString code = message.left(5).toUpper();
  if (code == QLatin1String("MSG01")) parts.picture = 1;
  else if (code == QLatin1String("MSG02")) parts.picture = 2;
  else if (code == QLatin1String("MSG03")) parts.picture = 3;
  const qsizetype feed = message.indexOf(QLatin1Char('\n'));  // 0-based: the 1-based position less one
  if (feed < 0) {
    parts.body = message;
    return parts;
  }
  // The title runs from the sixth character up to the one before the line feed; a line feed within the
  // first six characters leaves it empty.
  if (feed > 5) parts.title = message.mid(5, feed - 5);
  parts.body = message.mid(feed + 1);
  return parts;
}

}  // namespace tdw

namespace {

constexpr int kClientWidth = 568;
constexpr int kClientHeight = 396;
constexpr int kPicture = 32;

// The three message pictures, drawn here: information (blue disc), notice (amber triangle), important
// (red disc).
QPixmap messagePicture(int kind) {
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(kPicture, kPicture) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(1.5, 1.5, kPicture - 3, kPicture - 3);
  QFont font = tdw::makeFont(QStringLiteral("Tahoma"), 15, true);
  font.setPixelSize(20);
  p.setFont(font);
  if (kind == 2) {
    QPainterPath triangle;
    triangle.moveTo(kPicture / 2.0, 2);
    triangle.lineTo(kPicture - 1.5, kPicture - 3);
    triangle.lineTo(1.5, kPicture - 3);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1.2));
    p.setBrush(QColor(0xf5, 0xb0, 0x1a));
    p.drawPath(triangle);
    p.setPen(QColor(0x2b, 0x1d, 0x00));
    p.drawText(QRectF(0, 7, kPicture, kPicture - 8), Qt::AlignCenter, QStringLiteral("!"));
    return pixmap;
  }
  const QColor fill = kind == 1 ? QColor(0x1f, 0x6f, 0xc5) : QColor(0xc8, 0x2a, 0x2a);
  p.setPen(QPen(fill.darker(140), 1.2));
  p.setBrush(fill);
  p.drawEllipse(box);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, kind == 1 ? QStringLiteral("i") : QStringLiteral("!"));
  return pixmap;
}

QLabel* makePicture(QWidget* parent, const QString& name, int kind) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(16, 16, kPicture, kPicture);
  label->setPixmap(messagePicture(kind));
  label->hide();
  return label;
}

}  // namespace

TfrmPersonalMessage::TfrmPersonalMessage(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  frmPersonalMessage = this;
  setObjectName(QStringLiteral("frmPersonalMessage"));
  setWindowTitle(QStringLiteral("Tidewise Message"));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(tdw::makeFont(QStringLiteral("Tahoma"), 8));

  img1 = makePicture(this, QStringLiteral("img1"), 1);
  img2 = makePicture(this, QStringLiteral("img2"), 2);
  img3 = makePicture(this, QStringLiteral("img3"), 3);

  lblMessageTitle = new QLabel(this);
  lblMessageTitle->setObjectName(QStringLiteral("lblMessageTitle"));
  lblMessageTitle->setTextFormat(Qt::PlainText);
  lblMessageTitle->setWordWrap(true);
  lblMessageTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblMessageTitle->setFont(tdw::makeFont(QStringLiteral("Tahoma"), 10, true));
  lblMessageTitle->setGeometry(60, 12, kClientWidth - 76, 40);

  txtMessageBody = new QPlainTextEdit(this);
  txtMessageBody->setObjectName(QStringLiteral("txtMessageBody"));
  txtMessageBody->setReadOnly(true);
  txtMessageBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtMessageBody->setGeometry(16, 60, kClientWidth - 32, kClientHeight - 60 - 52);
  QPalette white = txtMessageBody->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Text, Qt::black);
  txtMessageBody->setPalette(white);

  btnClose = new QPushButton(QStringLiteral("OK"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(kClientWidth - 16 - 88, kClientHeight - 16 - 26, 88, 26);
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, &TfrmPersonalMessage::btnCloseClick);
  tdw::MakeDefaultButton(btnClose);  // Enter runs it, wherever the focus is
}

TfrmPersonalMessage::~TfrmPersonalMessage() {
  if (frmPersonalMessage == this) frmPersonalMessage = nullptr;
}

int TfrmPersonalMessage::ShowMessage(const QString& message) {
  Message = message;
  return exec();
}

void TfrmPersonalMessage::FormShow() {
  img1->hide();
  img2->hide();
  img3->hide();
  const tdw::PersonalMessageParts parts = tdw::ParsePersonalMessage(Message);
  if (!parts.shown) return;
  if (parts.picture == 1) img1->show();
  if (parts.picture == 2) img2->show();
  if (parts.picture == 3) img3->show();
  // A title line ended by CR LF shows without its CR; the body shows its line breaks in any form.
  QString title = parts.title;
  if (title.endsWith(QLatin1Char('\r'))) title.chop(1);
  lblMessageTitle->setText(title);
  QString body = parts.body;
  body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  txtMessageBody->setPlainText(body);
}

void TfrmPersonalMessage::btnCloseClick() { accept(); }

void TfrmPersonalMessage::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
  CentreOnMainWindow(this);
}
