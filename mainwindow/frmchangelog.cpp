#include "mainwindow/frmchangelog.h"

#include "widgets/centre.h"

#include "core/inifiles.h"
#include "mainwindow/rtfreader.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "widgets/defaultbutton.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <fstream>
#include <string>
#include <system_error>

TfrmChangeLog* frmChangeLog = nullptr;

namespace {
constexpr int kClientWidth = 787;
constexpr int kClientHeight = 526;
}  // namespace

TfrmChangeLog::TfrmChangeLog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  frmChangeLog = this;
  setObjectName(QStringLiteral("frmChangeLog"));
  setWindowTitle(QStringLiteral("Revision History"));
  setFixedSize(kClientWidth, kClientHeight);
  setMaximumSize(1024, 600);
  setFont(tdw::makeFont(QStringLiteral("Tahoma"), 8));

  txtChangeLog = new QTextEdit(this);
  txtChangeLog->setObjectName(QStringLiteral("txtChangeLog"));
  txtChangeLog->setReadOnly(true);
  txtChangeLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  txtChangeLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtChangeLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtChangeLog->setAcceptRichText(false);
  QPalette white = txtChangeLog->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Text, Qt::black);
  txtChangeLog->setPalette(white);
  txtChangeLog->document()->setDefaultFont(tdw::makeFont(QStringLiteral("Tahoma"), 10));

  btnClose = new QPushButton(QStringLiteral("OK"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setFixedSize(88, 26);
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, &TfrmChangeLog::btnCloseClick);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(txtChangeLog, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);

  std::error_code ec;
  const auto path = ProgramFilePath(QStringLiteral("changelog.rtf"));
  if (std::filesystem::is_regular_file(path, ec)) LoadChangeLog(path);
  tdw::MakeDefaultButton(btnClose);  // Enter runs it, wherever the focus is
}

TfrmChangeLog::~TfrmChangeLog() {
  if (frmChangeLog == this) frmChangeLog = nullptr;
}

bool TfrmChangeLog::LoadChangeLog(const std::filesystem::path& path) {
  QTextDocument* document = txtChangeLog->document();
  document->clear();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > static_cast<std::uintmax_t>(maxChangeLogBytes)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (!tdw::ReadRtf(bytes, *document)) txtChangeLog->setPlainText(tdw::cp1252ToQString(bytes));
  txtChangeLog->moveCursor(QTextCursor::Start);
  return true;
}

void TfrmChangeLog::btnCloseClick() { accept(); }

void TfrmChangeLog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnMainWindow(this);
}
