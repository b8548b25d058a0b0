/*
 * A modal, read-only text viewer. ShowDetails keeps the text as given, shows a copy with LF line
 * ends and blocks in runModal until OK. Copy All puts the caption, a blank line and the original
 * text on the clipboard. OK empties the memo and the stored text before closing.
 */
#include "tools/frminmarsatdetails.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/guarded.h"
#include "widgets/defaultbutton.h"

TfrmInmarsatDetails* frmInmarsatDetails = nullptr;

TfrmInmarsatDetails::TfrmInmarsatDetails(QWidget* owner) : TToolWindow(owner) {
  frmInmarsatDetails = this;
  setObjectName(QStringLiteral("frmInmarsatDetails"));
  setWindowTitle(QStringLiteral("Inmarsat Details"));
  resize(360, 300);
  auto* root = new QVBoxLayout(this);
  memoInmarSat = new QPlainTextEdit(this);
  memoInmarSat->setObjectName(QStringLiteral("memoInmarSat"));
  memoInmarSat->setReadOnly(true);
  memoInmarSat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoInmarSat->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
  root->addWidget(memoInmarSat, 1);
  pnlBtn = new QWidget(this);
  pnlBtn->setObjectName(QStringLiteral("pnlBtn"));
  auto* buttons = new QHBoxLayout(pnlBtn);
  buttons->setContentsMargins(0, 0, 0, 0);
  btnCopyAll = new QPushButton(QStringLiteral("Copy All"), pnlBtn);
  btnCopyAll->setObjectName(QStringLiteral("btnCopyAll"));
  btnOK = new QPushButton(QStringLiteral("OK"), pnlBtn);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  buttons->addWidget(btnCopyAll);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  root->addWidget(pnlBtn);
  connect(btnOK, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnOKClick(); }); });
  connect(btnCopyAll, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnCopyAllClick(); }); });
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmInmarsatDetails::~TfrmInmarsatDetails() {
  if (frmInmarsatDetails == this) frmInmarsatDetails = nullptr;
}

void TfrmInmarsatDetails::ShowDetails(const QString& caption, const QString& text) {
  setWindowTitle(caption);
  text_ = text;
  QString shown = text;
  // "A\r\nB\r\n" is shown as "A\nB": CR LF becomes LF, then one final line end is dropped.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);  // the memo has no line after the last
  memoInmarSat->setPlainText(shown);
  runModal();
}

// exec blocks until accept or reject; subclasses may override runModal.
void TfrmInmarsatDetails::runModal() { exec(); }

void TfrmInmarsatDetails::btnOKClick() {
  memoInmarSat->clear();
  text_.clear();
  accept();
}

void TfrmInmarsatDetails::btnCopyAllClick() {
  // CR LF joins the caption to the text, matching the line ends text_ keeps; caption X and text
  // "A\r\n" give "X\r\n\r\nA\r\n".
  QGuiApplication::clipboard()->setText(windowTitle() + QStringLiteral("\r\n\r\n") + text_);
}
