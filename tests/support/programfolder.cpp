#include "support/programfolder.h"

#include "core/globals.h"
#include "platform/secretstore.h"

namespace tdw::test {

ProgramFolder::ProgramFolder() : root_(dir_.path().toStdString() + "/progdir"), savedExeFolder_(params.exeFolder) {
  std::filesystem::create_directories(root_);
  params.exeFolder = QString::fromStdString(root_.string()) + "/";
  switchUser("user");
}

ProgramFolder::~ProgramFolder() {
  params.exeFolder = savedExeFolder_;
  secret::setKeyFolder({});
}

void ProgramFolder::switchUser(const std::string& name) {
  secret::setKeyFolder(std::filesystem::path(dir_.path().toStdString()) / "config" / name);
}

}  // namespace tdw::test
