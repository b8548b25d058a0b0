/*
 * Builds the note frame and keeps its memo within kMaxLength UTF-16 units. Every textChanged runs
 * sMemo1Change, which cuts the text, puts the caret back and refreshes the counter. changing_
 * stops the handler's own setPlainText from running the handler again. SetText and FocusMemo put
 * the caret at the end. frameNotes points at the frame built most recently, and that frame's
 * destructor clears it.
 */
#include "widgets/framenotes.h"

#include "widgets/floatingframe.h"
#include "platform/color.h"
#include "platform/fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

TframeNotes* frameNotes = nullptr;

TframeNotes::TframeNotes(QWidget* owner) : QFrame(owner) {
  frameNotes = this;
  setObjectName(QStringLiteral("frameNotes"));
  setFixedSize(336, 474);
  setAutoFillBackground(true);
  setFrameShape(QFrame::StyledPanel);

  lblVesselName = new QLabel(QStringLiteral("Add / Edit user note"), this);
  lblVesselName->setObjectName(QStringLiteral("lblVesselName"));
  lblVesselName->setTextFormat(Qt::PlainText);
  lblVesselName->setFont(tdw::makeFont(QStringLiteral("Tahoma"), 8, true));
  // Placeholder text, kept until the memo first changes or SetText runs.
  lblChars = new QLabel(QStringLiteral("200 / 1024"), this);
  lblChars->setObjectName(QStringLiteral("lblChars"));
  lblChars->setTextFormat(Qt::PlainText);
  lblChars->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  sMemo1 = new QPlainTextEdit(this);
  sMemo1->setObjectName(QStringLiteral("sMemo1"));
  sMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette memoPalette = sMemo1->palette();
  memoPalette.setColor(QPalette::Base, tdw::winColorToQColor(12581879));
  sMemo1->setPalette(memoPalette);

  auto* header = new QHBoxLayout();
  header->addWidget(lblVesselName, 1);
  header->addWidget(lblChars);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(header);
  layout->addWidget(sMemo1, 1);

  connect(sMemo1, &QPlainTextEdit::textChanged, this, &TframeNotes::sMemo1Change);
  // Starts hidden and without a host, so Shown() is false until the frame is shown on a window.
  setVisible(false);
}

TframeNotes::~TframeNotes() {
  if (frameNotes == this) frameNotes = nullptr;
}

void TframeNotes::sMemo1Change() {
  // This skips the textChanged raised by the setPlainText below; without it, the cut would run the
  // handler again.
  if (changing_) return;
  const QString text = sMemo1->toPlainText();
  if (text.size() > kMaxLength) {
    // Typing or pasting past the limit: keep the first kMaxLength units and the caret where it was
    // (at most at the end).
    changing_ = true;
    QTextCursor cursor = sMemo1->textCursor();
    // A caret at 1030 after a long paste becomes 1024; a caret at 10 stays at 10.
    const int position = std::min(cursor.position(), kMaxLength);
    QString kept = text.left(kMaxLength);
    // Never split a surrogate pair.
    if (kept.size() == kMaxLength && kept.back().isHighSurrogate()) kept.chop(1);
    sMemo1->setPlainText(kept);
    cursor = sMemo1->textCursor();
    // Clamped again because dropping a high surrogate leaves kept at 1023, and a caret at 1024
    // would then point past the end.
    cursor.setPosition(std::min(position, static_cast<int>(kept.size())));
    sMemo1->setTextCursor(cursor);
    changing_ = false;
  }
  // Counted after any cut, so the counter never shows more than 1024 / 1024.
  lblChars->setText(QStringLiteral("%1 / %2").arg(sMemo1->toPlainText().size()).arg(kMaxLength));
}

void TframeNotes::SetText(const QString& text) {
  sMemo1->setPlainText(text);  // the change handler cuts it and counts
  QTextCursor cursor = sMemo1->textCursor();
  cursor.movePosition(QTextCursor::End);
  sMemo1->setTextCursor(cursor);
  sMemo1->ensureCursorVisible();
  // By now the text is within kMaxLength, so this run only rewrites the counter.
  sMemo1Change();
}

QString TframeNotes::Text() const { return sMemo1->toPlainText(); }

void TframeNotes::FocusMemo() {
  QTextCursor cursor = sMemo1->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.clearSelection();
  sMemo1->setTextCursor(cursor);
  sMemo1->ensureCursorVisible();
  sMemo1->setFocus(Qt::OtherFocusReason);
}

bool TframeNotes::Shown() const { return tdw::FloatingFrameShown(this); }
