// The viewer's forms for window tests of the main window: a temporary program folder whose json.dat
// holds the shipped data files (and what a test adds or changes), the translator of the program's
// entry, every form created, the main window shown with its worker threads stopped (the tests play
// their part). One set a test suite: MainWindowSuite starts it before the suite's first test and ends
// it after the last.
//
// Header only: the forms come from the suite's own libraries.
#pragma once

#include "core/globals.h"
#include "core/startup.h"
#include "core/translator.h"
#include "mainwindow/formlist.h"
#include "mainwindow/frmmain.h"
#include "support/containers.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tdw::test {

class MainWindowForms {
 public:
  // `edit` may change the members of json.dat before it is written.
  explicit MainWindowForms(const std::function<void(Members&)>& edit = {}) {
    EXPECT_TRUE(dir_.isValid());
    params.exeFolder = dir_.path() + QLatin1Char('/');
    Members members;
    const std::filesystem::path root = std::filesystem::path(TDW_SOURCE_DIR) / "data/json";
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      if (e.is_regular_file())
        members.emplace_back(std::filesystem::relative(e.path(), root).generic_string(), readFileBytes(e.path()));
    if (edit) edit(members);
    writeContainer(std::filesystem::path(dir_.path().toStdString()) / "json.dat", members);
    translator_ = std::make_unique<CTranslator>();
    translator_->SetFormLookup(tdw::FormOfSection);
    tdw::ClearStartupFailure();
    created_ = tdw::CreateForms();
    EXPECT_TRUE(created_) << tdw::StartupFailureReason().toStdString();
    if (!created_) return;
    frmMain->StopThreads();
    frmMain->resize(1200, 800);
    frmMain->show();
    // Let the first activation run before the tests move anything.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  ~MainWindowForms() {
    tdw::DestroyForms();
    translator_.reset();
    tdw::ClearStartupFailure();
    params.exeFolder.clear();
  }
  MainWindowForms(const MainWindowForms&) = delete;
  MainWindowForms& operator=(const MainWindowForms&) = delete;

  bool created() const { return created_; }
  std::filesystem::path folder() const { return std::filesystem::path(dir_.path().toStdString()); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<CTranslator> translator_;
  bool created_ = false;
};

// Puts a second language, "Testish" (file "xx"), beside English into langs.json, with `variables` as
// the members of its "Variables" object: for the tests of a language switch.
inline void AddTestLanguage(Members& members, const std::string& variables) {
  for (auto& [name, bytes] : members) {
    if (name == "lang/langs.json")
      bytes = R"({"lng": [{"caption": "English", "flag": "gb", "file": "en"},
                          {"caption": "Testish", "flag": "de", "file": "xx"}]})";
  }
  members.emplace_back("lang/xx.json", R"({"Variables": {)" + variables + "}}");
}

// A test suite on one set of the viewer's forms. A suite that wants other data files starts the forms
// itself: its own SetUpTestSuite calls StartForms with its edit.
class MainWindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartForms(); }
  static void TearDownTestSuite() { EndForms(); }

  static void StartForms(const std::function<void(Members&)>& edit = {}) {
    forms_ = std::make_unique<MainWindowForms>(edit);
    ASSERT_TRUE(forms_->created());
  }
  static void EndForms() { forms_.reset(); }

  static std::filesystem::path programDir() { return forms_->folder(); }
  static std::filesystem::path programFile(const char* name) { return forms_->folder() / name; }

  static inline std::unique_ptr<MainWindowForms> forms_;
};

}  // namespace tdw::test
