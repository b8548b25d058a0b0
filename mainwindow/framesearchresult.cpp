#include "mainwindow/framesearchresult.h"

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/vessels.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/frmmain.h"
#include "platform/cad/cad.h"
#include "platform/color.h"
#include "platform/fonts.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmtriggers.h"
#include "widgets/alphaimages.h"
#include "widgets/floatingframe.h"

#include <QAbstractListModel>

#include <algorithm>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

TframeSearchResult* frameSearchResult = nullptr;

// The list's rows are the frame's results, in their order.
class SearchResultModel : public QAbstractListModel {
 public:
  explicit SearchResultModel(const std::vector<SSearchResult>& results, QObject* parent)
      : QAbstractListModel(parent), results_(results) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(results_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const SSearchResult* r = result(index);
    if (!r || role != Qt::DisplayRole) return {};
    return r->name;
  }
  const SSearchResult* result(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(results_.size())) return nullptr;
    return &results_[static_cast<std::size_t>(index.row())];
  }
  void reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }

 private:
  const std::vector<SSearchResult>& results_;
};

namespace {

constexpr std::uint32_t kPortRowColor = 0xDDFFDD;
constexpr std::uint32_t kSelectedPortColor = 0xCCEECC;
constexpr std::uint32_t kSelectedVesselColor = 0xF8BC99;
constexpr std::uint32_t kHighlightColor = 0xFF0000;
constexpr std::uint32_t kSecondLineColor = 0x808000;
constexpr std::uint32_t kRowLineColor = 0xFF9999;

const TCountryInfo* countryOf(const SSearchResult& r) {
  const std::uint16_t mid = r.isPort() ? r.portMid : GetMIDFromMMSI(r.MMSI);
  return mid < kCountryCount ? CountryTable[mid] : nullptr;
}

// Draws one result: flag, name with the matched part in blue, the second line, the icons.
class SearchResultDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), TframeSearchResult::kItemHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const SearchResultModel*>(index.model());
    const SSearchResult* r = model->result(index);
    if (!r) return;
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    QColor background = option.palette.color(QPalette::Base);
    if (r->isPort()) background = tdw::winColorToQColor(kPortRowColor);
    if (selected) background = tdw::winColorToQColor(r->isPort() ? kSelectedPortColor : kSelectedVesselColor);
    p->fillRect(rect, background);

    const TCountryInfo* country = countryOf(*r);
    QString first = r->name;
    QString second = QStringLiteral("Unknown");
    if (r->isPort()) {
      // Without a known country the line names the code alone.
      second = country ? QStringLiteral("Country: ") + country->name + QStringLiteral(", ") : QString();
      second += QStringLiteral("UN/LOCODE: ") + r->portCode;
      if (!anchorIcon.isNull())
        p->drawImage(QPoint(rect.right() - anchorIcon.width() - 5, rect.top() + 2 + anchorIcon.height() / 2), anchorIcon);
    } else {
      const CVessel* v = vessels ? vessels->Find(r->MMSI) : nullptr;
      if (v && v->IMO != 0)
        first += QStringLiteral(" (IMO ") + QString::number(v->IMO) + QStringLiteral(")");
      else if (r->IMO != 0)
        first += QStringLiteral(" (IMO ") + QString::number(r->IMO) + QStringLiteral(")");
      if (const QString destination = v ? v->Destination() : QString(); !destination.isEmpty()) second = destination;
      if (v) {
        const QString eta = FormatEta(v->eta);
        if (eta != QStringLiteral("n/a")) second += QStringLiteral(" / ") + eta;
      }
      const bool inView = v && v->inChart;
      p->drawPixmap(rect.right() - 21, rect.top() + 10, tdw::AlphaImage16(inView ? 39 : 38));
      if (inView && v->satellite) p->drawPixmap(rect.right() - 39, rect.top() + 10, tdw::AlphaImage16(41));
    }
    if (country && !country->flag.isNull()) p->drawImage(QPoint(rect.left() + 2, rect.top() + 3), country->flag);

    const QFont firstFont = tdw::makeFontByHeight(QStringLiteral("Tahoma"), -15, true);
    const QFontMetrics firstMetrics(firstFont);
    p->setFont(firstFont);
    const QColor black(Qt::black);
    const QColor blue = tdw::winColorToQColor(kHighlightColor);
    int x = rect.left() + 29;
    const int baseline = rect.top() + firstMetrics.ascent();
    auto segment = [&](const QString& text, const QColor& color) {
      p->setPen(color);
      p->drawText(x, baseline, text);
      x += firstMetrics.horizontalAdvance(text);
    };
    if (r->rank > 0) {
      const qsizetype from = std::min<qsizetype>(r->rank - 1, first.size());
      const qsizetype count = std::clamp<qsizetype>(r->length, 0, first.size() - from);
      segment(first.left(from), black);
      segment(first.mid(from, count), blue);
      segment(first.mid(from + count), black);
    } else {
      segment(first, blue);
    }

    const QFont secondFont = tdw::makeFontByHeight(QStringLiteral("Tahoma"), -12, false, true);
    p->setFont(secondFont);
    p->setPen(tdw::winColorToQColor(kSecondLineColor));
    p->drawText(rect.left() + 29, rect.top() + firstMetrics.height() + QFontMetrics(secondFont).ascent(), second);

    p->setPen(tdw::winColorToQColor(kRowLineColor));
    p->drawLine(rect.left(), rect.bottom() - 2, rect.right(), rect.bottom() - 2);
    p->restore();
  }
};

}  // namespace

TframeSearchResult::TframeSearchResult(QWidget* owner) : QFrame(owner) {
  frameSearchResult = this;
  setObjectName(QStringLiteral("frameSearchResult"));
  setFixedSize(kWidth, kHeightWithResults);
  setAutoFillBackground(true);
  setFrameShape(QFrame::StyledPanel);

  pnlCheckBoxes = new QWidget(this);
  pnlCheckBoxes->setObjectName(QStringLiteral("pnlCheckBoxes"));
  pnlCheckBoxes->setFixedHeight(40);
  radioAll = new QRadioButton(QStringLiteral("Show all vessels"), pnlCheckBoxes);
  radioAll->setObjectName(QStringLiteral("radioAll"));
  radioAll->setChecked(true);
  radioInRange = new QRadioButton(QStringLiteral("Show vessels in range only"), pnlCheckBoxes);
  radioInRange->setObjectName(QStringLiteral("radioInRange"));
  auto* radios = new QHBoxLayout(pnlCheckBoxes);
  radios->setContentsMargins(8, 0, 8, 0);
  radios->addWidget(radioAll);
  radios->addWidget(radioInRange);
  radios->addStretch(1);

  lblNotFound = new QLabel(QStringLiteral("No results"), this);
  lblNotFound->setObjectName(QStringLiteral("lblNotFound"));
  lblNotFound->setFixedHeight(kLabelHeight);
  lblNotFound->setAlignment(Qt::AlignCenter);
  lblNotFound->setWordWrap(true);
  lblNotFound->setVisible(false);

  lstSearchResult = new QListView(this);
  lstSearchResult->setObjectName(QStringLiteral("lstSearchResult"));
  model_ = new SearchResultModel(results_, lstSearchResult);
  lstSearchResult->setModel(model_);
  lstSearchResult->setItemDelegate(new SearchResultDelegate(lstSearchResult));
  lstSearchResult->setUniformItemSizes(true);
  lstSearchResult->setSelectionMode(QAbstractItemView::SingleSelection);
  lstSearchResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstSearchResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstSearchResult->installEventFilter(this);
  lstSearchResult->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlCheckBoxes);
  layout->addWidget(lblNotFound);
  layout->addWidget(lstSearchResult, 1);

  // The frame's own entries: the main window's pop-up menu has entries of the same names.
  popupRB = new QMenu(this);
  popupRB->setObjectName(QStringLiteral("frameSearchResult_popupRB"));
  auto entry = [this](QAction*& action, const char* name, const QString& caption) {
    action = popupRB->addAction(caption);
    action->setObjectName(QLatin1String(name));
  };
  entry(popupRB_portInfo, "popupRB_portInfo", QStringLiteral("Port Info"));
  entry(popupRB_shipInfo, "popupRB_shipInfo", QStringLiteral("Ship Info"));
  popupRB->addSeparator();
  entry(popupRB_AddToMyShips, "popupRB_AddToMyShips", QStringLiteral("Add to My Ships"));
  entry(popupRB_AddNotification, "popupRB_AddNotification", QStringLiteral("Add Notification"));
  connect(popupRB, &QMenu::triggered, this, [this](QAction* item) { tdw::guarded([&] { popupRB_Click(item); }); });

  connect(lstSearchResult, &QListView::doubleClicked, this, [this] { tdw::guarded([this] { lstSearchResultDblClick(); }); });
  for (QRadioButton* radio : {radioAll, radioInRange}) {
    connect(radio, &QRadioButton::toggled, this, [this](bool on) {
      if (on) tdw::guarded([this] { radioChange(); });
    });
  }
  setVisible(false);
}

TframeSearchResult::~TframeSearchResult() {
  if (frameSearchResult == this) frameSearchResult = nullptr;
}

// ---- list ------------------------------------------------------------------------------------------

void TframeSearchResult::SetResults(std::vector<SSearchResult> results) {
  model_->reset([&] { results_ = std::move(results); });
}

void TframeSearchResult::RefreshList() {
  model_->reset([this] { tdw::SortSearchResults(results_); });
  lstSearchResult->viewport()->update();
}

void TframeSearchResult::Place(QWidget* host, QPoint topLeft) {
  if (!Shown()) tdw::ShowFloatingFrame(this, host, topLeft);
  const bool found = !results_.empty();
  // A server that did not answer is never shown as "No results": the vessels may well exist.
  // The label's own caption (as translated) comes back once the server answers again.
  if (!serverFailure_.isEmpty()) {
    if (!showingFailure_) notFoundCaption_ = lblNotFound->text();
    showingFailure_ = true;
    lblNotFound->setText(serverFailure_);
  } else if (showingFailure_) {
    showingFailure_ = false;
    lblNotFound->setText(notFoundCaption_);
  }
  lblNotFound->setVisible(!found || showingFailure_);
  // The label is as high as its text needs at the frame's width (the server's failure takes more lines
  // than "No results"); without results the empty list takes no room under it.
  const int labelWidth = contentsRect().width();
  const int labelHeight = std::max(kLabelHeight, lblNotFound->heightForWidth(labelWidth));
  lblNotFound->setFixedHeight(labelHeight);
  lstSearchResult->setVisible(found);
  setFixedHeight(found ? kHeightWithResults : kHeightNoResults - kLabelHeight + labelHeight);
}

void TframeSearchResult::Close() {
  tdw::HideFloatingFrame(this);
  MouseInside = false;
}

bool TframeSearchResult::Shown() const { return tdw::FloatingFrameShown(this); }

int TframeSearchResult::SelectedRow() const {
  const QModelIndex current = lstSearchResult->currentIndex();
  if (!current.isValid() || !lstSearchResult->selectionModel()->isSelected(current)) return -1;
  return current.row();
}

const SSearchResult* TframeSearchResult::SelectedResult() const {
  const int row = SelectedRow();
  return row < 0 ? nullptr : &results_[static_cast<std::size_t>(row)];
}

void TframeSearchResult::SelectRow(int row) {
  if (row < 0 || row >= static_cast<int>(results_.size())) {
    lstSearchResult->clearSelection();
    return;
  }
  lstSearchResult->setCurrentIndex(model_->index(row));
}

// ---- actions ---------------------------------------------------------------------------------------

template <class F>
void TframeSearchResult::whileNotClosable(F&& command) {
  struct Restore {
    bool& flag;
    ~Restore() { flag = true; }
  } restore{Closable};
  Closable = false;
  command();
}

void TframeSearchResult::portDblClick(const SSearchResult& r) {
  Close();
  const int index = FindPortByCode(r.portCode);
  if (index < 0) return;  // the loaded chart's ports no longer hold it
  ZoomToPort(portList[static_cast<std::size_t>(index)]);
  QCoreApplication::processEvents();
  CadUpdate(cadDrawing);
}

void TframeSearchResult::lstSearchResultDblClick() {
  const SSearchResult* selected = SelectedResult();
  if (!selected) return;
  const SSearchResult r = *selected;  // the list may be refilled while a window is open
  if (r.isPort()) {
    portDblClick(r);
  } else if (CVessel* v = vessels ? vessels->Find(r.MMSI) : nullptr; v && v->inChart && frmMain) {
    Close();
    frmMain->CenterOnVessel(v);
  } else {
    whileNotClosable([&] {
      // The frame stays usable whatever the window did.
      tdw::swallowed("search results: the ship particulars window", [&] {
        if (toolWindowCalls.shipInfo) toolWindowCalls.shipInfo(r.MMSI, r.IMO);
      });
    });
    return;  // the particulars window keeps the focus
  }
  CadWndSetFocus(cadWindow);
}

bool TframeSearchResult::lstSearchResultKeyDown(QKeyEvent* key) {
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    lstSearchResultDblClick();
    return true;
  }
  if (key->key() == Qt::Key_Up && SelectedRow() == 0 && frmMain && frmMain->edtGlobalSearch) {
    frmMain->edtGlobalSearch->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

bool TframeSearchResult::lstSearchResultMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button != Qt::RightButton) return false;
  popupRB_AddNotification->setEnabled(false);
  popupRB_AddToMyShips->setEnabled(false);
  popupRB_shipInfo->setVisible(true);
  popupRB_AddToMyShips->setVisible(true);
  popupRB_AddNotification->setVisible(true);
  popupRB_portInfo->setVisible(false);
  const QModelIndex under = lstSearchResult->indexAt(pos);
  if (!under.isValid()) return false;
  SelectRow(under.row());
  const SSearchResult& r = results_[static_cast<std::size_t>(under.row())];
  if (r.isPort()) {
    popupRB_shipInfo->setVisible(false);
    popupRB_AddToMyShips->setVisible(false);
    popupRB_AddNotification->setVisible(false);
    popupRB_portInfo->setVisible(true);
  } else {
    popupRB_AddNotification->setEnabled(r.IMO >= 1000000 && r.IMO <= 9999999);
    popupRB_AddToMyShips->setEnabled(!(toolWindowCalls.isMyShip && toolWindowCalls.isMyShip(r.MMSI)));
  }
  return true;
}

void TframeSearchResult::lstSearchResultMouseEnter() { MouseInside = true; }

void TframeSearchResult::lstSearchResultMouseLeave() { MouseInside = false; }

void TframeSearchResult::radioChange() {
  if (frmMain) frmMain->edtGlobalSearchChange(nullptr);
}

void TframeSearchResult::popupRB_Click(QAction* item) {
  const SSearchResult* selected = SelectedResult();
  if (!selected) return;
  const SSearchResult r = *selected;
  whileNotClosable([&] {
    if (item == popupRB_shipInfo) {
      if (toolWindowCalls.shipInfo) toolWindowCalls.shipInfo(r.MMSI, r.IMO);
    } else if (item == popupRB_AddToMyShips) {
      if (frmManageMyShips) frmManageMyShips->AddShip(r.MMSI, r.IMO, r.name);
    } else if (item == popupRB_AddNotification) {
      if (frmTriggers) {
        frmTriggers->edtIMO->setText(QString::number(r.IMO));
        tdw::ShowModal(*frmTriggers);
      }
    } else if (item == popupRB_portInfo) {
      const int index = FindPortByCode(r.portCode);
      if (index < 0) return;
      Close();
      QCoreApplication::processEvents();
      CadUpdate(cadDrawing);
      ShowPort(index);
    }
  });
}

bool TframeSearchResult::eventFilter(QObject* watched, QEvent* event) {
  const bool onList = watched == lstSearchResult || watched == lstSearchResult->viewport();
  if (!onList) return QFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched == lstSearchResult) {
        bool taken = false;
        tdw::guarded([&] { taken = lstSearchResultKeyDown(static_cast<QKeyEvent*>(event)); });
        if (taken) return true;
      }
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (watched == lstSearchResult->viewport() && mouse->button() == Qt::RightButton) {
        if (lstSearchResultMouseDown(mouse->button(), mouse->position().toPoint()))
          popupRB->popup(mouse->globalPosition().toPoint());
        return true;
      }
      break;
    }
    case QEvent::Enter:
      if (watched == lstSearchResult) lstSearchResultMouseEnter();
      break;
    case QEvent::Leave:
      if (watched == lstSearchResult) lstSearchResultMouseLeave();
      break;
    default:
      break;
  }
  return QFrame::eventFilter(watched, event);
}
