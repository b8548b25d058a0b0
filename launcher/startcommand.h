// Starting the viewer after the update: the command comes from the update list's second header line (or
// defaultProgram), names a program file in the launcher's folder and carries its parameters.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tdw::launcher {

// Program started when the list names none.
inline constexpr const char* defaultProgram = "tdw";

struct StartCommandParts {
  QString program;        // before the first "-", trimmed
  QString parameterText;  // from the first "-" to the end, trimmed; empty without a "-"
  QStringList arguments;  // the parameter text split like a command line (blanks, quotes), never through a shell
};

StartCommandParts SplitStartCommand(const QString& command);

struct StartPlan {
  bool ok = false;
  QString programFile;    // appFolder + program
  QStringList arguments;
  QString error;          // the text to show when not ok
};

// What StartMainProgram starts: the command (or defaultProgram when it is blank) split as above; the program
// must be a plain file name that exists in appFolder (which ends in a separator).
StartPlan PlanStart(const QString& appFolder, const QString& startCommand);

// Starts a program without waiting for it, with an argument list and the given working folder.
using ProgramStarter =
    std::function<bool(const QString& programFile, const QStringList& arguments, const QString& workingFolder)>;
ProgramStarter DetachedProgramStarter();

}  // namespace tdw::launcher
