// Revision history shown after an update and from the Help menu: "changelog.rtf" of the program
// folder, read at construction with the program's own RTF reader into a read-only viewer.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QDialog>

#include <filesystem>

class QPushButton;
class QTextEdit;

class TfrmChangeLog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmChangeLog(QWidget* owner = nullptr);
  ~TfrmChangeLog() override;

  // Replaces the viewer's text with the file: RTF through the reader, anything else as Windows-1252
  // plain text. A missing, unreadable or oversized file (over maxChangeLogBytes) leaves the viewer
  // empty and gives false.
  bool LoadChangeLog(const std::filesystem::path& path);

  void btnCloseClick();

  QTextEdit* txtChangeLog = nullptr;
  QPushButton* btnClose = nullptr;

  static constexpr long long maxChangeLogBytes = 8LL * 1024 * 1024;

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TfrmChangeLog* frmChangeLog;
