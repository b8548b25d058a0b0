// The places the user keeps: favourite views (the favourites box, next and previous view, the favourite views
// window) and reference points (the reference points window, the bearing and range labels of the status bar).
#include "mainwindow/frmmain.h"

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/mercator.h"
#include "core/tilecoords.h"
#include "core/translator.h"
#include "platform/cad/cad.h"
#include "platform/checkedformat.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "platform/waitcursor.h"
#include "tools/frmfavorites.h"
#include "tools/frmrefpoints.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Runs a command on a left click (or, for the value labels, a left press) on a status-bar label.
class LabelClick : public QObject {
 public:
  // The filter is parented to the label it watches, so it is deleted with that label. type picks
  // whether a release or a press runs the command.
  LabelClick(QObject* parent, QEvent::Type type, std::function<void()> command)
      : QObject(parent), type_(type), command_(std::move(command)) {}

 protected:
  // The cast to QMouseEvent relies on type_ being a mouse-button event type, which both uses in
  // SetupPlacesCommands pass.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == type_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      tdw::guarded(command_);
      // Returning true consumes the click, so the label never receives it. Other buttons and other
      // events pass on unchanged.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QEvent::Type type_;
  std::function<void()> command_;
};

}  // namespace

void TfrmMain::SetupPlacesCommands() {
  actNextView = new QAction(QStringLiteral("Next view"), this);
  actNextView->setObjectName(QStringLiteral("actNextView"));
  actNextView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  actPrevView = new QAction(QStringLiteral("Previous view"), this);
  actPrevView->setObjectName(QStringLiteral("actPrevView"));
  actPrevView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  actFavorites = new QAction(QStringLiteral("Manage favorite views"), this);
  actFavorites->setObjectName(QStringLiteral("actFavorites"));
  actRefPoints = new QAction(QStringLiteral("Reference points"), this);
  actRefPoints->setObjectName(QStringLiteral("actRefPoints"));
  // Adding the actions to the window makes the Ctrl+PageDown and Ctrl+PageUp shortcuts work
  // without a menu.
  for (QAction* a : {actNextView, actPrevView, actFavorites, actRefPoints}) addAction(a);
  connect(actNextView, &QAction::triggered, this, [this] { tdw::guarded([this] { actNextViewExecute(); }); });
  connect(actPrevView, &QAction::triggered, this, [this] { tdw::guarded([this] { actPrevViewExecute(); }); });
  connect(actFavorites, &QAction::triggered, this, [this] { tdw::guarded([this] { actFavoritesExecute(); }); });
  connect(actRefPoints, &QAction::triggered, this, [this] { tdw::guarded([this] { actRefPointsExecute(); }); });
  // QComboBox::activated fires only when the user picks an item, not on setCurrentIndex, so next
  // and previous view call the select handler themselves.
  connect(cmbFavorites, &QComboBox::activated, this, [this] { tdw::guarded([this] { actSelectFavoriteExecute(); }); });
  if (btnFavorites) {
    btnFavorites->setToolTip(actFavorites->text());
    connect(btnFavorites, &QToolButton::clicked, this, [this] { tdw::guarded([this] { actFavoritesExecute(); }); });
  }

  for (QLabel* l : {lblBearingCaption, lblRangeCaption, lblSBRG, lblSRNG}) {
    // The caption labels and lblSBRG and lblSRNG react on release, while the value labels below
    // react on press.
    l->installEventFilter(new LabelClick(l, QEvent::MouseButtonRelease, [this] { actRefPointsExecute(); }));
  }
  for (QLabel* l : {lblBearing, lblRange}) {
    l->installEventFilter(new LabelClick(l, QEvent::MouseButtonPress, [this] { actRefPointsExecute(); }));
  }
  // The refresh goes through the global frmMain and does nothing while it is null.
  favoriteViewsRefresh = [] {
    if (frmMain) frmMain->FillFavorites();
  };
  FillFavorites();
  ShowRefPointLabels();
}

void TfrmMain::FillFavorites() { FillFavoritesBox(*cmbFavorites); }

void TfrmMain::actSelectFavoriteExecute() {
  const int index = cmbFavorites->currentIndex();
  // The index is -1 when the box has no current item. The upper bound also covers a box holding
  // more items than favoriteViews.
  if (index < 0 || index >= static_cast<int>(favoriteViews.size())) return;
  TFAVORITES& view = favoriteViews[static_cast<std::size_t>(index)];
  if (tileMode) {
    // A zoom of -1 marks a view whose tile zoom is not yet known. It is worked out once from the
    // view's latitude span and the window height, then stored and saved, so later selections skip
    // this step.
    if (view.Zoom == -1) {
      int width = 0, height = 0;
      CadGetWindowSize(cadWindow, &width, &height);
      view.Zoom = FavoriteViewZoom(view.LatMin, view.LatMax, height);
      SaveFavoriteViews(false);  // the box keeps its items and its choice
    }
    // A zoom from an older or edited file is kept within the tile zooms.
    ZoomToTileRect(view.CLat, view.CLon, std::clamp(view.Zoom, MinTileZoom, MaxTileZoom));
  } else {
    // Outside tile mode, the view's latitude and longitude bounds are converted to drawing
    // coordinates and shown as a rectangle.
    CadViewRect(cadDrawing, cadWindow, LonToX(view.LonMin, 0), LatToY(view.LatMin, 0), LonToX(view.LonMax, 0),
                LatToY(view.LatMax, 0));
  }
  tdw::ProcessPendingMessages();
  CadUpdate(cadDrawing);
}

void TfrmMain::actNextViewExecute() {
  const int count = cmbFavorites->count();
  if (count == 0) return;
  const int index = cmbFavorites->currentIndex();
  // The index wraps around. With 3 items, index 2 goes to 0, and an index of -1 also goes to 0.
  cmbFavorites->setCurrentIndex(index + 1 >= count ? 0 : index + 1);
  actSelectFavoriteExecute();
}

void TfrmMain::actPrevViewExecute() {
  const int count = cmbFavorites->count();
  if (count == 0) return;
  const int index = cmbFavorites->currentIndex();
  // Index 0, or -1 when nothing is chosen, goes to the last item: count - 1.
  cmbFavorites->setCurrentIndex(index <= 0 ? count - 1 : index - 1);
  actSelectFavoriteExecute();
}

void TfrmMain::actFavoritesExecute() {
  if (frmFavorites) tdw::ShowModal(*frmFavorites);  // it saves the views and refills the box when it closes
}

void TfrmMain::actRefPointsExecute() {
  // The points are saved and the labels refreshed even when frmRefPoints is null.
  if (frmRefPoints) tdw::ShowModal(*frmRefPoints);
  SaveRefPoints();
  ShowRefPointLabels();
}

void TfrmMain::ShowRefPointLabels() {
  // Any index outside refPoints, -1 included, shows N/A with the no-reference-point hint.
  if (currentRefPoint < 0 || currentRefPoint >= static_cast<std::int32_t>(refPoints.size())) {
    lblRange->setText(QStringLiteral("N/A"));
    lblBearing->setText(QStringLiteral("N/A"));
    const QString hint = translateText(QStringLiteral("hLblNoRefPoint"));
    lblRange->setToolTip(hint);
    lblBearing->setToolTip(hint);
    return;
  }
  // Only the tooltips get the point's name. The range and bearing values themselves are not set
  // here.
  const QString name = refPoints[static_cast<std::size_t>(currentRefPoint)].name;
  lblRange->setToolTip(tdw::FormatChecked(translateText(QStringLiteral("fLblRangeHint")), {name}));
  lblBearing->setToolTip(tdw::FormatChecked(translateText(QStringLiteral("fLblBearingHint")), {name}));
}
