// The settings files of the program folder: tdw.ini (sections "Main", "Settings", "LastChartPosition",
// "Details"), proxy.ini (section "Proxy") and lastlogin.ini, moved to and from the global records params,
// settings and proxy; and the check of the change log against the digest kept in tdw.ini.
// Everything runs on the UI thread except WriteLastLogin, which the poll thread calls too.
#pragma once

#include <cstdint>

#include <QString>

#include "platform/programfolder.h"  // the callers of the settings name other files of the folder too

namespace tdw {
class IniSnapshot;
}

void LoadSettings();
// The same from a parsed copy of tdw.ini (start-up reads every table from one copy).
void LoadSettings(const tdw::IniSnapshot& ini);
void SaveSettings();
// The proxy password is kept only in the protected form. When no per-user key can be read or made, no password
// is kept on disk at all (a clear one found there is removed), ProxyPasswordNotKept is reported through
// tdw::reportException, and the password lives in memory only until the program ends.
void LoadProxySettings();
// False when the password could not be protected and was therefore not stored.
bool SaveProxySettings();
inline constexpr const char* ProxyPasswordNotKept =
    "The proxy password cannot be stored protected for this user (no key could be made for it), so it is not "
    "stored at all: enter it again after the next start.";
void LoadLastChartPosition(double& left, double& right, double& top, double& bottom, std::int32_t& zoom);
void SaveLastChartPosition(double left, double right, double top, double bottom, std::int32_t zoom);

// The checked state of the main window's layer and track-length menu items. The main window shows these
// switches in its menus: it applies them to its items after LoadLayerSwitches and copies its items' states
// here before SaveLayerSwitches. The track items form a radio group; the form starts with chkTrack3Day checked.
struct TLayerSwitches {
  bool chkGrid = false;
  bool chkPorts = false;
  bool chkRouteing = false;
  bool chkTWaters = false;
  bool chkCaptions = false;
  bool chkFlags = false;
  bool chkDest = false;
  bool chkCourse = false;
  bool chkSpeed = false;
  bool chkHazMat = false;
  bool chkTrackLast12 = false;
  bool chkTrack1Day = false;
  bool chkTrack3Day = true;
  bool chkTrack1Week = false;
  bool chkTrack2Weeks = false;
};
extern TLayerSwitches layerSwitches;

void LoadLayerSwitches();
void SaveLayerSwitches();
void LoadLayerSwitches(TLayerSwitches& switches);
void LoadLayerSwitches(TLayerSwitches& switches, const tdw::IniSnapshot& ini);
void SaveLayerSwitches(const TLayerSwitches& switches);

// True when "changelog.rtf" changed since the digest in tdw.ini was stored (the new digest is then stored).
bool CheckChangeLog();
bool CheckChangeLog(const tdw::IniSnapshot& ini);

// What start-up reads from tdw.ini (favourite views, reference points, settings, layer switches, the
// change-log digest), all from one parsed copy of the file. Returns CheckChangeLog's answer.
bool LoadStartupTables();

// lastlogin.ini: three decimal numbers (time, client number, check value). ReadLastLogin leaves the variables as
// they were when the file does not open; WriteLastLogin skips silently when the file cannot be written.
void ReadLastLogin(std::int32_t& time, std::int32_t& clientNumber, std::int32_t& check);
void WriteLastLogin(std::int32_t time, std::int32_t clientNumber, std::int32_t check);
// The check value of a signed record. The constant only marks a clean close; it protects nothing.
std::int32_t LastLoginCheckValue(std::int32_t time, std::int32_t clientNumber);
// The quick restart at start, after params.SessionId got a fresh random number: reads the record into params,
// takes over its client number when it was signed 0 to 100 seconds before `now`, and rewrites it unsigned.
// Returns true when the stored client number was taken over.
bool ApplyLastLogin(std::int64_t now);
// At close: reads the record, stores its check value in params.lastLoginCheck and writes it back signed.
void SignLastLogin();
