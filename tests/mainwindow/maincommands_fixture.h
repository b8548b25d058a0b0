// The real main window with every form, on a program folder of its own with the shipped language texts, for
// the tests of the main window's commands. The worker threads are stopped: the tests play their part.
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

namespace tdw::test {

class MainCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
    params.exeFolder = dir_->path() + QLatin1Char('/');
    Members members;
    const fs::path root = fs::path(TDW_SOURCE_DIR) / "data/json";
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) members.emplace_back(fs::relative(e.path(), root).generic_string(), readFileBytes(e.path()));
    writeContainer(fs::path(dir_->path().toStdString()) / "json.dat", members);
    translator_ = new CTranslator();
    translator_->SetFormLookup(tdw::FormOfSection);
    tdw::ClearStartupFailure();
    ASSERT_TRUE(tdw::CreateForms()) << tdw::StartupFailureReason().toStdString();
    frmMain->StopThreads();
    frmMain->resize(1200, 800);
    frmMain->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  static void TearDownTestSuite() {
    tdw::DestroyForms();
    delete translator_;
    translator_ = nullptr;
    tdw::ClearStartupFailure();
    params.exeFolder.clear();
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path programFile(const char* name) {
    return std::filesystem::path(dir_->path().toStdString()) / name;
  }

  static inline QTemporaryDir* dir_ = nullptr;
  static inline CTranslator* translator_ = nullptr;
};

}  // namespace tdw::test
