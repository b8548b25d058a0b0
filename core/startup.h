// Start of the viewer: the pieces of the program entry that can be tested on their own, and the
// data half of the main window's second start-up phase (StartupInit).
#pragma once

#include <QString>
#include <QStringList>

#include <string>

// "Tidewise 6.17": the application title, the main window's caption once it has started, and what a
// second start looks for before it brings the running viewer to the front.
QString ApplicationTitle();

// Fixes the run-time parameters, draws the client number (or keeps the last one across a quick
// restart) and loads every table and settings file in a fixed order. Runs once, on the UI thread,
// inside the main window's second start-up phase, after frmMain is set. Throws when the start cannot
// go on, with a message fit for the user (a missing "json.dat": "No such file: " and its path).
void StartupInit();

namespace tdw {

// The text a second start shows when the running viewer has no window to bring to the front.
inline constexpr char AnotherInstanceText[] =
    "Another instance of Tidewise is still running. Please try again in few seconds.";

// True when one of the arguments after the program name is "-u" in any letter case: the viewer then
// only starts the launcher and ends.
bool HasUpdateOption(const QStringList& arguments);

// The folder of the running program file, with a trailing "/".
std::string ExecutableFolder();

// Starts the launcher "tidewise" of the program folder, detached, with the folder as its working
// directory and no arguments. False when it could not be started (the hand-over reports nothing).
bool StartLauncher(const std::string& programFolder);

// A start that cannot go on (StartupInit threw inside the main window) records its reason here; the
// entry point then shows it and ends with a non-zero exit code instead of running the message loop.
void SetStartupFailure(const QString& reason);
bool StartupFailed();
QString StartupFailureReason();
void ClearStartupFailure();

}  // namespace tdw
