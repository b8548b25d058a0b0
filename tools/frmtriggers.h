// Notification rules that the data server keeps for the account, and the contact data.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
//
// Openers preset up to three public members and then show the window modally (exec()):
//   frmTriggers->edtIMO->setText(QString::number(imo));   // or clear() for a blank form
//   frmTriggers->PortCountry = port.mid;                  // both from one TPortInfo of portList,
//   frmTriggers->PortLocode = port.code;                  // or leave them at -1 / empty
//   frmTriggers->exec();
// Closing the window sets PortCountry back to -1 and PortLocode to empty; the IMO text stays until an
// opener replaces it.
//
// Each showing loads the zones, the rules, the text-message log and the contact data in one request;
// every change is sent at once and the rules are loaded again. All requests run synchronously on the
// UI thread. The window writes no shared state.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

#include "tools/toolwindow.h"
#include "tools/triggersdata.h"

struct ServerRequest;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

class TfrmTriggers : public TToolWindow {
  Q_OBJECT
 public:
  using GridRow = tdw::triggers::GridRow;

  explicit TfrmTriggers(QWidget* owner = nullptr);
  ~TfrmTriggers() override;

  // --- Presets of the openers ---
  // The IMO number of the rule's vessel (digits only).
  QLineEdit* edtIMO = nullptr;
  // Country (index into CountryTable) of the port whose zone is to be preselected, -1 none.
  int PortCountry = -1;
  // Code of the port whose zone is to be preselected, empty none.
  QString PortLocode;

  // --- Components ---
  QRadioButton* radioPort = nullptr;
  QRadioButton* radioTransit = nullptr;
  QComboBox* cbTriggersCountries = nullptr;  // item data: the country's MID (item 0: the prompt)
  QComboBox* cbTriggers = nullptr;           // item data: the zone's ID (item 0: the prompt)
  QComboBox* cbAction = nullptr;
  QToolButton* btnPortImg = nullptr;
  QMenu* popupMenuPortImage = nullptr;
  QAction* popupStyleMap = nullptr;
  QAction* popupStyleSat = nullptr;
  QLabel* lblEMail = nullptr;
  QLabel* lblPhone = nullptr;
  QLabel* lblSMSCredits = nullptr;
  QLabel* lblNoCredits = nullptr;
  QPushButton* btnChangeEMail = nullptr;
  QPushButton* btnChangeMobile = nullptr;
  QCheckBox* chkEnabled = nullptr;
  QCheckBox* chkSendSMS = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnClose = nullptr;
  QTabWidget* pageControl = nullptr;
  QTableWidget* gridTriggers = nullptr;
  QTableWidget* gridSMSLOG = nullptr;

  // --- State ---
  tdw::triggers::TZoneTable Zones;  // the zones of the last load, by ID
  int UserTriggerCount = 0;         // rules of the last load: the rows that SortGrid sorts
  tdw::triggers::TRuleSort Sort;    // SortColumn and LastSortColumn of the rule grid
  QImage AscIcon;
  QImage DescIcon;
  // How the window asks the server; ServerQuery unless a test puts another in.
  std::function<bool(ServerRequest&)> Query;
  // Shows the port image window modally once its picture and caption are set; tests replace it.
  std::function<void()> showPortImage;

  // --- Handlers and operations ---
  void radioPortTranist();
  void cbTriggersCountriesChange();
  void cbTriggersChange();
  void edtIMOChange();
  void btnPortImgClick();
  void btnChangeEMailClick();
  void btnChangeMobileClick();
  void btnSaveDelClick(QObject* sender);
  void btnCloseClick();
  // A rule row was chosen; rows count from 0 for the first rule (the header is not a row here).
  void gridTriggersSelectCell(int row);
  // A click on the header of a rule-grid column.
  void gridTriggersHeaderClick(int column);

  void LoadTriggers();
  bool UpdateContact();
  void FillCountries();
  void FillZones(int country);
  bool FindZone(int id, int& index) const { return Zones.FindZone(id, index); }
  void SortGrid(int column);
  void ClearGrid(QTableWidget* grid);

  // The cells of the grids as stored (row 0 is the first rule or log entry).
  const std::vector<GridRow>& RuleRows() const { return ruleRows_; }
  const std::vector<GridRow>& LogRows() const { return logRows_; }
  // The text a rule cell shows.
  QString ShownRuleCell(int row, int column) const;
  // The grids' row count as the window counts it: the header and the rows.
  int RowCount(QTableWidget* grid) const;
  // The rule row that is current, -1 none.
  int CurrentRuleRow() const { return currentRule_; }

 protected:
  void FormShow();
  void FormActivate() override;
  void FormClose() override;
  void DismissRequested(Dismiss how) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildLayout();
  void translateGrids();
  void showRules();
  void showLog();
  void showHeaderArrow();
  void setCurrentRule(int row);
  bool send(ServerRequest& request);
  const TTrigger* chosenZone() const;
  void chooseComboData(QComboBox* combo, int value);

  std::vector<GridRow> ruleRows_;
  std::vector<GridRow> logRows_;
  int currentRule_ = -1;
  bool SelectingRow = false;  // set while a rule row is copied into the controls
};

extern TfrmTriggers* frmTriggers;
