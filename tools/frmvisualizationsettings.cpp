/*
 * Builds the visualization settings dialog and moves values between it and the global settings
 * record. FormActivate retranslates the radio items, then copies every field from settings into
 * the controls and clears Accepted. The three colours live in sea_, coastLine_ and coastFill_, and
 * showColors mirrors them into the panels and the preview; panel clicks and the two preset buttons
 * change them only through that path. btnOKClick rejects a vector length outside 0 to 120,
 * otherwise writes every control back into settings and then sets Accepted before closing. The
 * skin combo is the one control that acts before OK.
 */
#include "tools/frmvisualizationsettings.h"

#include "core/globals.h"
#include "core/translator.h"
#include "platform/color.h"
#include "platform/dialogs.h"
#include "widgets/skins.h"
#include "widgets/defaultbutton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <array>

TfrmVisualizationSettings* frmVisualizationSettings = nullptr;

// The colour preview: the sea as a rectangle (Shape1) with the coast as an ellipse on it (Shape2).
class TColorPreview : public QWidget {
 public:
  // Fixed 96x64 so the ellipse inset drawn in paintEvent always leaves the same sea margin around
  // the coast.
  explicit TColorPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Shape1"));
    setFixedSize(96, 64);
  }
  void setColors(std::uint32_t sea, std::uint32_t line, std::uint32_t fill) {
    sea_ = sea;
    line_ = line;
    fill_ = fill;
    // update() schedules a repaint, so new colours appear without the caller asking for one.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), tdw::winColorToQColor(sea_));
    p.setPen(QPen(tdw::winColorToQColor(line_), 2));
    p.setBrush(tdw::winColorToQColor(fill_));
    // The inset of 16 across and 12 down turns the 96x64 widget into an ellipse 64x40 at (16,12),
    // outlined with a 2-pixel line-colour pen and filled with the fill colour.
    p.drawEllipse(QRectF(rect()).adjusted(16, 12, -16, -12));
  }

 private:
  std::uint32_t sea_ = 0, line_ = 0, fill_ = 0;
};

namespace {

struct Preset {
  std::uint32_t sea, coastLine, coastFill;
};
// Colour values in the 0x00BBGGRR form that showColors and winColorToQColor take; the ENC button
// uses this preset.
constexpr Preset kEncDay{14808280, 6318687, 8111564};
constexpr Preset kClassic{16777135, 958673, 8380399};

// Looks a text up by its translation key; FormShow and the warning in btnOKClick use it.
QString tr_(const char* key) { return translateText(QString::fromLatin1(key)); }

// A group box of radio items numbered from 0, laid out in `columns` columns.
QGroupBox* radioGroup(QWidget* parent, const char* name, const char* title, std::initializer_list<const char*> items,
                      QButtonGroup*& group, int columns = 1) {
  auto* box = new QGroupBox(QString::fromLatin1(title), parent);
  box->setObjectName(QString::fromLatin1(name));
  group = new QButtonGroup(box);
  auto* grid = new QGridLayout(box);
  int i = 0;
  for (const char* text : items) {
    auto* r = new QRadioButton(QString::fromLatin1(text), box);
    r->setObjectName(QStringLiteral("%1Item%2").arg(QString::fromLatin1(name)).arg(i));
    group->addButton(r, i);
    grid->addWidget(r, i / columns, i % columns);
    ++i;
  }
  return box;
}

// Keys must be given in item order and be no more than the group's buttons, because button(i) is
// used without a check.
void setItems(QButtonGroup* group, std::initializer_list<const char*> keys) {
  int i = 0;
  for (const char* key : keys) group->button(i++)->setText(tr_(key));
}

// An index with no button, such as a stored value outside the group's items, leaves the current
// check unchanged.
void choose(QButtonGroup* group, int index) {
  if (QAbstractButton* b = group->button(index)) b->setChecked(true);
}

QFrame* colorPanel(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setFrameShape(QFrame::Box);
  // 40x20 with a pointing cursor; the frame has no click signal, so the constructor routes its
  // clicks through eventFilter.
  f->setFixedSize(40, 20);
  f->setAutoFillBackground(true);
  f->setCursor(Qt::PointingHandCursor);
  return f;
}

// The colour as the panel's own style sheet: a palette colour is lost when a skin restyles the window.
void paintPanel(QFrame* panel, std::uint32_t colour) {
  // The selector uses the panel's object name, so only this frame is coloured and the 1-pixel
  // black border stays whatever the skin does.
  panel->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid #000000; }")
                           .arg(panel->objectName(), tdw::winColorToQColor(colour).name()));
}

// A design-time vector length: decimal, 10 when the text is no number.
int vectorLength(const QString& text) {
  bool ok = false;
  // Leading and trailing blanks are dropped first: " 30 " gives 30, "-5" gives -5 (which
  // btnOKClick then rejects), "abc" gives 10.
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : 10;
}

}  // namespace

TfrmVisualizationSettings::TfrmVisualizationSettings(QWidget* owner) : TToolWindow(owner) {
  // Set before anything else so code reached during construction already finds the window through
  // the global.
  frmVisualizationSettings = this;
  setObjectName(QStringLiteral("frmVisualizationSettings"));
  setWindowTitle(QStringLiteral("Visualization Settings"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  groupBoxVesselSpeed = new QGroupBox(QStringLiteral("Vessel speed"), this);
  groupBoxVesselSpeed->setObjectName(QStringLiteral("groupBoxVesselSpeed"));
  txtVectorLen = new QLineEdit(groupBoxVesselSpeed);
  txtVectorLen->setObjectName(QStringLiteral("txtVectorLen"));
  txtVectorLen->setFixedWidth(44);
  radioKnots = new QRadioButton(QStringLiteral("knots"), groupBoxVesselSpeed);
  radioKnots->setObjectName(QStringLiteral("radioKnots"));
  radioKMH = new QRadioButton(QStringLiteral("km/h"), groupBoxVesselSpeed);
  radioKMH->setObjectName(QStringLiteral("radioKMH"));
  auto* speed = new QGridLayout(groupBoxVesselSpeed);
  speed->addWidget(new QLabel(QStringLiteral("Vector lenght"), groupBoxVesselSpeed), 0, 0);
  speed->addWidget(txtVectorLen, 0, 1);
  speed->addWidget(new QLabel(QStringLiteral("min"), groupBoxVesselSpeed), 0, 2);
  speed->addWidget(new QLabel(QStringLiteral("(0-120)"), groupBoxVesselSpeed), 0, 3);
  speed->addWidget(radioKnots, 1, 0);
  speed->addWidget(radioKMH, 1, 1, 1, 3);

  groupBoxZoomAutoDisplay = new QGroupBox(QStringLiteral("Large zoom auto  display"), this);
  groupBoxZoomAutoDisplay->setObjectName(QStringLiteral("groupBoxZoomAutoDisplay"));
  chkAutoCaptions = new QCheckBox(QStringLiteral("Names"), groupBoxZoomAutoDisplay);
  chkAutoCaptions->setObjectName(QStringLiteral("chkAutoCaptions"));
  chkAutoFlags = new QCheckBox(QStringLiteral("Flags"), groupBoxZoomAutoDisplay);
  chkAutoFlags->setObjectName(QStringLiteral("chkAutoFlags"));
  auto* autoDisplay = new QHBoxLayout(groupBoxZoomAutoDisplay);
  autoDisplay->addWidget(chkAutoCaptions);
  autoDisplay->addWidget(chkAutoFlags);

  groupBoxCoordinates = radioGroup(this, "groupBoxCoordinates", "Coordinates", {"dd mm.mmm", "dd mm ss.s", "dd.ddddd"},
                                   coordinatesItems);
  groupBoxAntialiasing = radioGroup(this, "groupBoxAntialiasing", "Antialiasing",
                                    {"Enabled (Quality)", "Disabled (Speed)"}, antialiasingItems);
  groupBoxShipVisualization = radioGroup(this, "groupBoxShipVisualization", "Ship visualization",
                                         {"Default", "IALA", "Simple"}, shipVisItems);
  groupBoxTime = radioGroup(this, "groupBoxTime", "Date / Time", {"Local", "UTC"}, timeItems);
  groupBoxSatDelay = radioGroup(this, "groupBoxSatDelay", "Hide satellite AIS positions older than...",
                                {"3 hours", "6 hours", "12 hours", "24 hours"}, satDelayItems, 3);

  groupBoxMouseWheel = new QGroupBox(QStringLiteral("Mouse wheel zoom"), this);
  groupBoxMouseWheel->setObjectName(QStringLiteral("groupBoxMouseWheel"));
  chkInverted = new QCheckBox(QStringLiteral("Inverted"), groupBoxMouseWheel);
  chkInverted->setObjectName(QStringLiteral("chkInverted"));
  trackZoomSpeed = new QSlider(Qt::Horizontal, groupBoxMouseWheel);
  trackZoomSpeed->setObjectName(QStringLiteral("trackZoomSpeed"));
  // Wheel speed runs 10 to 20 and starts at 15 until FormActivate loads the stored value.
  trackZoomSpeed->setRange(10, 20);
  trackZoomSpeed->setValue(15);
  trackZoomSpeed->setTickPosition(QSlider::TicksBelow);
  lblC_Slow = new QLabel(QStringLiteral("Slow"), groupBoxMouseWheel);
  lblC_Slow->setObjectName(QStringLiteral("lblC_Slow"));
  lblC_Fast = new QLabel(QStringLiteral("Fast"), groupBoxMouseWheel);
  lblC_Fast->setObjectName(QStringLiteral("lblC_Fast"));
  // Labels have no click signal; the filter makes a left-button release on them step the slider in
  // eventFilter.
  for (QLabel* l : {lblC_Slow, lblC_Fast}) {
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
  }
  auto* wheel = new QGridLayout(groupBoxMouseWheel);
  wheel->addWidget(chkInverted, 0, 0, 1, 3);
  wheel->addWidget(lblC_Slow, 1, 0);
  wheel->addWidget(trackZoomSpeed, 1, 1);
  wheel->addWidget(lblC_Fast, 1, 2);

  groupBoxColors = new QGroupBox(QStringLiteral("Colors"), this);
  groupBoxColors->setObjectName(QStringLiteral("groupBoxColors"));
  pnlSeaColor = colorPanel(groupBoxColors, "pnlSeaColor");
  pnlCoastLineColor = colorPanel(groupBoxColors, "pnlCoastLineColor");
  pnlCoastFillColor = colorPanel(groupBoxColors, "pnlCoastFillColor");
  for (QFrame* f : {pnlSeaColor, pnlCoastLineColor, pnlCoastFillColor}) f->installEventFilter(this);
  preview = new TColorPreview(groupBoxColors);
  btnDefaultENCDay = new QPushButton(QStringLiteral("ENC (S52) Colors"), groupBoxColors);
  btnDefaultENCDay->setObjectName(QStringLiteral("btnDefaultENCDay"));
  btnDefaultTDW = new QPushButton(QStringLiteral("Classic Tidewise"), groupBoxColors);
  btnDefaultTDW->setObjectName(QStringLiteral("btnDefaultTDW"));
  // Not auto-default, so Enter never fires a preset and reaches OK instead.
  for (QPushButton* b : {btnDefaultENCDay, btnDefaultTDW}) b->setAutoDefault(false);
  auto* colors = new QGridLayout(groupBoxColors);
  const std::pair<const char*, QFrame*> panels[] = {
      {"Sea", pnlSeaColor}, {"Coast Line", pnlCoastLineColor}, {"Coast Fill", pnlCoastFillColor}};
  int row = 0;
  for (const auto& [caption, panel] : panels) {
    colors->addWidget(new QLabel(QString::fromLatin1(caption), groupBoxColors), row, 0);
    colors->addWidget(panel, row++, 1);
  }
  colors->addWidget(new QLabel(QStringLiteral("Preview"), groupBoxColors), 0, 2, Qt::AlignHCenter);
  // The preview spans rows 1 and 2 of column 2, beside the line and fill panels, and the caption
  // sits above it in row 0.
  colors->addWidget(preview, 1, 2, 2, 1);
  colors->addWidget(btnDefaultENCDay, 3, 0, 1, 2);
  colors->addWidget(btnDefaultTDW, 3, 2);

  groupBoxSkins = new QGroupBox(QStringLiteral("Skin Selection"), this);
  groupBoxSkins->setObjectName(QStringLiteral("groupBoxSkins"));
  cboxSkins = new QComboBox(groupBoxSkins);
  cboxSkins->setObjectName(QStringLiteral("cboxSkins"));
  // Filled once at construction; skins added later do not appear here.
  cboxSkins->addItems(SkinManager().GetSkinNames());
  (new QHBoxLayout(groupBoxSkins))->addWidget(cboxSkins);

  QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, btnCancel);
  btnCancel->setAutoDefault(false);

  auto* left = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{groupBoxVesselSpeed, groupBoxZoomAutoDisplay, groupBoxCoordinates,
                                                    groupBoxAntialiasing}) {
    left->addWidget(w);
  }
  left->addStretch(1);
  auto* middle = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{groupBoxShipVisualization, groupBoxMouseWheel, groupBoxTime}) {
    middle->addWidget(w);
  }
  middle->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(groupBoxColors);
  right->addWidget(groupBoxSkins);
  right->addStretch(1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(middle);
  columns->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(groupBoxSatDelay);
  layout->addLayout(buttons);
  // The window takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnDefaultENCDay, &QPushButton::clicked, this, [this] { btnDefaultENCDayClick(); });
  connect(btnDefaultTDW, &QPushButton::clicked, this, [this] { btnDefaultTDWClick(); });
  // activated fires only for a user's choice, so setCurrentIndex in FormActivate does not switch
  // the skin.
  connect(cboxSkins, &QComboBox::activated, this, [this] { cboxSkinsChange(); });
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmVisualizationSettings::~TfrmVisualizationSettings() {
  // Cleared only when the global still points at this window, so a newer instance's pointer is
  // left alone.
  if (frmVisualizationSettings == this) frmVisualizationSettings = nullptr;
}

bool TfrmVisualizationSettings::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release counts as a click; press, move and other buttons pass through
  // untouched.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == pnlSeaColor) pnlSeaColorClick();
    if (watched == pnlCoastLineColor) pnlCoastLineColorClick();
    if (watched == pnlCoastFillColor) pnlCoastFillColorClick();
    if (watched == lblC_Slow) lblC_SlowClick();
    if (watched == lblC_Fast) lblC_FastClick();
  }
  // The base filter's result is returned, so the watched widget still gets the event after the
  // click handler runs.
  return TToolWindow::eventFilter(watched, event);
}

void TfrmVisualizationSettings::FormShow() {
  // Runs on every activation, so the radio texts follow the current language; the keys match each
  // group's items in order.
  setItems(antialiasingItems, {"tFrmVSettingsAAEnabled", "tFrmVSettingsAADisabled"});
  setItems(coordinatesItems, {"tFrmVSettingsCoord_F1", "tFrmVSettingsCoord_F2", "tFrmVSettingsCoord_F3"});
  setItems(shipVisItems,
           {"tFrmVSettingsShipVisual_Default", "tFrmVSettingsShipVisual_IALA", "tFrmVSettingsShipVisual_Simple"});
  setItems(timeItems, {"tFrmVSettingsTimeLocal", "tFrmVSettingsTimeUTC"});
  setItems(satDelayItems, {"tFrmVSettingsSatDelay3", "tFrmVSettingsSatDelay6", "tFrmVSettingsSatDelay12",
                           "tFrmVSettingsSatDelay24"});
}

void TfrmVisualizationSettings::FormActivate() {
  // Texts first, then values, so the items show translated captions before one is checked.
  FormShow();
  txtVectorLen->setText(QString::number(settings.speedVector));
  (settings.speedKmh ? radioKMH : radioKnots)->setChecked(true);
  chkAutoCaptions->setChecked(settings.autoCaptions);
  chkAutoFlags->setChecked(settings.autoFlags);
  choose(coordinatesItems, settings.coordinates);
  // Antialiasing on is item 0 and off is item 1; local time is item 0 and UTC item 1, the reverse
  // of the boolean.
  choose(antialiasingItems, settings.antialiasing ? 0 : 1);
  choose(shipVisItems, settings.shipVis);
  chkInverted->setChecked(settings.invertedWheel);
  trackZoomSpeed->setValue(settings.zoomSpeed);
  choose(timeItems, settings.utcTime ? 1 : 0);
  showColors(static_cast<std::uint32_t>(settings.seaColor), static_cast<std::uint32_t>(settings.coastLineColor),
             static_cast<std::uint32_t>(settings.coastFillColor));
  choose(satDelayItems, settings.satDelayIndex);
  const int skin = cboxSkins->findText(settings.skinName);
  // A skin name not in the list leaves the combo on its current entry.
  if (skin >= 0) cboxSkins->setCurrentIndex(skin);
  // Reset on each showing, so closing by Cancel, Esc or the title bar leaves it false.
  Accepted = false;
}

void TfrmVisualizationSettings::showColors(std::uint32_t sea, std::uint32_t coastLine, std::uint32_t coastFill) {
  // The members are written before painting, so SeaColor and the others, pickColor and btnOKClick
  // all read the same values the panels show.
  sea_ = sea;
  coastLine_ = coastLine;
  coastFill_ = coastFill;
  paintPanel(pnlSeaColor, sea);
  paintPanel(pnlCoastLineColor, coastLine);
  paintPanel(pnlCoastFillColor, coastFill);
  preview->setColors(sea, coastLine, coastFill);
}

void TfrmVisualizationSettings::pickColor(std::uint32_t& colour) {
  // The dialog opens on the panel's current colour.
  const auto chosen = tdw::dialogs().pickColor(this, tdw::winColorToQColor(colour));
  if (!chosen) return;  // closed without choosing: the panel stays
  colour = tdw::qColorToWin(*chosen);
  // colour refers to one of the three members and is already updated, so passing all three members
  // repaints the panels and preview with the new one.
  showColors(sea_, coastLine_, coastFill_);
}

void TfrmVisualizationSettings::pnlSeaColorClick() { pickColor(sea_); }
void TfrmVisualizationSettings::pnlCoastLineColorClick() { pickColor(coastLine_); }
void TfrmVisualizationSettings::pnlCoastFillColorClick() { pickColor(coastFill_); }
void TfrmVisualizationSettings::btnDefaultENCDayClick() { showColors(kEncDay.sea, kEncDay.coastLine, kEncDay.coastFill); }
void TfrmVisualizationSettings::btnDefaultTDWClick() { showColors(kClassic.sea, kClassic.coastLine, kClassic.coastFill); }
// Each label click moves the slider by 2; QSlider clamps to 10..20, so 19 + 2 gives 20.
void TfrmVisualizationSettings::lblC_SlowClick() { trackZoomSpeed->setValue(trackZoomSpeed->value() - 2); }
void TfrmVisualizationSettings::lblC_FastClick() { trackZoomSpeed->setValue(trackZoomSpeed->value() + 2); }

void TfrmVisualizationSettings::cboxSkinsChange() {
  // An index of -1 means no entry is current and nothing is applied.
  if (cboxSkins->currentIndex() < 0) return;
  SkinManager().SetSkinName(cboxSkins->currentText());  // shows at once, in every window
}

void TfrmVisualizationSettings::btnOKClick() {
  // Checked before anything is written, so a rejected length leaves every setting untouched and
  // the window open.
  const int length = vectorLength(txtVectorLen->text());
  if (length < 0 || length > 120) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, tr_("eFrmVSettingsVVector"));
    return;
  }
  settings.speedVector = length;
  settings.speedKmh = radioKMH->isChecked();
  settings.autoCaptions = chkAutoCaptions->isChecked();
  settings.autoFlags = chkAutoFlags->isChecked();
  // QButtonGroup gives -1 when no item of a group is checked, and that value is stored as is.
  settings.coordinates = coordinatesItems->checkedId();
  settings.antialiasing = antialiasingItems->checkedId() == 0;
  settings.shipVis = shipVisItems->checkedId();
  settings.invertedWheel = chkInverted->isChecked();
  settings.zoomSpeed = trackZoomSpeed->value();
  settings.utcTime = timeItems->checkedId() != 0;
  settings.seaColor = static_cast<std::int32_t>(sea_);
  settings.coastLineColor = static_cast<std::int32_t>(coastLine_);
  settings.coastFillColor = static_cast<std::int32_t>(coastFill_);
  const int satDelay = satDelayItems->checkedId();
  settings.satDelayIndex = satDelay;
  // When SatDelayHours gives no value, satDelay keeps its old hours while satDelayIndex takes the
  // new index.
  if (const auto hours = SatDelayHours(satDelay)) settings.satDelay = *hours;
  // Set before accept() so the flag is already true when the modal call returns to the opener.
  Accepted = true;
  accept();
}

void TfrmVisualizationSettings::btnCancelClick() { reject(); }

// Every way of dismissing, whatever its kind, goes through Cancel, so Accepted stays false.
void TfrmVisualizationSettings::DismissRequested(Dismiss) { btnCancelClick(); }
