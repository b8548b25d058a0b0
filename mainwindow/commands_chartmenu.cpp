// Moving about the chart and its pop-up menu: pan with Ctrl and the arrow keys, the pop-up menu's zoom, copy
// and measuring entries, the screenshot of the chart, and the dimming frame with its presets.
#include "mainwindow/frmmain.h"

#include "chart/chartglobals.h"
#include "chart/mousetools.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "mainwindow/framedimscreen.h"
#include "mainwindow/mainlayoutkit.h"
#include "platform/cad/cad.h"
#include "platform/dialogs.h"
#include "platform/gcctime.h"
#include "platform/guarded.h"
#include "platform/textformat.h"
#include "platform/waitcursor.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

namespace {

// The screenshot's time stamp: a white box near the bottom left corner with the date and time centred in it.
QImage StampScreenshot(QImage image, std::int64_t now, bool utc) {
  // The time is converted as UTC or as local time according to the setting, and only the UTC case
  // gets a suffix, so a local stamp names no zone.
  QString stamp = tdw::FormatDateTime(QStringLiteral("ddd mmm dd yyyy hh:nn"), UnixToDateTime(now, utc));
  if (utc) stamp += QStringLiteral(" UTC");
  // The image parameter is a copy, so the painter draws on that copy and the function returns it;
  // the caller reassigns its own image with the result.
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPointSize(12);
  painter.setFont(font);
  // The metrics come from the same 12-point font the painter uses, so the box is sized to the text
  // actually drawn.
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(stamp);
  const int height = metrics.height();
  // The box's left edge sits 10 px from the image's left side and its bottom edge 5 px above the
  // image's bottom. For example, 200 px of text, 20 px high, on a 600 px tall image gives corners
  // (10, 570) and (220, 595).
  const QRect box(QPoint(10, image.height() - height - 10), QPoint(width + 20, image.height() - 5));
  painter.fillRect(box, Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(box, Qt::AlignCenter, stamp);
  return image;
}

}  // namespace

// Builds the chart's commands. It fills member action pointers and adds entries to popupRB,
// dropdownCharts and btnDim, so those must exist before this runs.
void TfrmMain::SetupChartMenuCommands() {
  const struct {
    QAction** action;
    const char* name;
    const char* text;
    Qt::Key key;
    int command;
  } pans[] = {{&actPanLeft, "actPanLeft", "Pan left", Qt::Key_Left, CAD_CMD_PAN_LEFT},
              {&actPanRight, "actPanRight", "Pan right", Qt::Key_Right, CAD_CMD_PAN_RIGHT},
              {&actPanUp, "actPanUp", "Pan up", Qt::Key_Up, CAD_CMD_PAN_UP},
              {&actPanDown, "actPanDown", "Pan down", Qt::Key_Down, CAD_CMD_PAN_DOWN}};
  // Each entry becomes a Ctrl+arrow shortcut that sends its pan command to the CAD window.
  for (const auto& p : pans) {
    *p.action = tdw::makeAction(this, p.name, QString::fromLatin1(p.text));
    (*p.action)->setShortcut(QKeySequence(Qt::CTRL | p.key));
    // The action is added to the window and not to any menu, so the shortcut works while the
    // window is active.
    addAction(*p.action);
    // The command is copied into a local int so the lambda captures a plain value rather than an
    // element of the array, which ends with this function.
    const int command = p.command;
    connect(*p.action, &QAction::triggered, this, [command] { CadExecute(cadDrawing, cadWindow, command); });
  }

  // These entries go after whatever popupRB already holds. The separators split the zoom group
  // from the copy and measure group.
  popupRB->addSeparator();
  popupRB_ZoomIn = popupRB->addAction(QStringLiteral("Zoom in"));
  popupRB_ZoomIn->setObjectName(QStringLiteral("popupRB_ZoomIn"));
  popupRB_ZoomOut = popupRB->addAction(QStringLiteral("Zoom out"));
  popupRB_ZoomOut->setObjectName(QStringLiteral("popupRB_ZoomOut"));
  popupRB_ZoomExtents = popupRB->addAction(QStringLiteral("Whole chart"));
  popupRB_ZoomExtents->setObjectName(QStringLiteral("popupRB_ZoomExtents"));
  popupRB->addSeparator();
  popupRB_CopyCoordinates = popupRB->addAction(QStringLiteral("Copy coordinates"));
  popupRB_CopyCoordinates->setObjectName(QStringLiteral("popupRB_CopyCoordinates"));
  popupRB_MeasureFromShip = popupRB->addAction(QStringLiteral("Measure from here"));
  popupRB_MeasureFromShip->setObjectName(QStringLiteral("popupRB_MeasureFromShip"));
  // actCopyCoordinates is kept apart from the pop-up entry and shares its handler through the loop
  // below.
  actCopyCoordinates = tdw::makeAction(this, "actCopyCoordinates", QString::fromLatin1("Copy coordinates"));
  connect(popupRB_ZoomIn, &QAction::triggered, this, [this] { tdw::guarded([this] { actZoomInExecute(); }); });
  connect(popupRB_ZoomOut, &QAction::triggered, this, [this] { tdw::guarded([this] { actZoomOutExecute(); }); });
  connect(popupRB_ZoomExtents, &QAction::triggered, this, [this] { tdw::guarded([this] { actZoomExtentsExecute(); }); });
  for (QAction* a : {popupRB_CopyCoordinates, actCopyCoordinates}) {
    connect(a, &QAction::triggered, this, [this] { tdw::guarded([this] { actCopyCoordinatesExecute(); }); });
  }
  connect(popupRB_MeasureFromShip, &QAction::triggered, this,
          [this] { tdw::guarded([this] { popupRB_MeasureFromShipClick(); }); });

  actSaveScreenshot = tdw::makeAction(this, "actSaveScreenshot", QString::fromLatin1("Save chart image"));
  // ddmSaveImage is the same action under a second name, so the Charts drop-down and
  // actSaveScreenshot trigger the same handler.
  ddmSaveImage = actSaveScreenshot;
  dropdownCharts->addSeparator();
  dropdownCharts->addAction(ddmSaveImage);
  connect(actSaveScreenshot, &QAction::triggered, this, [this] { tdw::guarded([this] { actSaveScreenshotExecute(); }); });

  // The menu is parented to btnDim, so it is deleted with the button.
  popupDimControl = new QMenu(btnDim);
  popupDimControl->setObjectName(QStringLiteral("popupDimControl"));
  Day = tdw::makeAction(popupDimControl, "Day", QString::fromLatin1("Day"));
  Night = tdw::makeAction(popupDimControl, "Night", QString::fromLatin1("Night"));
  MinDim = tdw::makeAction(popupDimControl, "MinDim", QString::fromLatin1("No dimming"));
  MaxDim = tdw::makeAction(popupDimControl, "MaxDim", QString::fromLatin1("Darkest"));
  for (QAction* a : {Day, Night, MinDim, MaxDim}) popupDimControl->addAction(a);
  // The button's arrow opens the presets; the button itself shows or hides the dimming frame.
  btnDim->setMenu(popupDimControl);
  btnDim->setPopupMode(QToolButton::MenuButtonPopup);
  connect(btnDim, &QToolButton::clicked, this, [this] { tdw::guarded([this] { btnDimClick(); }); });
  connect(Day, &QAction::triggered, this, [this] { tdw::guarded([this] { DayClick(); }); });
  connect(Night, &QAction::triggered, this, [this] { tdw::guarded([this] { NightClick(); }); });
  connect(MinDim, &QAction::triggered, this, [this] { tdw::guarded([this] { MinDimClick(); }); });
  connect(MaxDim, &QAction::triggered, this, [this] { tdw::guarded([this] { MaxDimClick(); }); });
}

void TfrmMain::actCopyCoordinatesExecute() { QGuiApplication::clipboard()->setText(coordinatesText); }

void TfrmMain::popupRB_MeasureFromShipClick() { AddMeasureVertex(0, 0); }

void TfrmMain::actSaveScreenshotExecute() {
  tdw::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("Save screenshot as ...");
  request.folder = params.exeFolder;
  request.filter = QStringLiteral("Bitmap files (*.bmp)|*.bmp|PNG files (*.png)|*.png");
  request.filterIndex = 2;
  request.defaultSuffix = QStringLiteral("bmp");
  // An empty result means the dialog was cancelled, and nothing is rendered or written.
  const auto chosen = tdw::dialogs().saveFile(request);
  if (!chosen) return;
  tdw::ProcessPendingMessages();
  CadWndRender(cadWindow);  // the chart as it stands, without waiting for the next frame
  // Converting to RGB32 gives both writers opaque 32-bit pixels, and a null image stays null for
  // the check below.
  QImage image = CadWndGetImage(cadWindow).convertToFormat(QImage::Format_RGB32);
  // If the chart gives no image, a white image the size of the chart panel is used instead, so a
  // stamped file is still written.
  if (image.isNull()) {
    image = QImage(pnlChart->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
  }
  image = StampScreenshot(image, tdw::gcc_time(), settings.utcTime);
  // The format follows the chosen filter and not the file name's extension: filter 2 writes PNG,
  // and any other filter writes BMP.
  QImageWriter writer(chosen->fileName, chosen->filterIndex == 2 ? "png" : "bmp");
  if (chosen->filterIndex == 2) writer.setQuality(45);  // Qt's PNG writer takes zlib level (100 - quality) * 9 / 91: 5
  // On failure the user sees the writer's own error text, and nothing is retried.
  if (!writer.write(image)) {
    tdw::dialogs().message(this, tdw::MessageKind::Error, writer.errorString());
  }
}

void TfrmMain::btnDimClick() {
  if (!frameDimScreen) return;
  // Toggle receives the window, the x of the button's left edge and the y of the status bar's top,
  // both mapped into window coordinates.
  frameDimScreen->Toggle(this, btnDim->mapTo(this, QPoint(0, 0)).x(), sStatusBar1->mapTo(this, QPoint(0, 0)).y());
}

void TfrmMain::DayClick() {
  // Day and Night set fixed slider positions. setValue keeps a value inside the slider's range, so
  // Day matches No dimming whenever the minimum is 0 or more.
  if (frameDimScreen) frameDimScreen->trackBar->setValue(0);
}

void TfrmMain::NightClick() {
  if (frameDimScreen) frameDimScreen->trackBar->setValue(70);
}

void TfrmMain::MinDimClick() {
  // No dimming and Darkest follow whatever range the slider has at the moment.
  if (frameDimScreen) frameDimScreen->trackBar->setValue(frameDimScreen->trackBar->minimum());
}

void TfrmMain::MaxDimClick() {
  if (frameDimScreen) frameDimScreen->trackBar->setValue(frameDimScreen->trackBar->maximum());
}
