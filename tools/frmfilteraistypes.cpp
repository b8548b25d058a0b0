/*
 * A modal checklist of AIS ship-type categories, one item per category in category order.
 * FormActivate keeps the opening checks in saved_. OK counts the checks, refuses an empty choice
 * and commits; Cancel restores saved_ and commits that. committed_ therefore holds the list as it
 * stood when the window last closed, and IsTypeShown reads only committed_. The constructor
 * publishes two toolWindowCalls entries that reach the window through its global pointer, and the
 * destructor removes them.
 */
#include "tools/frmfilteraistypes.h"

#include "core/translator.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "tools/linklabel.h"
#include "widgets/windowcalls.h"
#include "widgets/defaultbutton.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TfrmFilterAISTypes* frmFilterAISTypes = nullptr;

TfrmFilterAISTypes::TfrmFilterAISTypes(QWidget* owner) : TToolWindow(owner) {
  frmFilterAISTypes = this;
  setObjectName(QStringLiteral("frmFilterAISTypes"));
  setWindowTitle(QStringLiteral("AIS Types filter"));
  // A tool window without border icons: Esc is its only way out besides the buttons.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  SelectedTypes = new QListWidget(this);
  SelectedTypes->setObjectName(QStringLiteral("SelectedTypes"));
  // Item i is category i, the index that checks and setChecks use; every item starts unchecked.
  for (const char16_t* text : tdw::kAisTypeCategoryTexts) {
    auto* item = new QListWidgetItem(QString::fromUtf16(text), SelectedTypes);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  lblCheckAll = new TLinkLabel(QStringLiteral("Check all"), this, true);
  lblCheckAll->setObjectName(QStringLiteral("lblCheckAll"));
  lblUnCheckAll = new TLinkLabel(QStringLiteral("Uncheck all"), this, true);
  lblUnCheckAll->setObjectName(QStringLiteral("lblUnCheckAll"));
  QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, btnCancel);

  auto* links = new QHBoxLayout;
  links->addWidget(lblCheckAll);
  links->addStretch(1);
  links->addWidget(lblUnCheckAll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(SelectedTypes, 1);
  layout->addLayout(links);
  layout->addLayout(buttons);
  setFixedSize(208, 194);

  connect(lblCheckAll, &TLinkLabel::clicked, this, [this] { tdw::guarded([this] { lblCheckAllClick(); }); });
  connect(lblUnCheckAll, &TLinkLabel::clicked, this, [this] { tdw::guarded([this] { lblUnCheckAllClick(); }); });
  connect(SelectedTypes, &QListWidget::itemDoubleClicked, this, [this] { tdw::guarded([this] { SelectedTypesDblClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnOKClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnCancelClick(); }); });

  // With no window, every type counts as shown.
  toolWindowCalls.isTypeShown = [](std::uint8_t type) { return !frmFilterAISTypes || frmFilterAISTypes->IsTypeShown(type); };
  // Moves the window to topLeft and shows it modally. Returns false when there is no window or the
  // showing ended in Cancel. Passes Changed back through `changed`, which is cleared first so that
  // a missing window reports no change.
  toolWindowCalls.typeFilter = [](QPoint topLeft, bool& changed) {
    changed = false;
    if (!frmFilterAISTypes) return false;
    frmFilterAISTypes->move(topLeft);
    tdw::ShowModal(*frmFilterAISTypes);
    changed = frmFilterAISTypes->Changed;
    return !frmFilterAISTypes->Cancelled;
  };
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmFilterAISTypes::~TfrmFilterAISTypes() {
  if (frmFilterAISTypes == this) {
    frmFilterAISTypes = nullptr;
    toolWindowCalls.isTypeShown = nullptr;
    toolWindowCalls.typeFilter = nullptr;
  }
}

bool TfrmFilterAISTypes::IsTypeShown(std::uint8_t type) const { return tdw::AisTypeShown(committed_, committedCount_, type); }

TfrmFilterAISTypes::States TfrmFilterAISTypes::checks() const {
  States s{};
  for (int i = 0; i < tdw::kAisTypeCategoryCount; ++i) {
    s[static_cast<std::size_t>(i)] = SelectedTypes->item(i)->checkState() == Qt::Checked;
  }
  return s;
}

void TfrmFilterAISTypes::setChecks(const States& states) {
  for (int i = 0; i < tdw::kAisTypeCategoryCount; ++i) {
    SelectedTypes->item(i)->setCheckState(states[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  }
}

void TfrmFilterAISTypes::setAll(bool checked) {
  States s{};
  s.fill(checked);
  setChecks(s);
}

void TfrmFilterAISTypes::commit() {
  // Callers set CheckedCount before calling, since it is copied here along with the checks.
  committed_ = checks();
  committedCount_ = CheckedCount;
}

void TfrmFilterAISTypes::FormActivate() {
  Cancelled = false;
  // The snapshot that Cancel restores and OK compares against.
  saved_ = checks();
}

void TfrmFilterAISTypes::lblCheckAllClick() { setAll(true); }

void TfrmFilterAISTypes::lblUnCheckAllClick() { setAll(false); }

void TfrmFilterAISTypes::SelectedTypesDblClick() {
  QListWidgetItem* item = SelectedTypes->currentItem();
  if (item) item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Three items checked give CheckedCount 3. With none checked, the warning shows and the window
// stays open; committed_ keeps its earlier value, though CheckedCount and Changed already hold the
// new ones.
void TfrmFilterAISTypes::btnOKClick() {
  const States now = checks();
  CheckedCount = static_cast<int>(std::count(now.begin(), now.end(), true));
  Changed = now != saved_;
  Cancelled = false;
  if (CheckedCount == 0) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(QStringLiteral("eSelectAisType")));
    return;
  }
  commit();
  accept();
}

void TfrmFilterAISTypes::btnCancelClick() {
  // The opening checks come back and are committed, so IsTypeShown answers from the checks the
  // window opened with.
  setChecks(saved_);
  CheckedCount = static_cast<int>(std::count(saved_.begin(), saved_.end(), true));
  Cancelled = true;
  commit();
  reject();
}

// Esc and the title bar take the Cancel path.
void TfrmFilterAISTypes::DismissRequested(Dismiss) { btnCancelClick(); }
