// The chart commands: the chart switch, the layer switches, the show filter, refresh and zoom.
#include "mainwindow/frmmain.h"

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/osmrender.h"
#include "chart/tiledownloader.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"
#include "core/mercator.h"
#include "core/startup.h"
#include "core/tilecoords.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/mainstate.h"
#include "platform/cad/cad.h"
#include "platform/dialogs.h"
#include "platform/hub.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QToolButton>

namespace {
constexpr int kRouteingBorderColor = 92;
constexpr int kRouteingFillColor = 93;
}  // namespace

void TfrmMain::btnClickLoadMap(QAction* sender) {
  QString reason;
  if (switchChart(sender, reason) || reason.isEmpty()) return;
  tdw::dialogs().message(this, tdw::MessageKind::Error,
                         translateText(QStringLiteral("eChartLoad")) + QStringLiteral("\n\n") + reason);
}

bool TfrmMain::switchChart(QAction* sender, QString& reason) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  while (downloadBusy) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QString id;
  bool refLabels = true;
  if (sender == ddmWorldChart) id = QStringLiteral("map");
  else if (sender == ddmDanubeRiver) id = QStringLiteral("danube");
  else if (sender == ddmOSM) id = QStringLiteral("OSM"), refLabels = false;
  else if (sender == ddmOSMSimple) id = QStringLiteral("OSMSIMPLE"), refLabels = false;
  else if (sender == ddmGmapSat) id = QStringLiteral("GOOGLESAT"), refLabels = false;
  else {
    QApplication::restoreOverrideCursor();
    QMessageBox::warning(this, ApplicationTitle(), QStringLiteral("Unknown chart type"));
    return false;  // shown already
  }
  // Read and checked before anything changes: the mode, the ports' projection, the renderer and the
  // menu all belong to the chart that stays when this one cannot be loaded.
  TChartSource source;
  if (!OpenChart(id, source, &reason)) {
    QApplication::restoreOverrideCursor();
    // Without any chart (a start whose charts are all missing) the polls still run.
    if (!UpdateThreadRunning() && !tdw::MessageHub::instance().shuttingDown()) StartUpdateThread();
    return false;
  }
  const bool tiles = source.tiles;
  if (tiles != tileMode) {
    tileMode = tiles;
    for (auto& port : portList) {
      port.x = LonToX(port.lon, 0);
      port.y = LatToY(port.lat, 0);
    }
    UpdateRefPointsForChart();
  }
  SetRefLabelsVisible(refLabels);
  for (QAction* a : {ddmWorldChart, ddmOSM, ddmOSMSimple, ddmGmapSat, ddmDanubeRiver}) a->setEnabled(a != sender);
  btnZoomWindow->setEnabled(!tiles);

  const QString loaded = params.chartType.get();
  if (tiles && TileRenderer && (loaded.startsWith(QLatin1String("OSM")) || loaded.startsWith(QLatin1String("GOOGLE")))) {
    params.chartType = id;
    nextStartChart_.clear();
    params.worldChartLoaded = false;
    CreateTileRenderer(id);
    if (cadDrawing) CadUpdate(cadDrawing);
    QApplication::restoreOverrideCursor();
    return true;
  }

  const bool ok = InitChart(source, sender == ddmWorldChart);
  if (ok) {
    params.chartType = id;
    nextStartChart_.clear();
    CadSetViewCoefs(tiles ? 2.0 : settings.zoomSpeed * 0.1, 0.1, 0.1);
    shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
    rangeLayer = CadAddLayer(cadDrawing, kRangeLayerName, 1, 0, 1);
    trackLayer = CadAddLayer(cadDrawing, kTrackLayerName, 1, 0, 1);
    measureLayer = CadAddLayer(cadDrawing, kMeasureLayerName, 1, 0, 1);
    CadLayerPutVisible(measureLayer, true);
    loadRoutingPolygons();
    chkRouteing->setEnabled(true);
    chkPorts->setEnabled(true);
    syncChartSwitches();
    if (polygonsLayer) CadLayerPutVisible(polygonsLayer, chartSwitches.chkRouteing.on());
    lastAtonSnapshot = 0;
    CadRegen(cadDrawing);
    // The new chart turned the reference point off: the status bar's bearing and range go with it.
    ShowRefPointLabels();
    // The load emptied the store and dropped the selection: the panel shows no vessel whose commands
    // can no longer reach it.
    ClearVesselDetails();
  }
  QApplication::restoreOverrideCursor();
  RequestFullSnapshot(3);
  if (!UpdateThreadRunning() && !tdw::MessageHub::instance().shuttingDown()) StartUpdateThread();
  return ok;
}

void TfrmMain::loadRoutingPolygons() {
  JsonPtr json = LoadJsonFile(QStringLiteral("poly.json"), true);
  if (!json || !cJSON_IsArray(json.get()) || polygonsLayer == 0) return;
  const CadHandle current = CadGetCurLayer(cadDrawing);
  CadSetCurLayer(cadDrawing, polygonsLayer);
  const cJSON* object = nullptr;
  cJSON_ArrayForEach(object, json.get()) {
    const cJSON* points = cJSON_GetObjectItemCaseSensitive(object, "POINTS");
    if (!cJSON_IsArray(points)) continue;
    CadClearVertices(cadDrawing);
    const cJSON* p = nullptr;
    cJSON_ArrayForEach(p, points) {
      if (!cJSON_IsArray(p) || cJSON_GetArraySize(p) < 2) continue;
      const double lat = cJSON_GetArrayItem(p, 0)->valuedouble / 600000.0;
      const double lon = cJSON_GetArrayItem(p, 1)->valuedouble / 600000.0;
      CadAddVertex(cadDrawing, LonToX(lon, 0), LatToY(lat, 0));
    }
    // The polygons keep palette entries of their own: the chart colours rewrite the track colours at every
    // repaint, which would recolour the routeing areas.
    CadSetColor(kRouteingBorderColor, 0x21FF2222);
    CadSetColor(kRouteingFillColor, 0xD1FF2222);
    if (CadHandle polygon = CadAddPolygon(cadDrawing, kRouteingFillColor, 1)) {
      CadEntityPutBordColor(polygon, kRouteingBorderColor);
    }
  }
  CadSetCurLayer(cadDrawing, current);
}

void TfrmMain::applyLayerSwitches() {
  const TLayerSwitches s = layerSwitches;
  const QSignalBlocker b1(chkGrid), b2(chkPorts), b3(chkRouteing), b4(chkTWaters), b5(chkCaptions), b6(chkFlags),
      b7(chkDest), b8(chkCourse), b9(chkSpeed), b10(chkHazMat);
  chkGrid->setChecked(s.chkGrid);
  chkPorts->setChecked(s.chkPorts);
  chkRouteing->setChecked(s.chkRouteing);
  chkTWaters->setChecked(s.chkTWaters);
  chkCaptions->setChecked(s.chkCaptions);
  chkFlags->setChecked(s.chkFlags);
  chkDest->setChecked(s.chkDest);
  chkCourse->setChecked(s.chkCourse);
  chkSpeed->setChecked(s.chkSpeed);
  chkHazMat->setChecked(s.chkHazMat);
  syncChartSwitches();
}

void TfrmMain::syncChartSwitches() {
  auto sync = [](TMenuSwitch& s, QAction* a) {
    s.checked = a->isChecked();
    s.enabled = a->isEnabled();
  };
  sync(chartSwitches.chkPorts, chkPorts);
  sync(chartSwitches.chkRouteing, chkRouteing);
  sync(chartSwitches.chkCaptions, chkCaptions);
  sync(chartSwitches.chkFlags, chkFlags);
  sync(chartSwitches.chkCourse, chkCourse);
  sync(chartSwitches.chkDest, chkDest);
  sync(chartSwitches.chkSpeed, chkSpeed);
  sync(chartSwitches.chkHazMat, chkHazMat);
  sync(chartSwitches.chkGrid, chkGrid);
  sync(chartSwitches.chkTWaters, chkTWaters);
  chartSwitches.chkSelection = chkSelection->isChecked();
  chartSwitches.chkMyShips = chkMyShips->isChecked();
  chartSwitches.chkFilter = chkFilter->isChecked();
}

void TfrmMain::actCADUpdateExecute() {
  syncChartSwitches();
  if (polygonsLayer) CadLayerPutVisible(polygonsLayer, chartSwitches.chkRouteing.on());
  if (territorialWatersLayer) {
    CadLayerPutVisible(territorialWatersLayer, viewScale < 5000 && chartSwitches.chkTWaters.on());
  }
  if (cadDrawing) CadUpdate(cadDrawing);
}

void TfrmMain::actShowSelectedOnlyExecute(QObject* sender) {
  if (sender != chkSat && chkMyShips->isChecked() && toolWindowCalls.anyMyShipsGroupEnabled &&
      !toolWindowCalls.anyMyShipsGroupEnabled()) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(QStringLiteral("eMyShipsDisabled")));
    chkAllShips->setChecked(true);  // which applies the filter for all vessels
    return;
  }
  ClearTracks();
  syncChartSwitches();
  if (vessels && cadDrawing) OnNotify(ncPlaceVessels, 0);
}

void TfrmMain::actRefreshExecute() { RequestFullSnapshot(1); }

void TfrmMain::actZoomInExecute() {
  if (tileMode && TileZoom >= MaxTileZoom) return;
  if (viewScale > 0.02 || tileMode) CadExecute(cadDrawing, cadWindow, 103);
  chartRedrawPending = true;
}

void TfrmMain::actZoomOutExecute() {
  if (tileMode && TileZoom <= MinTileZoom) return;
  if (viewScale < 50000 || tileMode) CadExecute(cadDrawing, cadWindow, 104);
  chartRedrawPending = true;
}

void TfrmMain::actZoomWindowExecute() {
  if (!tileMode) CadExecute(cadDrawing, cadWindow, 106);
}

void TfrmMain::actZoomExtentsExecute() {
  ZoomToWorld();
  chartRedrawPending = true;
}

void TfrmMain::SetRefLabelsVisible(bool visible) {
  for (QLabel* l : {lblBearingCaption, lblBearing, lblRangeCaption, lblRange}) {
    l->setVisible(visible);
    l->setEnabled(visible);
  }
}

