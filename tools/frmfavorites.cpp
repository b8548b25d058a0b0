/*
 * Keeps the favourite-views window and the favoriteViews table in step. FormActivate rebuilds
 * lstFav from the table, and each handler changes the table row and the list item at the same
 * index. Adding captures the chart window's present extent through currentView. Renaming, deleting
 * and moving act only on the selected row. The Close button and DismissRequested both end in
 * accept, and FormClose writes the table with SaveFavoriteViews.
 */
#include "tools/frmfavorites.h"

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/mercator.h"
#include "core/tilecoords.h"
#include "core/translator.h"
#include "platform/cad/cad.h"
#include "platform/checkedformat.h"
#include "platform/dialogs.h"
#include "widgets/defaultbutton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

void FillFavoritesBox(QComboBox& box) {
  // The blocker lasts to the end of the function, so clear, addItems and setCurrentIndex(-1) emit
  // no index-change signals; a listener sees only the finished box.
  const QSignalBlocker quiet(&box);
  box.clear();
  QStringList names;
  names.reserve(static_cast<qsizetype>(favoriteViews.size()));
  for (const TFAVORITES& v : favoriteViews) names << v.name;
  box.addItems(names);
  box.setCurrentIndex(-1);
}

TfrmFavorites* frmFavorites = nullptr;

namespace {

QString tr_(const char* key) { return translateText(QString::fromLatin1(key)); }

// With autoDefault off, a focused button does not become the one Enter presses, in line with
// NoDefaultButton in the constructor.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

// The view the chart window shows now, as a favourite view without a name.
TFAVORITES currentView() {
  TFAVORITES v;
  double left = 0, bottom = 0, right = 0, top = 0;
  CadGetWinRect(cadDrawing, &left, &bottom, &right, &top);
  v.LatMax = YToLat(top, 0);
  v.LatMin = YToLat(bottom, 0);
  v.LonMin = XToLon(left, 0);
  v.LonMax = XToLon(right, 0);
  // The centre is the mean of the bounds, e.g. LatMin 50 and LatMax 54 give CLat 52.
  v.CLat = (v.LatMin + v.LatMax) / 2;
  v.CLon = (v.LonMin + v.LonMax) / 2;
  // In tile mode the stored zoom is the tile level in use; otherwise FavoriteViewZoom derives one
  // from the latitude span and the chart window's height in pixels.
  if (tileMode) {
    v.Zoom = TileZoom;
  } else {
    int width = 0, height = 0;
    CadGetWindowSize(cadWindow, &width, &height);
    v.Zoom = FavoriteViewZoom(v.LatMin, v.LatMax, height);
  }
  return v;
}

}  // namespace

TfrmFavorites::TfrmFavorites(QWidget* owner) : TToolWindow(owner) {
  frmFavorites = this;
  setObjectName(QStringLiteral("frmFavorites"));
  setWindowTitle(QStringLiteral("Favorite Views"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lstFav = new QListWidget(this);
  lstFav->setObjectName(QStringLiteral("lstFav"));
  btnAdd = makeButton(this, "btnAdd", QStringLiteral("Add current view"));
  btnChange = makeButton(this, "btnChange", QStringLiteral("Change name"));
  btnDelete = makeButton(this, "btnDelete", QStringLiteral("Delete"));
  btnUp = makeButton(this, "btnUp", QStringLiteral("Position Up"));
  btnDown = makeButton(this, "btnDown", QStringLiteral("Position Down"));
  btnClose = makeButton(this, "btnClose", QStringLiteral("Close"));

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnAdd, btnChange, btnDelete, btnUp, btnDown}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lstFav, 1);
  layout->addLayout(buttons);
  resize(420, 300);

  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnChange, &QPushButton::clicked, this, [this] { btnChangeClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
  connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  tdw::NoDefaultButton(this);  // no OK: Enter in a field or list closes nothing
}

TfrmFavorites::~TfrmFavorites() {
  if (frmFavorites == this) frmFavorites = nullptr;
}

// Rebuilt from the table on each activation, so the list starts in table order with nothing
// selected.
void TfrmFavorites::FormActivate() {
  lstFav->clear();
  for (const TFAVORITES& v : favoriteViews) lstFav->addItem(v.name);
}

void TfrmFavorites::FormClose() { SaveFavoriteViews(true); }

void TfrmFavorites::DismissRequested(Dismiss) { btnCloseClick(); }

// Returns -1 unless there is a current item that is also selected, so the handlers act only on a
// row the user sees highlighted.
int TfrmFavorites::selectedRow() const {
  const QListWidgetItem* item = lstFav->currentItem();
  return item && item->isSelected() ? lstFav->row(item) : -1;
}

// The view is taken after the name dialog closes and appended to both list and table, so their
// indexes still match; Cancel (no value) or an empty name adds nothing.
void TfrmFavorites::btnAddClick() {
  const auto name = tdw::dialogs().inputQuery(this, tr_("tFavoriteViews_NewName"), tr_("tFavoriteViews_Name"), {});
  if (!name || name->isEmpty()) return;  // a name of blanks is a name
  TFAVORITES view = currentView();
  view.name = *name;
  lstFav->addItem(view.name);
  favoriteViews.push_back(std::move(view));
}

// The selected row indexes the table directly; the dialog starts with the present name, and Cancel
// or an empty name leaves it unchanged.
void TfrmFavorites::btnChangeClick() {
  const int row = selectedRow();
  if (row < 0) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, tr_("eFavoriteViews_NotSelected"));
    return;
  }
  const QString present = favoriteViews[static_cast<std::size_t>(row)].name;
  const auto name = tdw::dialogs().inputQuery(this, tr_("tFavoriteViews_NewName"), tr_("tFavoriteViews_Name"), present);
  if (!name || name->isEmpty()) return;
  favoriteViews[static_cast<std::size_t>(row)].name = *name;
  lstFav->item(row)->setText(*name);
}

void TfrmFavorites::btnDeleteClick() {
  const int row = selectedRow();
  if (row < 0) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, tr_("eFavoriteViews_NotSelected"));
    return;
  }
  const QString question =
      tdw::FormatChecked(tr_("tFavoriteViews_Delete"), {favoriteViews[static_cast<std::size_t>(row)].name});
  if (!tdw::dialogs().askYesNo(this, question)) return;
  // The same row leaves table and list, so later views shift by one in both; takeItem hands the
  // item over, hence the delete, and afterwards no row is current.
  favoriteViews.erase(favoriteViews.begin() + row);
  delete lstFav->takeItem(row);
  lstFav->setCurrentRow(-1);
}

// Swaps the two views in the table, then rewrites both item texts instead of moving items; the
// current row follows the moved view to `other`, so repeated clicks keep moving it.
void TfrmFavorites::swapRows(int row, int other) {
  std::swap(favoriteViews[static_cast<std::size_t>(row)], favoriteViews[static_cast<std::size_t>(other)]);
  lstFav->item(row)->setText(favoriteViews[static_cast<std::size_t>(row)].name);
  lstFav->item(other)->setText(favoriteViews[static_cast<std::size_t>(other)].name);
  lstFav->setCurrentRow(other);
}

void TfrmFavorites::btnUpClick() {
  const int row = selectedRow();
  // Row 0, or no selection (-1), does nothing.
  if (row > 0) swapRows(row, row - 1);
}

void TfrmFavorites::btnDownClick() {
  const int row = selectedRow();
  // The last row, or no selection, does nothing; with 4 views, row 3 stays put.
  if (row >= 0 && row + 1 < lstFav->count()) swapRows(row, row + 1);
}

void TfrmFavorites::btnCloseClick() { accept(); }
