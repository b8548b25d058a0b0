// The texts and states of the details panel, computed without any window: the fields of the
// selected vessel, which thumbnail to ask for, which commands are enabled, the user's note and its
// button, the "copy all" text and the rows of the My Ships list. The main window puts them on its
// controls. UI thread only (they read the settings, the reference points and the data tables).
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

class CVessel;
struct TMyShipRecord;

// Windows colours of the destination label.
inline constexpr std::uint32_t kDestLinkColor = 0xFF0000;  // blue: a port code is known
inline constexpr std::uint32_t kDestHoverColor = 255;      // red, underlined, under the mouse
inline constexpr std::uint32_t kDestPlainColor = 3484708;  // the labels' colour: no link
// Maritime identification digits of search-and-rescue transmitters.
inline constexpr std::uint16_t kSartMid = 1099;

struct TVesselDetailsTexts {
  QString name;         // lblD_Name
  QImage flag;          // imgFlag (null: none)
  QString country;      // lblD_Country
  QString type;         // lblD_Type
  QString destination;  // lblD_Dest
  bool destinationLink = false;  // a destination port code is known
  QString eta;          // lblD_ETA
  QString mmsi;         // lblD_MMSI
  QString imo;          // lblD_IMO
  QString callSign;     // lblD_CallSign
  QString draught;      // lblD_Draught
  QString size;         // lblD_Size
  QString latitude;     // lblSSLat
  QString longitude;    // lblSSLon
  QString course;       // lblSSCOG
  QString speed;        // lblSSSOG
  QString heading;      // lblSSHeading
  QString rateOfTurn;   // lblSSROT
  QString bearing;      // lblSBRG
  QString range;        // lblSRNG
  QString timeStamp;    // lblTimeStamp
  bool satellite = false;  // imgSat
};

// Every field of the panel for a vessel, by the display settings, the active reference point and
// the server time of the last snapshot (params.lastUpdate).
TVesselDetailsTexts VesselDetailsTexts(const CVessel& vessel);

// Pieces of the table, for the callers that show one of them elsewhere.
QString DraughtText(int decimetres);
QString CourseOverGroundText(double course);
QString SpeedOverGroundText(double knots);
QString HeadingText(int heading);
QString RateOfTurnText(int kind, int rate);
// "hh:nn" of the report (" UTC" when times are UTC) and its age before the last snapshot.
QString ReportTimeText(std::uint32_t reportTime, std::uint32_t lastUpdate);

// The thumbnail the live-position thread fetches for a newly selected vessel: by IMO number when it
// is a real one (1000000 to 9999999), else by MMSI; the other is -1.
struct TThumbRequest {
  std::int64_t imo = -1;
  std::int64_t mmsi = -1;
};
bool IsValidImo(std::uint32_t imo);
TThumbRequest ThumbnailRequestFor(std::uint32_t mmsi, std::uint32_t imo);

// Enabled states after a fill (or an attempt at one).
struct TDetailsEnabled {
  bool btnTrack = false;
  bool btnInfo = false;
  bool imgThumb = false;
  bool popupShipTrack = false;
  bool popupShipInfo = false;
  bool popupUserNote = false;
  bool popupAddToMyShips = false;
  bool popupDefineTrigger = false;
};
// mmsi: the vessel asked for; found: the store holds it (imo is then its IMO number); isMyShip:
// the My Ships answer for it.
TDetailsEnabled DetailsEnabledStates(std::int64_t mmsi, bool found, std::uint32_t imo, bool isMyShip,
                                     std::int32_t selectedMmsi, std::uint16_t selectedMid);

// The notes button: grey with image 36 and the general hint without a note, else normal with image
// 37 and the note's first 200 characters as its hint.
struct TNoteButton {
  bool hasNote = false;
  int imageIndex = 36;
  QString hint;
};
TNoteButton NoteButtonFor(const QString* note);

// Stores the memo's text (blanks around it removed) as the note of mmsi: an empty text deletes the
// note the frame edits, a changed text replaces it, a new text becomes the note of mmsi and the
// frame edits it from then on. entry is the MMSI whose note the frame edits (none: it edits none).
// True when the notes changed (and must be saved).
bool ApplyUserNote(std::map<std::uint32_t, QString>& notes, std::optional<std::uint32_t>& entry,
                   std::uint32_t mmsi, const QString& memoText);

// The 16 lines of "copy all", each ended by CR LF: the panel's captions as given, then the time.
struct TDetailsCaptions {
  QString name, country, type, imo, mmsi, callSign, size, draught, destination, eta, latitude, longitude,
      course, speed;
};
QString CopyAllText(const TDetailsCaptions& captions, const QString& timeStamp);

// One row of the My Ships list: its two lines, the first bold or not, and the background.
struct TMyShipRow {
  QString first;
  QString second;
  bool bold = false;
  std::uint32_t background = 0;  // Windows colour
};
inline constexpr std::uint32_t kMyShipInStoreColor = 14548957;
inline constexpr std::uint32_t kMyShipAbsentColor = 15724527;
inline constexpr std::uint32_t kMyShipSecondLineColor = 0x808000;
inline constexpr std::uint32_t kMyShipRuleColor = 16751001;
TMyShipRow MyShipRowLook(const QString& text, const TMyShipRecord& record, bool selected);
