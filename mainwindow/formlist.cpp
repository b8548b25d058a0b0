#include "mainwindow/formlist.h"

#include "core/startup.h"
#include "chart/frameatondetails.h"
#include "mainwindow/framedimscreen.h"
#include "mainwindow/frameerrormessage.h"
#include "mainwindow/framesearchresult.h"
#include "mainwindow/frmchangelog.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/frmpersonalmessage.h"
#include "tools/frmabout.h"
#include "tools/frmconnectionsettings.h"
#include "tools/frmfavorites.h"
#include "tools/frmfilteraistypes.h"
#include "tools/frminmarsatdetails.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmmyshipsfilter.h"
#include "tools/frmmyshipsselectgroup.h"
#include "tools/frmportimage.h"
#include "tools/frmquickhelp.h"
#include "tools/frmrefpointedit.h"
#include "tools/frmrefpoints.h"
#include "tools/frmselection.h"
#include "tools/frmshipinfo.h"
#include "tools/frmtrafficanalysis.h"
#include "tools/frmtriggers.h"
#include "tools/frmvisualizationsettings.h"
#include "widgets/centre.h"
#include "widgets/framenotes.h"

#include <QWidget>

namespace tdw {

namespace {

bool formsCreated = false;

}  // namespace

bool CreateForms() {
  // Every dialog opens inside the screen, centred on the main window where it fits.
  FitEveryDialogOnShow();
  // The constructors set their own global pointers.
  new TframeErrorMessage();
  new TframeAtonDetails();
  new TframeNotes();
  new TframeDimScreen();
  new TframeSearchResult();
  new TfrmMain();
  if (StartupFailed()) return false;
  new TfrmTrafficAnalysis();
  new TfrmTriggers();
  new TfrmPortImage();
  new TfrmConnectionSettings();
  new TfrmVisualizationSettings();
  new TfrmQuickHelp();
  new TfrmChangeLog();
  new TfrmAbout();
  new TfrmFavorites();
  new TfrmShipInfo();
  new TfrmSelection();
  new TfrmRefPoints();
  new TfrmRefPointEdit();
  new TfrmMyshipsSelectGroup();
  new TfrmManageMyShips();
  new TfrmFilterAISTypes();
  new TfrmInmarsatDetails();
  new TfrmMyShipsFilter();
  new TfrmPersonalMessage();
  formsCreated = true;
  return true;
}

bool FormsCreated() { return formsCreated; }

void DestroyForms() {
  formsCreated = false;
  // Each destructor clears its own global pointer, so a window deleted as the child of another one is
  // not deleted twice.
  delete frmPersonalMessage;
  delete frmMyShipsFilter;
  delete frmInmarsatDetails;
  delete frmFilterAISTypes;
  delete frmManageMyShips;
  delete frmMyshipsSelectGroup;
  delete frmRefPointEdit;
  delete frmRefPoints;
  delete frmSelection;
  delete frmShipInfo;
  delete frmFavorites;
  delete frmAbout;
  delete frmChangeLog;
  delete frmQuickHelp;
  delete frmVisualizationSettings;
  delete frmConnectionSettings;
  delete frmPortImage;
  delete frmTriggers;
  delete frmTrafficAnalysis;
  for (QWidget* frame : {static_cast<QWidget*>(frameSearchResult), static_cast<QWidget*>(frameDimScreen),
                         static_cast<QWidget*>(frameNotes), static_cast<QWidget*>(frameAtonDetails),
                         static_cast<QWidget*>(frameErrorMessage)}) {
    if (frame && frame->parentWidget()) frame->setParent(nullptr);
  }
  delete frmMain;
  delete frameSearchResult;
  delete frameDimScreen;
  delete frameNotes;
  delete frameAtonDetails;
  delete frameErrorMessage;
}

QWidget* FormOfSection(const QString& section) {
  struct Entry {
    const char* section;
    QWidget* (*form)();
  };
  static const Entry entries[] = {
      {"MainForm", [] { return static_cast<QWidget*>(frmMain); }},
      {"ShipInfoForm", [] { return static_cast<QWidget*>(frmShipInfo); }},
      {"VisualizationSettingsForm", [] { return static_cast<QWidget*>(frmVisualizationSettings); }},
      {"ConnectionSettingsForm", [] { return static_cast<QWidget*>(frmConnectionSettings); }},
      {"ManageMyShipsForm", [] { return static_cast<QWidget*>(frmManageMyShips); }},
      {"MyshipsSelectGroupForm", [] { return static_cast<QWidget*>(frmMyshipsSelectGroup); }},
      {"TrafficAnalysisForm", [] { return static_cast<QWidget*>(frmTrafficAnalysis); }},
      {"PortImageForm", [] { return static_cast<QWidget*>(frmPortImage); }},
      {"QuickHelpForm", [] { return static_cast<QWidget*>(frmQuickHelp); }},
      {"FavoritesForm", [] { return static_cast<QWidget*>(frmFavorites); }},
      {"RefPointsForm", [] { return static_cast<QWidget*>(frmRefPoints); }},
      {"RefPointEditForm", [] { return static_cast<QWidget*>(frmRefPointEdit); }},
      {"SelectionForm", [] { return static_cast<QWidget*>(frmSelection); }},
      {"TriggersForm", [] { return static_cast<QWidget*>(frmTriggers); }},
      {"FilterAISTypesForm", [] { return static_cast<QWidget*>(frmFilterAISTypes); }},
      {"MyShipsFilterForm", [] { return static_cast<QWidget*>(frmMyShipsFilter); }},
  };
  for (const Entry& e : entries) {
    if (section == QLatin1String(e.section)) return e.form();
  }
  return nullptr;
}

}  // namespace tdw
