// A temporary program folder for tests of code that reads and writes files of the program folder: sets
// params.exeFolder (with its trailing "/") and a private key folder for protected texts, and restores both.
#pragma once

#include <filesystem>
#include <string>

#include <QString>
#include <QTemporaryDir>

namespace tdw::test {

class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  std::filesystem::path path() const { return root_; }
  std::filesystem::path file(const std::string& name) const { return root_ / name; }
  // Another user's key folder (protected texts of one do not open for the other).
  void switchUser(const std::string& name);

 private:
  QTemporaryDir dir_;
  std::filesystem::path root_;
  QString savedExeFolder_;
};

}  // namespace tdw::test
