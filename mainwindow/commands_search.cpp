// The global search box of the tool bar: typing searches after a pause, the results drop down in the
// search result frame under the box, and Ctrl+F puts the focus into the box. The box's focus and keys
// reach its handlers through the application's message filter (mainwindow/messagefilter.cpp), with the
// clicks around it.
#include "mainwindow/frmmain.h"

#include "core/datatables.h"
#include "core/protocols.h"
#include "core/vessels.h"
#include "mainwindow/framesearchresult.h"
#include "mainwindow/globalsearch.h"
#include "mainwindow/mainstate.h"
#include "platform/color.h"
#include "platform/guarded.h"
#include "platform/waitcursor.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>

namespace {

constexpr std::uint32_t kPlaceholderColor = 0xC0C0C0;

// Where the frame drops down: 2 pixels left of and 33 pixels below the box's top-left corner.
QPoint frameCorner(TfrmMain& window) {
  return window.edtGlobalSearch->mapTo(&window, QPoint(0, 0)) + QPoint(-2, 33);
}

}  // namespace

void TfrmMain::InstallGlobalSearch() {
  // The placeholder (the translated hint) in silver; what the user types in the normal colour.
  QPalette palette = edtGlobalSearch->palette();
  palette.setColor(QPalette::PlaceholderText, tdw::winColorToQColor(kPlaceholderColor));
  edtGlobalSearch->setPalette(palette);
  connect(edtGlobalSearch, &QLineEdit::textChanged, this,
          [this] { tdw::guarded([this] { edtGlobalSearchChange(edtGlobalSearch); }); });

  actGlobalSearch = new QAction(QStringLiteral("Search"), this);
  actGlobalSearch->setObjectName(QStringLiteral("actGlobalSearch"));
  actGlobalSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  actGlobalSearch->setShortcutContext(Qt::WindowShortcut);
  addAction(actGlobalSearch);
  connect(actGlobalSearch, &QAction::triggered, this, [this] {
    edtGlobalSearch->setFocus(Qt::ShortcutFocusReason);
    edtGlobalSearch->selectAll();
  });
}

void TfrmMain::edtGlobalSearchEnter() {
  if (searchPlaceholder) {
    searchPlaceholder = false;
    edtGlobalSearch->clear();
    return;
  }
  if (frameSearchResult && !frameSearchResult->Shown() && !edtGlobalSearch->text().isEmpty()) {
    frameSearchResult->Place(this, frameCorner(*this));
    frameSearchResult->lstSearchResult->viewport()->update();
  }
}

void TfrmMain::edtGlobalSearchExit() {
  if (edtGlobalSearch->text().isEmpty()) searchPlaceholder = true;
}

void TfrmMain::edtGlobalSearchChange(QObject* sender) {
  if (searchPlaceholder) {
    tdw::CancelPendingSearch();
    return;
  }
  const QString boxText = edtGlobalSearch->text();
  const bool hit = tdw::SearchHit(boxText, vessels) != nullptr;
  if (!tdw::SearchPauseOver(hit, sender != nullptr)) return;
  if (!frameSearchResult) return;

  tdw::WaitCursor wait;
  frameSearchResult->SetResults({});
  frameSearchResult->RefreshList();
  tdw::SearchSources sources;
  sources.store = vessels;
  sources.ports = &portList;
  sources.inRange = frameSearchResult->radioInRange->isChecked();
  sources.askServer = [](std::uint32_t number, const QString& text, QueryOutcome& outcome) {
    return SearchVesselOnServer(number, text, outcome);
  };
  QueryOutcome outcome = QueryOutcome::Answered;
  frameSearchResult->SetResults(tdw::FindSearchResults(boxText, sources, &outcome));
  frameSearchResult->SetServerFailure(QueryFailureText(outcome));
  if (tdw::SearchText(boxText).size() < tdw::kMinSearchLength)
    frameSearchResult->Close();
  else
    frameSearchResult->Place(this, frameCorner(*this));
  frameSearchResult->RefreshList();
}

bool TfrmMain::edtGlobalSearchKeyDown(QKeyEvent* key) {
  if (!frameSearchResult) return false;
  const std::size_t count = frameSearchResult->Results().size();
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && count == 1) {
    frameSearchResult->SelectRow(0);
    frameSearchResult->lstSearchResultDblClick();
    return true;
  }
  if (key->key() == Qt::Key_Down && count >= 1) {
    frameSearchResult->SelectRow(0);
    frameSearchResult->lstSearchResult->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

void TfrmMain::GlobalSearchTimerTick() {
  if (!frameSearchResult) return;
  if (tdw::SearchTimerTick(frameSearchResult->radioAll->isChecked())) edtGlobalSearchChange(edtGlobalSearch);
}
