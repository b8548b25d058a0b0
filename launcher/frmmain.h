// The launcher's window: runs one update of its folder on a worker thread, shows the progress, then starts
// the viewer and closes.
//
// Flow, driven by events (nothing on the UI thread waits or sleeps):
//   first show -> FormActivate: read the settings, start the worker
//   worker     -> posts UM_UPDATE_PROGRESS codes 1 to 5, then UpdateFinished
//   finished   -> (after an error box is closed) wait finishDelayMs, then startDelayMs, StartMainProgram, close
#pragma once

#include "launcher/launchersettings.h"
#include "launcher/startcommand.h"
#include "launcher/webupdater.h"

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tdw::launcher {

// The worker's messages to the window (the value is the code).
inline constexpr int UM_UPDATE_PROGRESS = 1025;
enum ProgressCode : int {
  UpdateStarting = 1,  // downloads start
  FileBegins = 2,
  FileProgress = 3,
  StatusText = 4,
  ErrorText = 5,
  UpdateFinished = 6,  // the worker is done (what the window waited for by polling updateDone)
};

// What one message carries: the texts by value, so the window never reads a text the worker is replacing,
// and the numbers as they were when it was posted.
struct UpdateProgress {
  int code = 0;
  QString statusText;
  QString currentFileName;
  int filesTotal = 0;
  int fileIndex = 0;
  int filesDone = 0;  // files downloaded, verified and in place
  std::int64_t currentSize = 0;
  std::int64_t sizeBefore = 0;
  std::int64_t currentCount = 0;
};

// Kilobytes received in all: (sizeBefore + currentCount - currentSize) div 1024, never below 0.
std::int64_t OverallKilobytes(std::int64_t sizeBefore, std::int64_t currentCount, std::int64_t currentSize);
// Percent of the current file, 0 to 100; 0 while the size is unknown (0).
int CurrentFilePercent(std::int64_t currentCount, std::int64_t currentSize);
// The list request: "update.php?params=1", then "&username=" and the percent-encoded name when there is one.
QString UpdateListName(const QString& userName);
// "http://" + the update server + "/updates".
QString DefaultUpdateServerUrl();

class GradientPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override;
};

struct LauncherOptions {
  QString appFolder;        // empty: the launcher's program folder
  QString updateServerUrl;  // empty: DefaultUpdateServerUrl()
  std::string publicKeyHex; // empty: the build's update key
  ProgramStarter starter;   // empty: DetachedProgramStarter()
  std::function<void(const QString&)> showMessage;  // empty: a modal message box
  // Makes the update client; empty: the build's client for publicKeyHex.
  std::function<std::unique_ptr<webUpdater>(const std::string& publicKeyHex)> makeUpdater;
  int finishDelayMs = 1000; // the last status stays readable for a moment
  int startDelayMs = 500;
};

class TfrmMain : public QWidget {
  Q_OBJECT

 public:

  explicit TfrmMain(LauncherOptions options = LauncherOptions(), QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The window's controls, top to bottom.
  QLabel* Image1 = nullptr;
  GradientPanel* RzPanel1 = nullptr;
  QLabel* RzLabel1 = nullptr;
  QLabel* lblOverall = nullptr;
  QProgressBar* progressOverall = nullptr;
  QLabel* RzLabel2 = nullptr;
  QLabel* lblCurrentFile = nullptr;
  QProgressBar* progressCurrent = nullptr;
  QLabel* lblMessage = nullptr;

  bool finished() const { return finished_; }
  bool workerFinished() const { return workerFinished_; }
  const QString& appFolder() const { return appFolder_; }
  const PROXYTYPE& proxySettings() const { return proxySettings_; }
  const QString& updateUserName() const { return updateUserName_; }

 signals:
  // Everything is done: the viewer was started (or could not be) and the window is closing.
  void launcherFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormActivate();
  void activationFailed(const QString& text);
  void FormDestroy();
  void threadUpdateRun();
  void WMUpdateProgress(const UpdateProgress& message);
  void UpdaterFileStart(int index, const QString& name, std::int64_t size);
  void UpdaterProgress(std::int64_t count);
  void StartMainProgram();
  void post(int code, QString text = {});
  void beginFinish();
  void showMessage(const QString& text);
  // Sets the status line in the given colour, growing the line and the window when the text needs
  // more than the two lines the window keeps for it.
  void setStatusLine(const QString& text, const char* style);
  void buildControls();
  void showOverall(int done, int total);

  LauncherOptions options_;
  QString updateServerUrl_;
  QString appFolder_;
  QString updateUserName_;
  PROXYTYPE proxySettings_;
  std::unique_ptr<webUpdater> updater_;
  std::thread threadUpdate_;

  // Progress numbers: written by the worker, copied into each message.
  std::atomic<int> filesTotal_{0};
  int overallTotal_ = -1;  // files of the update list, on the UI thread; -1 before the list is read
  std::atomic<int> fileIndex_{0};
  std::atomic<int> filesDone_{0};
  std::atomic<std::int64_t> currentSize_{0};
  std::atomic<std::int64_t> sizeBefore_{0};
  std::atomic<std::int64_t> currentCount_{0};
  QString currentFileName_;  // worker only; carried by value in the messages

  std::atomic<bool> updateDone_{false};
  bool activated_ = false;
  bool workerFinished_ = false;
  bool errorBoxOpen_ = false;
  bool finishing_ = false;
  bool finished_ = false;
};

}  // namespace tdw::launcher
