// The language, hint and coordinate-format commands.
#include "mainwindow/frmmain.h"

#include "chart/chartglobals.h"
#include "core/globals.h"
#include "core/translator.h"
#include "widgets/framenotes.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

// An entry already in bold counts as the current language, so choosing it again does nothing. Bold
// then moves to the chosen entry, whose objectName is passed as the language key.
void TfrmMain::ChangeLng(QAction* item) {
  if (!item || !translator || item->font().bold()) return;
  for (QAction* other : ddmLanguage->actions()) {
    QFont f = other->font();
    f.setBold(other == item);
    other->setFont(f);
  }
  translator->SetLanguage(item->objectName());
  TranslateHints();
}

void TfrmMain::TranslateHints() {
  // Range and bearing share the single no-reference-point hint.
  const QString noRefPoint = translateText(QStringLiteral("hLblNoRefPoint"));
  lblRange->setToolTip(noRefPoint);
  lblBearing->setToolTip(noRefPoint);
  const struct {
    QWidget* control;
    const char* key;
  } hints[] = {{lblLatitude, "hLblLatStatus"},     {lblLongitude, "hLblLonStatus"},
               {btnZoomIn, "hBtnZoomIn"},          {btnZoomOut, "hBtnZoomOut"},
               {btnZoomWindow, "hBtnZoomWindow"},  {btnZoomExtents, "hBtnZoomExtents"},
               {btnRefresh, "hBtnRefresh"},        {lblVisibleShips, "hLblVisibleShips"},
               {sbVessels, "hSbVessels"},          {sbProgress, "hSbProgress"},
               {sbDownload, "hSbDownload"},        {sbData, "hSbData"}};
  // The keys are ASCII literals, so fromLatin1 converts them unchanged before translation.
  for (const auto& h : hints) h.control->setToolTip(translateText(QString::fromLatin1(h.key)));
  // The selection count and the notes frame caption are refreshed here because their texts also
  // depend on the language.
  ShowSelectionCount();
  if (frameNotes && popupRB_UserNote) frameNotes->lblVesselName->setText(popupRB_UserNote->text());
  edtGlobalSearch->setPlaceholderText(translateText(QStringLiteral("tEdtGlobalSearch")));
}

void TfrmMain::CheckCoordinatesEntry() {
  // Any value other than 1 or 2, including an out-of-range stored setting, selects
  // popupCoordinates0.
  QAction* entry = settings.coordinates == 1 ? popupCoordinates1
                   : settings.coordinates == 2 ? popupCoordinates2
                                               : popupCoordinates0;
  entry->setChecked(true);
}

void TfrmMain::actChangeCoordinatesFormatExecute() {
  // This reverses the mapping in CheckCoordinatesEntry. The panel is then filled again so the
  // latitude and longitude labels use the new format.
  settings.coordinates = popupCoordinates1->isChecked() ? 1 : popupCoordinates2->isChecked() ? 2 : 0;
  ShowVesselDetails(static_cast<std::int32_t>(selectedMmsi));
}

