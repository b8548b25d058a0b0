// The details panel of the selected vessel, the user's note of a vessel, the panel's clipboard
// commands, the destination link, centring on a vessel or a port, and the My Ships sheet.
#include "mainwindow/detailspanel.h"

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/mousetools.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "mainwindow/framesearchresult.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "mainwindow/myshipslist.h"
#include "mainwindow/vesseldetails.h"
#include "platform/cad/cad.h"
#include "platform/color.h"
#include "platform/dialogs.h"
#include "platform/gcctime.h"
#include "platform/guarded.h"
#include "platform/hub.h"
#include "platform/textformat.h"
#include "tools/frmmanagemyships.h"
#include "tools/myshiprecord.h"
#include "widgets/alphaimages.h"
#include "widgets/floatingframe.h"
#include "widgets/framenotes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int kNotesGap = 5;           // between the notes frame and what it points at
constexpr int kNotesPanelMargin = 10;  // the frame keeps inside the chart panel by this much

// The panel's value labels, which the selected vessel's details fill.
std::array<QLabel*, 20> valueLabels(const TfrmMain& f) {
  // ClearVesselDetails and SetupDetailsPanel iterate this list, and its length must match the
  // array size 20. lblSSROT, lblSBRG and lblSRNG are null until SetupDetailsPanel creates them, so
  // callers skip null entries.
  return {f.lblD_Name,    f.lblD_MMSI, f.lblD_IMO,   f.lblD_CallSign, f.lblD_Type,   f.lblD_Country, f.lblD_Status,
          f.lblSSSOG,     f.lblSSCOG,  f.lblSSHeading, f.lblSSLat,   f.lblSSLon,    f.lblD_Size,    f.lblD_Draught,
          f.lblD_Dest,    f.lblD_ETA,  f.lblTimeStamp, f.lblSSROT,   f.lblSBRG,     f.lblSRNG};
}

void setLabelColor(QLabel* label, std::uint32_t color, bool underline) {
  if (!label) return;
  // The label's own style sheet: a palette colour is lost when a skin restyles the panel.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(tdw::winColorToQColor(color).name()));
  QFont font = label->font();
  font.setUnderline(underline);
  // Bold and italic are reset on each call, so underline is the only font difference between the
  // link look and the hover look.
  font.setBold(false);
  font.setItalic(false);
  label->setFont(font);
}

void setText(QLabel* label, const QString& text) {
  if (label) label->setText(text);
}

void enable(QWidget* w, bool on) {
  if (w) w->setEnabled(on);
}
void enable(QAction* a, bool on) {
  if (a) a->setEnabled(on);
}

// The notes button always takes a click; its glyph is grey while the vessel has no note. Without the
// pictures it shows its text.
void showNoteButton(QToolButton* button, const TNoteButton& look) {
  if (!button) return;
  button->setProperty("imageIndex", look.imageIndex);
  QIcon icon = tdw::AlphaIcon16(look.imageIndex);
  // Without a note, the icon is replaced by its Disabled-mode pixmap at 16x16, which greys the
  // glyph while the button stays clickable. When the icon is null (no pictures), this step is
  // skipped and the grey ButtonText colour marks the state instead.
  if (!look.hasNote && !icon.isNull()) icon = QIcon(icon.pixmap(QSize(16, 16), QIcon::Disabled));
  button->setIcon(icon);
  button->setToolTip(look.hint);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, look.hasNote ? QColor(Qt::black) : QColor(Qt::gray));
  button->setPalette(palette);
}

const QString* noteOf(std::int64_t mmsi) {
  // A negative MMSI means no vessel; without this check the cast would wrap it to a large unsigned
  // key.
  if (mmsi < 0) return nullptr;
  const auto it = vesselNotes.find(static_cast<std::uint32_t>(mmsi));
  return it == vesselNotes.end() ? nullptr : &it->second;
}

CVessel* storeVessel(std::int64_t mmsi) {
  // Values outside the uint32 range, such as -1 or 4294967296, are rejected before narrowing, so a
  // wrapped number cannot match a different vessel.
  if (!vessels || mmsi < 0 || mmsi > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  return vessels->Find(static_cast<std::uint32_t>(mmsi));
}

// The notes frame edits the note of mmsi (or starts a new one).
void fillNotesFrame(std::int64_t mmsi) {
  if (!frameNotes) return;
  const QString* note = noteOf(mmsi);
  // NoteEntry holds the MMSI only when a note already exists; nullopt tells the frame its text
  // will be a new note.
  frameNotes->NoteEntry = note ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(mmsi)) : std::nullopt;
  frameNotes->SetText(note ? *note : QString());
}

// The row of the column layout that holds a widget.
QHBoxLayout* lineOf(QLayout* column, const QWidget* widget) {
  if (!column) return nullptr;
  for (int i = 0; i < column->count(); ++i) {
    // itemAt(i)->layout() is null for plain widgets and spacers, so the cast gives null and those
    // items are skipped. Only rows that sit directly in the column are searched.
    auto* row = qobject_cast<QHBoxLayout*>(column->itemAt(i)->layout());
    if (row && row->indexOf(const_cast<QWidget*>(widget)) >= 0) return row;
  }
  return nullptr;
}

int rowIndexOf(QVBoxLayout* column, const QWidget* widget) {
  QHBoxLayout* row = lineOf(column, widget);
  // Gives the row's index within the column, or -1 when no direct row holds the widget.
  return row ? column->indexOf(row) : -1;
}

// Enter, leave and click of the destination label.
class DestinationLinkFilter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter returns false in every case, so the label still receives the events itself.
    if (!frmMain || watched != frmMain->lblD_Dest) return false;
    switch (event->type()) {
      case QEvent::Enter:
      case QEvent::Leave:
        // Enter and Leave both call the same toggle, which swaps the colour only while the
        // destination is a link.
        tdw::guarded([] { frmMain->lblDestChangeColor(); });
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
          tdw::guarded([] { frmMain->lblD_DestClick(); });
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void ShowPort(int index) {
  // The traffic analysis hook may be unset; the drawing is refreshed either way.
  if (toolWindowCalls.trafficAnalysis) toolWindowCalls.trafficAnalysis(index, false);
  CadUpdate(cadDrawing);
}

void TfrmMain::SetupDetailsPanel() {
  // When the sheet's layout is not a QVBoxLayout, column is null. The new labels are then created
  // but not placed, and lineOf returns null, so the flag, satellite mark and notes button are not
  // inserted into any row.
  auto* column = qobject_cast<QVBoxLayout*>(sheetShipInfo->layout());
  const auto valueLabel = [this](const char* name) {
    auto* label = new QLabel(sheetShipInfo);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
  };
  // value is a reference to the member pointer, so the member is set before the row is built.
  const auto insertLine = [&](QLabel*& value, const char* name, const QString& caption, int at) {
    value = valueLabel(name);
    auto* line = new QHBoxLayout();
    auto* cap = new QLabel(caption, sheetShipInfo);
    cap->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
    cap->setMinimumWidth(kDetailCaptionWidth);
    line->addWidget(cap);
    line->addWidget(value, 1);
    if (column && at >= 0)
      column->insertLayout(at, line);
    else if (column)
      column->addLayout(line);
  };
  // Rate of turn after the heading; bearing and range from the reference point after the ETA.
  int at = column ? rowIndexOf(column, lblSSHeading) : -1;
  insertLine(lblSSROT, "lblSSROT", QStringLiteral("Rate of turn"), at >= 0 ? at + 1 : -1);
  // The ETA row is searched after the rate-of-turn row has been inserted. If ETA is then at index
  // 15, bearing goes to 16 and range to 17, directly after it. When the heading or ETA row is not
  // found, the line is appended at the end of the column.
  at = column ? rowIndexOf(column, lblD_ETA) : -1;
  insertLine(lblSBRG, "lblSBRG", QStringLiteral("Bearing"), at >= 0 ? at + 1 : -1);
  insertLine(lblSRNG, "lblSRNG", QStringLiteral("Range"), at >= 0 ? at + 2 : -1);

  // Flag picture before the country; satellite mark and notes button after the name.
  imgFlag = new QLabel(sheetShipInfo);
  imgFlag->setObjectName(QStringLiteral("imgFlag"));
  // The flag picture has a fixed 23x13 box, so flags of different shapes do not shift the country
  // text.
  imgFlag->setFixedSize(23, 13);
  if (QHBoxLayout* row = lineOf(column, lblD_Country)) row->insertWidget(row->indexOf(lblD_Country), imgFlag);
  imgSat = new QLabel(QStringLiteral("SAT"), sheetShipInfo);
  imgSat->setObjectName(QStringLiteral("imgSat"));
  imgSat->setVisible(false);
  btnNotes = new QToolButton(sheetShipInfo);
  btnNotes->setObjectName(QStringLiteral("btnNotes"));
  btnNotes->setText(QStringLiteral("\u270E"));
  btnNotes->setAutoRaise(true);
  btnNotes->setVisible(false);
  // NoteButtonFor(nullptr) gives the no-note look, so the button starts grey. It stays hidden
  // until ShowVesselDetails shows it.
  showNoteButton(btnNotes, NoteButtonFor(nullptr));
  if (QHBoxLayout* row = lineOf(column, lblD_Name)) {
    row->addWidget(imgSat);
    row->addWidget(btnNotes);
  }
  connect(btnNotes, &QToolButton::clicked, this, [this] { tdw::guarded([this] { btnNotesClick(); }); });

  // Values come from the server: never read as markup.
  const std::array<QLabel*, 20> values = valueLabels(*this);
  popupCopyToClipboard = new QMenu(this);
  popupCopyToClipboard->setObjectName(QStringLiteral("popupCopyToClipboard"));
  actCopyToClipboard = popupCopyToClipboard->addAction(QStringLiteral("Copy"));
  actCopyToClipboard->setObjectName(QStringLiteral("actCopyToClipboard"));
  actCopyAllToClipboard = popupCopyToClipboard->addAction(QStringLiteral("Copy all"));
  actCopyAllToClipboard->setObjectName(QStringLiteral("actCopyAllToClipboard"));
  connect(actCopyToClipboard, &QAction::triggered, this, [this] { tdw::guarded([this] { actCopyToClipboardExecute(); }); });
  connect(actCopyAllToClipboard, &QAction::triggered, this,
          [this] { tdw::guarded([this] { actCopyAllToClipboardExecute(); }); });
  for (QLabel* label : values) {
    if (!label) continue;
    label->setTextFormat(Qt::PlainText);
    // A long value (a flag such as "Saint Vincent and the Grenadines", a long name or destination)
    // wraps within the panel's width instead of widening the sheet past its edge.
    label->setWordWrap(true);
    QSizePolicy policy = label->sizePolicy();
    // An Ignored horizontal policy stops the label's size hint from widening the sheet, so word
    // wrap absorbs long text instead.
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label, &QWidget::customContextMenuRequested, this, [this, label](const QPoint& pos) {
      // The clicked label is recorded so the Copy handler, which runs later, knows which text to
      // copy.
      copyMenuSource_ = label;
      popupCopyToClipboard->popup(label->mapToGlobal(pos));
    });
  }

  lblD_Dest->installEventFilter(new DestinationLinkFilter(this));
  // Applies the starting value of destColor_; ShowVesselDetails replaces it for each vessel.
  setLabelColor(lblD_Dest, destColor_, false);

  // The chart's pop-up menu: the entries whose state follows the selection.
  popupRB = new QMenu(this);
  popupRB->setObjectName(QStringLiteral("popupRB"));
  const auto entry = [this](QAction*& action, const char* name, const QString& caption) {
    action = popupRB->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    // Every entry starts disabled; ShowVesselDetails enables entries through DetailsEnabledStates.
    action->setEnabled(false);
  };
  entry(popupRB_ShipTrack, "popupRB_ShipTrack", QStringLiteral("Show track"));
  entry(popupRB_ShipInfo, "popupRB_ShipInfo", QStringLiteral("Ship info"));
  entry(popupRB_UserNote, "popupRB_UserNote", QStringLiteral("Add / Edit user note"));
  entry(popupRB_AddToMyShips, "popupRB_AddToMyShips", QStringLiteral("Add to My Ships"));
  entry(popupRB_DefineTrigger, "popupRB_DefineTrigger", QStringLiteral("Add notification"));
  // Only the note, My Ships and info entries are connected here. The track and notification
  // entries are connected by the track and tools setup, which rely on these actions already
  // existing.
  connect(popupRB_UserNote, &QAction::triggered, this, [this] { tdw::guarded([this] { popupRB_UserNoteClick(); }); });
  connect(popupRB_AddToMyShips, &QAction::triggered, this, [this] { tdw::guarded([this] { actAddToMyShipsExecute(); }); });
  connect(popupRB_ShipInfo, &QAction::triggered, this, [this] { tdw::guarded([this] { actShipInfoExecute(); }); });
  if (btnInfo) connect(btnInfo, &QPushButton::clicked, this, [this] { tdw::guarded([this] { actShipInfoExecute(); }); });

  // The delegate is parented to lstMyShips, which therefore owns it.
  lstMyShips->setItemDelegate(new TMyShipsDelegate(lstMyShips));
  lstMyShips->setUniformItemSizes(true);
  connect(cbMyShipsGroups, &QComboBox::currentIndexChanged, this,
          [this] { tdw::guarded([this] { cbMyShipsGroupsChange(); }); });
  connect(lstMyShips, &QListWidget::itemDoubleClicked, this, [this] { tdw::guarded([this] { lstMyShipsDblClick(); }); });
  connect(btnManageMyShips, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnManageMyShipsClick(); }); });

  // What the chart's mouse tells the window. The hooks reach the window through frmMain, so they are
  // harmless once it is gone.
  chartMouseHost.showVesselDetails = [](std::int32_t mmsi) {
    if (frmMain) frmMain->ShowVesselDetails(mmsi);
  };
  chartMouseHost.showPort = [](int index) { ShowPort(index); };
  chartMouseHost.cursorTexts = [](const QString& lat, const QString& lon) {
    if (!frmMain) return;
    setText(frmMain->lblLatitude, lat);
    setText(frmMain->lblLongitude, lon);
  };
  chartMouseHost.refPointTexts = [](const QString& bearing, const QString& range) {
    if (!frmMain) return;
    setText(frmMain->lblBearing, bearing);
    setText(frmMain->lblRange, range);
  };
  chartMouseHost.openChartMenu = [](int winX, int winY, const QString& coordinates) {
    if (!frmMain) return;
    frmMain->coordinatesText = coordinates;
    if (!frmMain->popupRB) return;
    // Just below and right of the pointer, on the screen the chart is on.
    const QWidget* chart = CadWndGetWidget(cadWindow);
    // The menu opens 10 pixels right of and below the pointer. When the chart widget is absent,
    // the main window is used as the base instead, with a larger vertical offset.
    const QPoint at = chart ? chart->mapToGlobal(QPoint(winX + 10, winY + 10))
                            : frmMain->mapToGlobal(QPoint(winX + 10, winY + 60));
    frmMain->popupRB->popup(at);
  };
  chartMouseHost.keyboardElsewhere = [] {
    // Returns true when the global search field has focus or the search result or notes frame is
    // shown.
    if (!frmMain) return false;
    return (frmMain->edtGlobalSearch && frmMain->edtGlobalSearch->hasFocus()) ||
           tdw::FloatingFrameShown(frameSearchResult) || tdw::FloatingFrameShown(frameNotes);
  };

  // What the tool windows ask of the window, through frmMain as well.
  mainWindowCalls.window = []() -> QWidget* { return frmMain; };
  mainWindowCalls.showVesselDetails = [](std::int32_t mmsi) {
    if (frmMain) frmMain->ShowVesselDetails(mmsi);
  };
  mainWindowCalls.centerOnVessel = [](std::uint32_t mmsi) {
    if (frmMain && vessels) {
      if (CVessel* v = vessels->Find(mmsi)) frmMain->CenterOnVessel(v);
    }
  };
  // Gives null once the window is gone, so tool windows must check the result.
  mainWindowCalls.myShipsGroups = []() -> QComboBox* { return frmMain ? frmMain->cbMyShipsGroups : nullptr; };
  mainWindowCalls.myShipsGroupsChange = [] {
    if (frmMain) frmMain->cbMyShipsGroupsChange();
  };
  mainWindowCalls.hideSearchResult = [] { tdw::HideFloatingFrame(frameSearchResult); };
}

void TfrmMain::ShowVesselDetails(std::int32_t mmsi) {
  // storeVessel returns null for negative or unknown MMSIs. In that case the panel texts stay as
  // they are, and only the enabled states below are recomputed.
  CVessel* v = storeVessel(mmsi);
  if (v) {
    // This comparison must come before selectedMmsi is overwritten further down.
    const bool newSelection = mmsi != selectedMmsi;
    if (newSelection) {
      // A new selection drops the old tracks and leaves history mode. Selecting the same vessel
      // again instead extends a shown track with its current position.
      ClearTracks();
      trackHistoryMode = false;
      if (imgThumb) {
        imgThumb->clear();
        // The thumbnail is always cleared, but a new one is requested only while it is visible.
        if (!imgThumb->isHidden()) {
          const TThumbRequest request = ThumbnailRequestFor(v->MMSI, v->IMO);
          RequestThumbnail(static_cast<std::int32_t>(request.imo), static_cast<std::int32_t>(request.mmsi));
        }
      }
    } else if (TracksShown()) {
      AppendTrackPoint(v->MMSI, v->GetX(), v->GetY());
      CadUpdate(cadDrawing);
    }
    if (imgSat) imgSat->setVisible(v->satellite);
    selectedMmsi = mmsi;
    selectedMid = GetMIDFromMMSI(v->MMSI);

    const TVesselDetailsTexts t = VesselDetailsTexts(*v);
    setText(lblD_Name, t.name);
    if (imgFlag) {
      if (t.flag.isNull())
        imgFlag->clear();
      else
        imgFlag->setPixmap(QPixmap::fromImage(t.flag));
    }
    setText(lblD_Country, t.country);
    setText(lblD_Type, t.type);
    setText(lblD_Dest, t.destination);
    // destColor_ is reset for each vessel, so a hover colour left by the previous vessel does not
    // carry over.
    destColor_ = t.destinationLink ? kDestLinkColor : kDestPlainColor;
    setLabelColor(lblD_Dest, destColor_, false);
    if (lblD_Dest)
      lblD_Dest->setCursor(t.destinationLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setText(lblD_ETA, t.eta);
    setText(lblD_MMSI, t.mmsi);
    setText(lblD_IMO, t.imo);
    setText(lblD_CallSign, t.callSign);
    setText(lblD_Draught, t.draught);
    setText(lblD_Size, t.size);
    setText(lblSSLat, t.latitude);
    setText(lblSSLon, t.longitude);
    setText(lblSSCOG, t.course);
    setText(lblSSSOG, t.speed);
    setText(lblSSHeading, t.heading);
    setText(lblSSROT, t.rateOfTurn);
    setText(lblSBRG, t.bearing);
    setText(lblSRNG, t.range);
    setText(lblTimeStamp, t.timeStamp);
    setText(lblD_Status, GetNavStatusName(v->navStatus));

    if (btnNotes) btnNotes->show();
    const QString* note = noteOf(mmsi);
    if (frameNotes)
      frameNotes->NoteEntry = note ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(mmsi)) : std::nullopt;
    showNoteButton(btnNotes, NoteButtonFor(note));

    if (newSelection && v->chartEntity != 0) {
      // Moving by nothing makes the kit draw the vessel again, now as the selected one.
      CadEntityMove(v->chartEntity, 0, 0, 0);
      CadUpdate(cadDrawing);
    }
  }

  // The My Ships hook is optional; without it, no vessel counts as a My Ships entry. The check
  // mmsi > 0 keeps the cast in range.
  const bool myShip = mmsi > 0 && toolWindowCalls.isMyShip && toolWindowCalls.isMyShip(static_cast<std::uint32_t>(mmsi));
  // These states are computed even when no vessel was found, which is how ClearVesselDetails
  // disables the entries.
  const TDetailsEnabled e = DetailsEnabledStates(mmsi, v != nullptr, v ? v->IMO : 0, myShip, selectedMmsi, selectedMid);
  enable(btnTrack, e.btnTrack);
  enable(btnInfo, e.btnInfo);
  enable(imgThumb, e.imgThumb);
  enable(popupRB_ShipTrack, e.popupShipTrack);
  enable(popupRB_ShipInfo, e.popupShipInfo);
  enable(popupRB_UserNote, e.popupUserNote);
  enable(popupRB_AddToMyShips, e.popupAddToMyShips);
  enable(popupRB_DefineTrigger, e.popupDefineTrigger);
}

void TfrmMain::ClearVesselDetails() {
  // Blanks the texts and pictures, then ShowVesselDetails(-1) finds no vessel and only recomputes
  // the enabled states. That call does not change selectedMmsi.
  for (QLabel* label : valueLabels(*this))
    if (label) label->clear();
  for (QLabel* picture : {imgFlag, imgThumb})
    if (picture) picture->clear();
  if (imgSat) imgSat->setVisible(false);
  if (btnNotes) btnNotes->setVisible(false);
  if (frameNotes) frameNotes->NoteEntry = std::nullopt;
  ShowVesselDetails(-1);
}

void TfrmMain::CenterOnVessel(CVessel* vessel) {
  if (!vessel) return;
  if (!vessel->hasPosition) {
    // Its point is a placeholder (0 N 0 E), no place to go: the panel shows the vessel, the view stays.
    ShowVesselDetails(static_cast<std::int32_t>(vessel->MMSI));
    // The message is shown over an open modal window when there is one.
    QWidget* owner = QApplication::activeModalWidget();
    tdw::dialogs().message(owner ? owner : this, tdw::MessageKind::Information,
                           translateText(QStringLiteral("tNoPosition")));
    return;
  }
  // Centring is a convenience: a failure leaves the view where it was.
  tdw::swallowed("centring on a vessel", [&] {
    // The entity is made visible before the view moves onto it.
    CadEntityPutVisible(vessel->chartEntity, true);
    const double x = vessel->GetX(), y = vessel->GetY();
    ShowVesselDetails(static_cast<std::int32_t>(vessel->MMSI));
    double left = 0, bottom = 0, right = 0, top = 0;
    // If the window rectangle cannot be read, the view stays put, although the panel already shows
    // the vessel.
    if (!CadGetWinRect(cadDrawing, &left, &bottom, &right, &top)) return;
    // The view keeps its size and is centred on the vessel. For example, with left 100 and right
    // 300, halfWidth is 100, and a vessel at x 500 gives a new view from 400 to 600.
    const double halfWidth = (right - left) / 2, halfHeight = (top - bottom) / 2;
    CadViewRect(cadDrawing, cadWindow, x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight);
  });
}

void TfrmMain::lblDestChangeColor() {
  // Only the link and hover colours swap, so a plain destination keeps its colour when the pointer
  // enters or leaves.
  if (destColor_ == kDestLinkColor) {
    destColor_ = kDestHoverColor;
    setLabelColor(lblD_Dest, destColor_, true);
  } else if (destColor_ == kDestHoverColor) {
    destColor_ = kDestLinkColor;
    setLabelColor(lblD_Dest, destColor_, false);
  }
}

void TfrmMain::lblD_DestClick() {
  bool ok = false;
  // The MMSI is read from the label text, so the click follows what the panel shows. Text that is
  // not a number gives -1, and storeVessel then returns null.
  const qlonglong mmsi = lblD_MMSI ? lblD_MMSI->text().toLongLong(&ok) : -1;
  const CVessel* v = storeVessel(ok ? mmsi : -1);
  if (!v || v->texts.Bytes(VesselTexts::DestPort).empty()) return;
  const int index = FindPortByCode(v->DestPort());
  if (index < 0 || index >= static_cast<int>(portList.size())) return;
  ZoomToPort(portList[static_cast<std::size_t>(index)]);
  // Pending events are handled before the drawing is refreshed.
  QCoreApplication::processEvents();
  CadUpdate(cadDrawing);
}

void TfrmMain::btnNotesClick() {
  if (!frameNotes || !btnNotes || !storeVessel(selectedMmsi)) return;
  // false marks the panel button as where the frame was opened from; popupRB_UserNoteClick sets it
  // to true.
  noteFromMenu = false;
  fillNotesFrame(selectedMmsi);
  const QPoint button = btnNotes->mapTo(this, QPoint(0, 0));
  // The frame is placed left of the button, kNotesGap pixels away, with its middle level with the
  // button's top. For example, a button at (400,120) and a 200x100 frame give (195,70).
  tdw::ShowFloatingFrame(frameNotes, this,
                         QPoint(button.x() - kNotesGap - frameNotes->width(), button.y() - frameNotes->height() / 2));
  frameNotes->FocusMemo();
}

void TfrmMain::popupRB_UserNoteClick() {
  const CVessel* v = storeVessel(selectedMmsi);
  if (!frameNotes || !v) return;
  double wx = 0, wy = 0;
  CadCoordModelToWin(cadDrawing, v->GetX(), v->GetY(), &wx, &wy);
  // The vessel's model position becomes chart pixels, truncated toward zero.
  const int vx = static_cast<int>(std::trunc(wx)), vy = static_cast<int>(std::trunc(wy));
  noteFromMenu = true;
  if (popupRB_UserNote) frameNotes->lblVesselName->setText(popupRB_UserNote->text());
  fillNotesFrame(selectedMmsi);

  const QRect panel(pnlChart->mapTo(this, QPoint(0, 0)), pnlChart->size());
  const int w = frameNotes->width(), h = frameNotes->height();
  int left = panel.left() + vx - w - kNotesGap;
  int top = panel.top() + vy - h / 2;
  // Top is kept inside the panel. For example, with panel top 50, frame height 100 and vessel y
  // 20, top is 20, so it becomes 60. A frame that would overflow the bottom is moved up to end
  // kNotesPanelMargin above the panel's bottom.
  if (top <= panel.top()) top = panel.top() + kNotesPanelMargin;
  if (top + h > panel.top() + panel.height()) top = panel.top() + panel.height() - h - kNotesPanelMargin;
  // No room on the left of the vessel: on its right (both in the window's coordinates).
  if (left < 1) left = panel.left() + vx + 15;
  tdw::ShowFloatingFrame(frameNotes, this, QPoint(left, top));
  frameNotes->FocusMemo();
}

void TfrmMain::SaveUserNote(std::int32_t mmsi) {
  if (!frameNotes) return;
  std::optional<std::uint32_t> entry = frameNotes->NoteEntry;
  // The notes are saved only when ApplyUserNote reports a change. ApplyUserNote may update entry,
  // which is written back to the frame afterwards.
  if (mmsi >= 0 && ApplyUserNote(vesselNotes, entry, static_cast<std::uint32_t>(mmsi), frameNotes->Text()))
    SaveNotes();
  frameNotes->NoteEntry = entry;
  // The panel's button look is refreshed only when the note belongs to the vessel the panel shows.
  if (mmsi == selectedMmsi) showNoteButton(btnNotes, NoteButtonFor(noteOf(mmsi)));
  // The ship particulars window keeps its own notes button up to date when the frame sits on it.
  tdw::HideFloatingFrame(frameNotes);
}

void TfrmMain::actCopyToClipboardExecute() {
  // The cast gives null when nothing was recorded or the source is not a QLabel; the clipboard is
  // then left unchanged.
  if (auto* label = qobject_cast<QLabel*>(copyMenuSource_)) QGuiApplication::clipboard()->setText(label->text());
}

void TfrmMain::actCopyAllToClipboardExecute() {
  const auto text = [](const QLabel* l) { return l ? l->text() : QString(); };
  TDetailsCaptions c;
  c.name = text(lblD_Name);
  c.country = text(lblD_Country);
  c.type = text(lblD_Type);
  c.imo = text(lblD_IMO);
  c.mmsi = text(lblD_MMSI);
  c.callSign = text(lblD_CallSign);
  c.size = text(lblD_Size);
  c.draught = text(lblD_Draught);
  c.destination = text(lblD_Dest);
  c.eta = text(lblD_ETA);
  c.latitude = text(lblSSLat);
  c.longitude = text(lblSSLon);
  c.course = text(lblSSCOG);
  c.speed = text(lblSSSOG);
  // The current time, in the "c" format, goes into the copied text together with the captions.
  const QString now = tdw::FormatDateTime(QStringLiteral("c"), UnixToDateTime(tdw::gcc_time(), false));
  QGuiApplication::clipboard()->setText(CopyAllText(c, now));
}

void TfrmMain::cbMyShipsGroupsChange() {
  const int index = cbMyShipsGroups->currentIndex();
  // An empty combo (index -1) gives group id 0.
  const qint64 id = index < 0 ? 0 : cbMyShipsGroups->itemData(index, kMyShipsGroupRole).toLongLong();
  // When the My Ships manager window does not exist, a null tree is passed.
  FillMyShipsList(lstMyShips, FindMyShipGroup(frmManageMyShips ? frmManageMyShips->MyShipsTree : nullptr, id));
}

void TfrmMain::lstMyShipsDblClick() {
  const std::optional<TMyShipRecord> record = MyShipsListRecord(lstMyShips, lstMyShips->currentRow());
  if (!record) return;
  // A vessel in the store is centred on. Otherwise the particulars are opened, but only while the
  // info button is shown and the hook exists.
  if (CVessel* v = storeVessel(record->MMSI)) {
    CenterOnVessel(v);
    return;
  }
  if (btnInfo && !btnInfo->isHidden() && toolWindowCalls.shipInfo) {
    // The particulars are a look-up: a failure changes nothing.
    tdw::swallowed("My Ships: the ship particulars window",
                   [&] { toolWindowCalls.shipInfo(record->MMSI, record->IMO); });
  }
}

// The particulars window for the vessel the panel shows, by the MMSI and IMO texts it shows (0 when a text is
// no number).
void TfrmMain::actShipInfoExecute() {
  if (!toolWindowCalls.shipInfo) return;
  const auto number = [](const QLabel* label) {
    bool ok = false;
    // The text is trimmed first, so padded digits still parse; for example, "  2310 " gives 2310
    // and "n/a" gives 0.
    const uint n = label ? label->text().trimmed().toUInt(&ok) : 0u;
    return ok ? n : 0u;
  };
  toolWindowCalls.shipInfo(number(lblD_MMSI), number(lblD_IMO));
}

void TfrmMain::actAddToMyShipsExecute() {
  const CVessel* v = storeVessel(selectedMmsi);
  if (!v || !frmManageMyShips) return;
  frmManageMyShips->AddShip(v->MMSI, v->IMO, v->Name());
  // The vessels are placed again after the ship is added.
  OnNotify(ncPlaceVessels, 0);
}

void TfrmMain::btnManageMyShipsClick() {
  if (toolWindowCalls.manageMyShips) toolWindowCalls.manageMyShips();
  // When the My Ships check box is ticked, the selected-only view is applied again after the
  // manager hook returns.
  if (chkMyShips && chkMyShips->isChecked()) actShowSelectedOnlyExecute();
}
