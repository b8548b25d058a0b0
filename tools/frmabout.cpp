/*
 * Shows the about window: a drawn logo, the title, a fixed description, the credits and a group of
 * account and system details, with OK to close. The constructor only builds the widgets; each
 * FormActivate refills them from the globals, from memoryStatus and from the translator.
 * SystemMemoryStatus takes total and fallback available memory from sysinfo, then replaces
 * available with MemAvailable from /proc/meminfo when that parses; MebibyteText rounds both for
 * display. The global frmAbout is set first in the constructor and cleared by the destructor.
 */
#include "tools/frmabout.h"

#include "core/datatables.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/translator.h"
#include "platform/atomicfile.h"
#include "widgets/defaultbutton.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/sysinfo.h>

#include <charconv>
#include <optional>
#include <string_view>

TfrmAbout* frmAbout = nullptr;

namespace {

// One text colour shared by every label made with makeLabel and by the credits memo.
const QColor kSlate(67, 76, 88);

// "MemAvailable:  123456 kB" of the kernel's memory summary, in bytes; nothing when it is not there.
std::optional<std::uint64_t> meminfoAvailable() {
  const auto text = tdw::readFileBytes("/proc/meminfo");
  if (!text) return std::nullopt;
  const std::string_view all(*text);
  const std::string_view key = "MemAvailable:";
  const auto at = all.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // Only spaces are skipped after the key; any other character before the digits makes the parse
  // below fail, so nothing is returned.
  std::size_t i = at + key.size();
  while (i < all.size() && all[i] == ' ') ++i;
  std::uint64_t kib = 0;
  // from_chars reads the leading decimal digits and stops at " kB": "MemAvailable:  123456 kB"
  // gives 123456, which is 126418944 bytes.
  const auto [end, ec] = std::from_chars(all.data() + i, all.data() + all.size(), kib);
  // No digits at all also counts as absent, so the caller keeps the sysinfo estimate.
  if (ec != std::errc() || end == all.data() + i) return std::nullopt;
  // The kernel's kB in this file is 1024 bytes.
  return kib * 1024u;
}

// Bold is set explicitly either way, so every label gets a defined weight; all of them share the
// kSlate text colour.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, bool bold) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setBold(bold);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, kSlate);
  l->setPalette(p);
  return l;
}

// The logo: the program's name on a band of the skin's colours, 285 x 32 pixels.
QPixmap logo() {
  QPixmap pixmap(285, 32);
  // A transparent fill keeps the pixels outside the rounded corners see-through.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, 285, 0);
  band.setColorAt(0, QColor(18, 76, 128));
  band.setColorAt(1, QColor(64, 148, 204));
  painter.setBrush(band);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(0, 0, 285, 32), 6, 6);
  painter.setPen(Qt::white);
  QFont f = painter.font();
  f.setPixelSize(20);
  f.setBold(true);
  painter.setFont(f);
  painter.drawText(QRect(0, 0, 285, 32), Qt::AlignCenter, QStringLiteral("TIDEWISE"));
  return pixmap;
}

}  // namespace

TMemoryStatus SystemMemoryStatus() {
  TMemoryStatus status;
  struct sysinfo si {};
  if (sysinfo(&si) == 0) {
    // sysinfo reports its counts in mem_unit units; 0 is treated as 1 byte, so the products below
    // stay usable.
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    status.total = static_cast<std::uint64_t>(si.totalram) * unit;
    // Fallback only: free plus buffer RAM, which the MemAvailable figure replaces when it can be
    // read.
    status.available = (static_cast<std::uint64_t>(si.freeram) + si.bufferram) * unit;
  }
  // If sysinfo fails and MemAvailable is missing too, both fields stay 0 and show as "0 MB".
  if (const auto available = meminfoAvailable()) status.available = *available;
  return status;
}

QString MebibyteText(std::uint64_t bytes) { return QString::number((bytes >> 20) + ((bytes >> 19) & 1u)); }

TfrmAbout::TfrmAbout(QWidget* owner) : TToolWindow(owner) {
  // Set before any widget is built, so the global refers to this window as soon as construction
  // starts.
  frmAbout = this;
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(logo());
  Image1->setAlignment(Qt::AlignCenter);
  // Left empty here; FormActivate writes ApplicationTitle into it on every showing.
  lblTitle = makeLabel(this, "lblTitle", {}, true);
  QFont title = lblTitle->font();
  title.setPixelSize(16);
  lblTitle->setFont(title);
  lblTitle->setAlignment(Qt::AlignCenter);
  QLabel* about = makeLabel(this, "lblAbout",
                            QStringLiteral("A viewer of ship traffic reported by AIS:\n"
                                           "vessels, ports and aids to navigation\n"
                                           "on a world chart, street maps and imagery.\n"
                                           "Data from the Tidewise data server."),
                            false);
  about->setAlignment(Qt::AlignCenter);
  lblCredits = makeLabel(this, "lblCredits", QStringLiteral("CREDITS:"), false);
  memoCredits = new QPlainTextEdit(this);
  memoCredits->setObjectName(QStringLiteral("memoCredits"));
  memoCredits->setReadOnly(true);
  memoCredits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoCredits->setFixedHeight(70);
  QPalette memo = memoCredits->palette();
  memo.setColor(QPalette::Base, QColor(232, 240, 246));
  memo.setColor(QPalette::Text, kSlate);
  memoCredits->setPalette(memo);

  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("sGroupBox1"));
  auto* rows = new QFormLayout(group);
  lblUserName = makeLabel(group, "lblUserName", {}, true);
  lblOS = makeLabel(group, "lblOS", {}, true);
  lblScreen = makeLabel(group, "lblScreen", {}, true);
  lblMemTotal = makeLabel(group, "lblMemTotal", {}, true);
  lblMemAvail = makeLabel(group, "lblMemAvail", {}, true);
  // Caption texts paired with the value labels they describe; the form layout puts each pair on
  // one row in this order.
  const std::pair<const char*, QLabel*> captions[] = {{"Username:", lblUserName},
                                                      {"Operating system:", lblOS},
                                                      {"Screen resolution:", lblScreen},
                                                      {"Total memory:", lblMemTotal},
                                                      {"Available memory:", lblMemAvail}};
  for (const auto& [caption, value] : captions) {
    // Caption labels get an empty object name and normal weight; only the values are bold.
    rows->addRow(makeLabel(group, "", QString::fromLatin1(caption), false), value);
  }

  btnClose = new QPushButton(QStringLiteral("OK"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Image1);
  layout->addWidget(lblTitle);
  layout->addWidget(about);
  layout->addWidget(lblCredits);
  layout->addWidget(memoCredits);
  layout->addWidget(group);
  layout->addLayout(buttons);
  // Fixed at 340 pixels, which leaves room for the 285-pixel logo plus the layout margins.
  setFixedWidth(340);

  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  tdw::MakeDefaultButton(btnClose);  // Enter runs it, wherever the focus is
}

TfrmAbout::~TfrmAbout() {
  // Cleared only when the global still refers to this window, so destroying an older instance
  // cannot wipe a newer one's pointer.
  if (frmAbout == this) frmAbout = nullptr;
}

void TfrmAbout::FormActivate() {
  lblTitle->setText(ApplicationTitle());
  // An empty memoryStatus function yields zeros instead of throwing, and the labels then read "0
  // MB".
  const TMemoryStatus memory = memoryStatus ? memoryStatus() : TMemoryStatus{};
  // The rounded numbers are kept in memTotalText and memAvailText without the unit, which is added
  // only on the labels.
  memTotalText = MebibyteText(memory.total);
  memAvailText = MebibyteText(memory.available);
  lblUserName->setText(params.userName.get());
  lblOS->setText(params.winVer);  // the kernel's name and release
  lblScreen->setText(screenText);
  lblMemTotal->setText(memTotalText + QStringLiteral(" MB"));
  lblMemAvail->setText(memAvailText + QStringLiteral(" MB"));
  // Without a translator the credits memo is cleared.
  memoCredits->setPlainText(translator ? translator->Credits : QString());
}

void TfrmAbout::btnCloseClick() { accept(); }

// Every kind of dismissal closes the box through the same accept as OK.
void TfrmAbout::DismissRequested(Dismiss) { btnCloseClick(); }
