/*
 * Manages the global refPoints vector and currentRefPoint. lstRP mirrors the vector row for row,
 * and each action changes the vector and the list at the same row. select then moves the selection
 * with signals blocked, currentRefPoint is set directly, and showActivePoint refreshes the group
 * box. Only a selection change made by the user reaches lstRPClick. Editing opens frmRefPointEdit
 * modally, and that window works on refPoints[currentRefPoint].
 */
#include "tools/frmrefpoints.h"

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/translator.h"
#include "platform/checkedformat.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "tools/frmrefpointedit.h"
#include "widgets/defaultbutton.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

TfrmRefPoints* frmRefPoints = nullptr;

namespace {

// Looks up a translation key given as a Latin-1 literal.
QString tr_(const char* key) { return translateText(QString::fromLatin1(key)); }

QPushButton* makeButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  // Without auto-default, Enter does not press whichever button has the focus; this goes with
  // NoDefaultButton at the end of the constructor.
  b->setAutoDefault(false);
  return b;
}

QLabel* makeValue(QWidget* parent, const char* name) {
  // Shows "N/A" until showActivePoint first sets or clears it.
  auto* l = new QLabel(QStringLiteral("N/A"), parent);
  l->setObjectName(QString::fromLatin1(name));
  // Plain text, so a point name is never read as markup.
  l->setTextFormat(Qt::PlainText);
  QFont bold = l->font();
  bold.setBold(true);
  l->setFont(bold);
  return l;
}

}  // namespace

TfrmRefPoints::TfrmRefPoints(QWidget* owner) : TToolWindow(owner) {
  frmRefPoints = this;
  setObjectName(QStringLiteral("frmRefPoints"));
  setWindowTitle(QStringLiteral("Reference Points"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lstRP = new QListWidget(this);
  lstRP->setObjectName(QStringLiteral("lstRP"));
  btnNew = makeButton(this, "btnNew", "New");
  btnChange = makeButton(this, "btnChange", "Edit");
  btnUp = makeButton(this, "btnUp", "Position Up");
  btnDown = makeButton(this, "btnDown", "Position Down");
  btnDelete = makeButton(this, "btnDelete", "Delete");
  btnClose = makeButton(this, "btnClose", "Close");

  auto* current = new QGroupBox(QStringLiteral("Current Reference Point"), this);
  current->setObjectName(QStringLiteral("groupBoxCurrent"));
  lblRPName = makeValue(current, "lblRPName");
  lblRPLat = makeValue(current, "lblRPLat");
  lblRPLon = makeValue(current, "lblRPLon");
  auto* form = new QFormLayout(current);
  const std::pair<const char*, QLabel*> rows[] = {{"Name:", lblRPName}, {"Latitude:", lblRPLat}, {"Longitude:", lblRPLon}};
  for (const auto& [caption, value] : rows) form->addRow(QString::fromLatin1(caption), value);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnNew, btnChange, btnUp, btnDown, btnDelete}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* top = new QHBoxLayout;
  top->addWidget(lstRP, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(current);
  resize(344, 397);

  connect(lstRP, &QListWidget::itemSelectionChanged, this, [this] { lstRPClick(); });
  connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
  connect(btnChange, &QPushButton::clicked, this, [this] { btnChangeClick(); });
  connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
  connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  tdw::NoDefaultButton(this);  // no OK: Enter in a field or list closes nothing
}

TfrmRefPoints::~TfrmRefPoints() {
  if (frmRefPoints == this) frmRefPoints = nullptr;
}

void TfrmRefPoints::FormActivate() {
  const QSignalBlocker quiet(lstRP);
  lstRP->clear();
  for (const TREFPOINT& r : refPoints) lstRP->addItem(r.name);
  // After a refill no row is selected, while currentRefPoint and the labels keep their earlier
  // values.
  lstRP->setCurrentRow(-1);
}

int TfrmRefPoints::selectedRow() const {
  const QListWidgetItem* item = lstRP->currentItem();
  // A current item can exist without being selected; it then counts as no selection (-1), so Edit
  // and Delete warn.
  return item && item->isSelected() ? lstRP->row(item) : -1;
}

// Selects a row (-1: none) without running the click handler.
void TfrmRefPoints::select(int row) {
  const QSignalBlocker quiet(lstRP);
  lstRP->setCurrentRow(row);
  // Setting the row to -1 alone can leave a selection behind, so it is cleared explicitly.
  if (row < 0) lstRP->clearSelection();
}

void TfrmRefPoints::showActivePoint() {
  // Out of range, the three labels are left empty.
  if (currentRefPoint < 0 || currentRefPoint >= static_cast<std::int32_t>(refPoints.size())) {
    for (QLabel* l : {lblRPName, lblRPLat, lblRPLon}) l->clear();
    return;
  }
  const TREFPOINT& r = refPoints[static_cast<std::size_t>(currentRefPoint)];
  lblRPName->setText(r.name);
  lblRPLat->setText(r.point.LatText(0));
  lblRPLon->setText(r.point.LonText(0));
}

void TfrmRefPoints::lstRPClick() {
  const int row = selectedRow();
  // Losing the selection leaves the active point as it was.
  if (row < 0) return;
  currentRefPoint = row;
  showActivePoint();
}

void TfrmRefPoints::btnNewClick() {
  TREFPOINT point;
  point.name = QStringLiteral("<NEW POINT>");
  point.point.SetLat(0);
  point.point.SetLon(0);
  refPoints.push_back(point);
  lstRP->addItem(point.name);
  // The point was appended to the vector, so the last list row is its index in refPoints as well.
  const int row = lstRP->count() - 1;
  select(row);
  currentRefPoint = row;
  // select has already made the new row the selected one, which btnChangeClick requires.
  btnChangeClick();  // the new point stays even when the editor is closed without OK
}

void TfrmRefPoints::btnChangeClick() {
  const int row = selectedRow();
  if (row < 0) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, tr_("eRefPoints_NotSelected"));
    return;
  }
  if (frmRefPointEdit) tdw::ShowModal(*frmRefPointEdit);
  // The row's text is refreshed from the vector after the editor closes, in case the name changed;
  // the bounds test guards the index.
  if (row < static_cast<int>(refPoints.size())) lstRP->item(row)->setText(refPoints[static_cast<std::size_t>(row)].name);
  showActivePoint();
}

// Swaps both the vector and the list texts, and the selection and the active point follow the
// moved point. For example, moving row 2 up swaps rows 2 and 1 and leaves row 1 selected and
// active.
void TfrmRefPoints::swapRows(int row, int other) {
  std::swap(refPoints[static_cast<std::size_t>(row)], refPoints[static_cast<std::size_t>(other)]);
  lstRP->item(row)->setText(refPoints[static_cast<std::size_t>(row)].name);
  lstRP->item(other)->setText(refPoints[static_cast<std::size_t>(other)].name);
  select(other);
  currentRefPoint = other;
  showActivePoint();
}

void TfrmRefPoints::btnUpClick() {
  const int row = selectedRow();
  // Row 0 cannot move up, and -1 means nothing is selected.
  if (row > 0) swapRows(row, row - 1);
}

void TfrmRefPoints::btnDownClick() {
  const int row = selectedRow();
  // The last row cannot move down.
  if (row >= 0 && row + 1 < lstRP->count()) swapRows(row, row + 1);
}

void TfrmRefPoints::btnDeleteClick() {
  const int row = selectedRow();
  if (row < 0) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, tr_("eRefPoints_NotSelected"));
    return;
  }
  const QString question =
      tdw::FormatChecked(tr_("tRefPoints_Delete"), {refPoints[static_cast<std::size_t>(row)].name});
  if (!tdw::dialogs().askYesNo(this, question)) return;
  // Erases from the vector and then from the list at the same row, so the two stay matched.
  refPoints.erase(refPoints.begin() + row);
  {
    // Blocked so that the selection change caused by takeItem does not run lstRPClick with a
    // shifted row.
    const QSignalBlocker quiet(lstRP);
    delete lstRP->takeItem(row);
  }
  // The one before it; after the first item, the new first only when more than one item is left.
  const int next = row >= 1 ? row - 1 : (lstRP->count() >= 2 ? 0 : -1);
  select(next);
  currentRefPoint = next;
  showActivePoint();
}

// Closing accepts; every change has already been made in refPoints.
void TfrmRefPoints::btnCloseClick() { accept(); }
