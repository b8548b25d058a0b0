// Data servers, poll interval and HTTP proxy: edits params (aisServer1, aisServer2, refreshInterval) and the
// proxy record, and on OK stores them in tdw.ini and proxy.ini. The HTTP clients copy the proxy record before
// every request, so new settings hold from the next request on; the opener forces a full snapshot when
// Accepted is set. Esc and the title bar cancel: nothing is stored.
// The window is created once at start and lives until the program ends; its global pointer is set first thing
// in the constructor and cleared by the destructor. UI thread only.
#pragma once

#include "tools/toolwindow.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmConnectionSettings : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmConnectionSettings(QWidget* owner = nullptr);
  ~TfrmConnectionSettings() override;

  // Seconds between polls of the refresh items, and the item that shows a stored interval.
  static std::int32_t RefreshSecondsOfItem(int item);
  static int RefreshItemOfSeconds(std::int32_t seconds);

  void chkBasicAuthClick();
  void btnOKClick();
  void btnCancelClick();

  bool Accepted = false;  // set by a successful OK, cleared at every showing

  QGroupBox* groupBoxServer = nullptr;
  QLineEdit* txtAISServer1 = nullptr;
  QLineEdit* txtAISServer2 = nullptr;
  QComboBox* cmbRefresh = nullptr;
  QGroupBox* groupBoxProxy = nullptr;
  QCheckBox* chkProxy = nullptr;
  QLabel* lblC_ProxyHost = nullptr;
  QLineEdit* txtProxyServer = nullptr;
  QLabel* lblC_ProxyPort = nullptr;
  QLineEdit* txtProxyPort = nullptr;
  QCheckBox* chkBasicAuth = nullptr;
  QLabel* lblC_ProxyUser = nullptr;
  QLineEdit* txtUserName = nullptr;
  QLabel* lblC_ProxyPass = nullptr;
  QLineEdit* txtPassword = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void FormActivate() override;
  void DismissRequested(Dismiss how) override;

 private:
  void FormShow();
};

extern TfrmConnectionSettings* frmConnectionSettings;
