// Frame on the chart with the details of one aid to navigation: shown next to a clicked AtoN and
// kept beside it while the view moves (the chart's paint places it).
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>

#include <array>

class QGroupBox;
class QLabel;
struct aton_s;

// Texts of the AIS AtoN types 0 to 31 and of the position-fixing devices 0 to 8.
extern const std::array<const char*, 32> AtonTypeNames;
extern const std::array<const char*, 9> EpfdNames;
// The table's text, bounded: a type outside 0..31 gives "", a device without an entry (9 to 15)
// gives the text of 0, "Undefined (default)".
QString AtonTypeName(int type);
QString EpfdName(int epfd);

class TframeAtonDetails : public QFrame {
  Q_OBJECT
 public:
  explicit TframeAtonDetails(QWidget* owner = nullptr);
  ~TframeAtonDetails() override;

  // Fills the labels from an AtoN record.
  void ShowAton(const aton_s& record);

  double AtonX = 0;       // the AtoN's chart point
  double AtonY = 0;
  bool Dismissed = true;  // hidden by the user (or never shown): the paint does not bring it back

  QGroupBox* grpAton = nullptr;
  QLabel* lblAtonName = nullptr;
  QLabel* imgAtonFlag = nullptr;
  QLabel* lblAtonFlag = nullptr;
  QLabel* lblAtonType = nullptr;
  QLabel* lblAtonEPFD = nullptr;
  QLabel* lblAtonTime = nullptr;
  QLabel* lblAtonMMSI = nullptr;
};

extern TframeAtonDetails* frameAtonDetails;
