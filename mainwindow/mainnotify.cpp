// What reaches the main window while it runs: every hub message (OnNotify), the two timers, placing the
// vessels of the store on the chart, the live positions' subscription (LiveOn, LiveOff, KeepAlive) and a
// vessel moved by a live position. All of it runs on the UI thread.
#include "mainwindow/frmmain.h"

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "chart/mousetools.h"
#include "chart/tiledownloader.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/polltiming.h"
#include "core/protocols.h"
#include "core/snapshot.h"
#include "core/startup.h"
#include "core/vessels.h"
#include "core/wire.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/frameerrormessage.h"
#include "mainwindow/frmpersonalmessage.h"
#include "mainwindow/formlist.h"
#include "mainwindow/mainstate.h"
#include "mainwindow/vesseldetails.h"
#include "mainwindow/vesselplacing.h"
#include "platform/cad/cad.h"
#include "platform/hub.h"
#include "platform/querywait.h"
#include "platform/udpclient.h"
#include "widgets/nophoto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <chrono>

// ---- timers ---------------------------------------------------------------------------------------

void TfrmMain::timerUDPPingTimer() { tdw::MessageHub::instance().post(ncKeepAlive, 0); }

void TfrmMain::timerRefreshEventsTimer() {
  UpdateRangeTool(mousePoint.GetX(), mousePoint.GetY());
  ++tickCounter;
  if (settings.antialiasing && tickCounter == 5 && cadDrawing && HighQualityRedrawDue()) CadUpdate(cadDrawing);
  setLight(sbData, false);
  if (vesselsDrawn && tickCounter > 1500 && !panning && erasedEntityCount > 50000 && cadDrawing) {
    vesselsDrawn = false;
    erasedEntityCount = 0;
    CadPurge(cadDrawing, 3);
  }
  if (chartRedrawPending) {
    chartRedrawPending = false;
    if (cadDrawing) CadUpdate(cadDrawing);
  }
  GlobalSearchTimerTick();
}

// ---- notifications --------------------------------------------------------------------------------

void TfrmMain::OnNotify(int code, std::int64_t value, const std::any& payload) {
  tdw::HubMessage message{code, value, payload};
  if (HandleSnapshotMessage(message)) return;
  if (HandleTileMessage(message)) return;  // new tiles in the cache: redraw the chart
  switch (code) {
    case ncStartup:
      OnStartup(value);
      break;
    case ncPlaceVessels:
      PlaceVessels();
      break;
    case ncDownloadBusy:
      downloadBusy = true;
      btnCharts->setEnabled(false);
      setLight(sbDownload, true);
      break;
    case ncDownloadIdle:
      downloadBusy = false;
      btnCharts->setEnabled(true);
      if (!liveOn) setLight(sbDownload, false);
      FitThumbnail();
      break;
    case ncCountdownLength:
      sbProgress->setTextVisible(false);
      sbProgress->setRange(0, std::max<int>(1, static_cast<int>(value)));
      sbProgress->setValue(static_cast<int>(value));
      break;
    case ncCountdownPosition:
      sbProgress->setValue(static_cast<int>(value));
      break;
    case ncRefreshMyShips:
      if (cbMyShipsGroups->count() > 0) {
        cbMyShipsGroupsChange();
      } else if (toolWindowCalls.fillGroupsCombo) {
        toolWindowCalls.fillGroupsCombo();
        btnManageMyShips->setEnabled(true);
      }
      break;
    case ncServerMessage: {
      const QString text = serverMessage.exchange(QString());
      if (text.size() > 5 && text.left(3).toUpper() == QLatin1String("MSG") && frmPersonalMessage &&
          tdw::FormsCreated()) {
        frmPersonalMessage->ShowMessage(text);
      }
      break;
    }
    case ncThumbnail: {
      const auto* reply = payloadOf<ncThumbnail>(payload);
      if (reply) {
        // A picture asked for an earlier selection is not this vessel's.
        const CVessel* v = vessels ? vessels->Find(static_cast<std::uint32_t>(selectedMmsi)) : nullptr;
        if (!v) break;
        const TThumbRequest current = ThumbnailRequestFor(v->MMSI, v->IMO);
        if (current.imo != reply->imo || current.mmsi != reply->mmsi) break;
      }
      const QImage* picture = reply ? &reply->picture : nullptr;
      QImage shown = value != 0 && picture && !picture->isNull() ? *picture : noPhotoThumb;
      if (!shown.isNull()) {
        imgThumb->setPixmap(QPixmap::fromImage(shown.scaled(imgThumb->size(), Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation)));
      } else {
        imgThumb->clear();
      }
      break;
    }
    case ncServerError:
      showServerError(static_cast<int>(value));
      break;
    case ncDownloadProgress:
      if (value == -1) {
        sbProgress->setTextVisible(true);
        sbProgress->setValue(0);
      } else if (value >= 0) {
        sbProgress->setValue(static_cast<int>(value * sbProgress->maximum() / 100));
      }
      break;
    case ncLiveOn:
      LiveOn(value == 1);
      break;
    case ncLiveOff:
      LiveOff();
      break;
    case ncKeepAlive:
      KeepAlive();
      break;
    case ncVesselMoved: {
      if (const CVessel* record = payloadOf<ncVesselMoved>(payload); record && vessels) {
        // The snapshot being merged holds this vessel's position too: the live one is dropped, and a
        // dropped position neither flashes the receive light nor redraws.
        if (downloadBusy) break;
        if (vessels->Update(record->MMSI, *record, false)) {
          if (CVessel* v = vessels->Find(record->MMSI)) value = v->slot;
        } else {
          break;  // not a vessel of the store: nothing changes, nothing is drawn
        }
      }
      VesselMoved(value);
      break;
    }
    default:
      break;
  }
}

void TfrmMain::showServerError(int code) {
  if (!frameErrorMessage) return;
  const QRect panel(pnlChart->mapTo(this, QPoint(0, 0)), pnlChart->size());
  if (code == -2) {
    frameErrorMessage->Place(panel);  // the chart panel changed its size
    return;
  }
  frameErrorMessage->ShowOn(this, panel, code);
}

void TfrmMain::PlaceVessels() {
  if (!vessels || cadDrawing == 0) return;
  tdw::polltiming::Stage("placing begins");
  sbVessels->setText(QString::number(vessels->GetCount()));
  // A placing under way is superseded: this one starts from the lowest MMSI with the rules of now.
  PlaceVesselsStep(placingWalk_.Restart());
  if (!placingWalk_.Done()) tdw::polltiming::FirstPlaced();  // the rest follows in later turns
}

void TfrmMain::PlaceVesselsStep(std::uint64_t generation) {
  if (generation != placingWalk_.Generation() || !vessels || cadDrawing == 0) return;
  VesselShowRules rules;
  rules.satellite = chkSat->isChecked();
  rules.selectionOnly = chkSelection->isChecked();
  if (chkMyShips->isChecked()) rules.isShownMyShip = toolWindowCalls.isShownMyShip;
  if (chkFilter->isChecked()) rules.isTypeShown = toolWindowCalls.isTypeShown;
  const auto started = std::chrono::steady_clock::now();
  const PlacingStep step = placingWalk_.Step(*vessels, cadDrawing, shipsLayer, rules, selectedMmsi, placingStep);
  qCDebug(lcPoll, "placing step: %zu vessels in %.1f ms", step.walked,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  erasedEntityCount += step.erased;
  if (!step.done) {
    // The vessels placed so far are drawn while the rest waits for the next turn of the event loop, after
    // the frame and whatever input came meanwhile.
    CadUpdate(cadDrawing);
    tdw::PostUiCall(this, [this, generation] { PlaceVesselsStep(generation); });
    return;
  }

  if (vessels->snapshotCounter > lastAtonSnapshot) {
    lastAtonSnapshot = vessels->snapshotCounter;
    CadSetCurLayer(cadDrawing, atonLayer);
    erasedEntityCount += CadLayerEraseEntities(atonLayer);
    vessels->GetAtons();
    auto& atons = vessels->atonCopy;  // the drawing's copy, which keeps the kit entities
    // Their image ids are 500000 + index, below the next id range: at most 100000 are drawn.
    const std::size_t drawn = std::min<std::size_t>(atons.size(), 100000);
    for (std::size_t i = 0; i < drawn; ++i) {
      const double x = LonToX(atons[i].lon / 600000.0, 0);
      const double y = LatToY(atons[i].lat / 600000.0, 0);
      if (x >= viewCorners[2].GetX() && x <= viewCorners[3].GetX() && y >= viewCorners[2].GetY() &&
          y <= viewCorners[3].GetY()) {
        atons[i].chartEntity = CadAddImagePlace(cadDrawing, 500000 + static_cast<int>(i), x, y);
        CadEntityPutUserData(atons[i].chartEntity, static_cast<std::int64_t>(i));
      }
    }
  }
  CadSetCurLayer(cadDrawing, shipsLayer);
  CadUpdate(cadDrawing);
  tdw::polltiming::Placed();
  ShowVesselDetails(selectedMmsi);
  vesselsDrawn = true;
}

void TfrmMain::BuildPackets() {
  const std::string name = UserName8bit(params.userName.get());
  subscribePacket = tdw::wire::UdpSubscribePacket({}, name);
  controlPacket = tdw::wire::UdpControlPacket(tdw::wire::UdpStop, name);
}

void TfrmMain::LiveOn(bool serverChanged) {
  udpClient->setHost(params.serverHost.get().toStdString());
  const bool wasOn = liveOn.exchange(true);
  if (!timerUDPPing->isActive()) timerUDPPing->start();
  // A new server, or one told to stop, knows no view of ours: subscribe even when the view is the same.
  if (!wasOn || serverChanged) liveSubscription_->Forget();
  const auto bounds = ViewBounds(viewCorners[0], viewCorners[1]);
  if (auto packet = liveSubscription_->Subscribe(bounds, UserName8bit(params.userName.get()))) {
    subscribePacket = *packet;
    liveLoop_->send(subscribePacket);  // looked up and sent by the live thread
    // A server sends a new subscription little until a second datagram shows that the address is really
    // ours (a forged one must not draw a flood): the first keep-alive goes now, not 15 seconds later.
    if (!wasOn || serverChanged) KeepAlive();
  }
  setLight(sbDownload, true);
}

void TfrmMain::LiveOff() {
  if (!timerUDPPing->isActive()) return;
  udpClient->setHost(params.serverHost.get().toStdString());
  if (controlPacket.empty()) BuildPackets();
  controlPacket[0] = tdw::wire::UdpStop;
  liveLoop_->send(controlPacket);
  timerUDPPing->stop();
  liveOn = false;
  setLight(sbDownload, false);
}

void TfrmMain::KeepAlive() {
  udpClient->setHost(params.serverHost.get().toStdString());
  if (controlPacket.empty()) BuildPackets();
  controlPacket[0] = tdw::wire::UdpKeepAlive;
  liveLoop_->send(controlPacket);
}

void TfrmMain::VesselMoved(std::int64_t slot) {
  setLight(sbData, true);
  if (vessels && slot >= 0 && slot < 200000) {
    if (CVessel* v = vessels->slotTable[static_cast<std::size_t>(slot)]; v && v->inChart) {
      if (v->chartEntity) CadImagePutPoint(v->chartEntity, v->GetX(), v->GetY());
      if (static_cast<std::int64_t>(v->MMSI) == selectedMmsi) ShowVesselDetails(selectedMmsi);
    }
  }
  if (cadDrawing) CadUpdate(cadDrawing);
}

