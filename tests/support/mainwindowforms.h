// The viewer's forms for window tests of the main window: a temporary program folder whose json.dat
// holds the shipped data files (and what a test adds or changes), the translator of the program's
// entry, every form created, the main window shown with its worker threads stopped (the tests play
// their part). One set a test suite: start it in SetUpTestSuite, end it in TearDownTestSuite.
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

}  // namespace tdw::test
