#include "launcher/startcommand.h"

#include "platform/safepath.h"

#include <QFileInfo>
#include <QProcess>

namespace tdw::launcher {

StartCommandParts SplitStartCommand(const QString& command) {
  StartCommandParts parts;
  const qsizetype dash = command.indexOf(QLatin1Char('-'));
  if (dash < 0) {
    parts.program = command.trimmed();
  } else {
    parts.program = command.left(dash).trimmed();
    parts.parameterText = command.mid(dash).trimmed();
    parts.arguments = QProcess::splitCommand(parts.parameterText);
  }
  return parts;
}

StartPlan PlanStart(const QString& appFolder, const QString& startCommand) {
  const QString command =
      startCommand.trimmed().isEmpty() ? QString::fromLatin1(defaultProgram) : startCommand;
  const StartCommandParts parts = SplitStartCommand(command);
  StartPlan plan;
  plan.programFile = appFolder + parts.program;
  plan.arguments = parts.arguments;
  // Only a program of the launcher's own folder is started: the list cannot point anywhere else.
  if (!isPlainFileName(parts.program)) {
    plan.error = QStringLiteral("Program '%1' is not a file of the folder '%2'!").arg(parts.program, appFolder);
    return plan;
  }
  if (!QFileInfo(plan.programFile).isFile()) {
    plan.error = QStringLiteral("File '%1' does not exist!").arg(plan.programFile);
    return plan;
  }
  plan.ok = true;
  return plan;
}

ProgramStarter DetachedProgramStarter() {
  return [](const QString& programFile, const QStringList& arguments, const QString& workingFolder) {
    return QProcess::startDetached(programFile, arguments, workingFolder);
  };
}

}  // namespace tdw::launcher
