#include "platform/programfolder.h"

namespace {

const QString* programFolder = nullptr;

}  // namespace

namespace tdw {

void setProgramFolderText(const QString* folder) { programFolder = folder; }

}  // namespace tdw

std::filesystem::path ProgramFilePath(const QString& name) {
  const QString folder = programFolder ? *programFolder : QString();
  return std::filesystem::path((folder + name).toStdString());
}
