// The splash window the main window shows modally while it starts; it also carries the start-up
// progress texts. It plays its 29 frames forth and back every 30 ms and refuses every close (Esc,
// the window manager) until it closes itself at the end of an animation cycle: after
// splashCycleLimit cycles, or at the end of the cycle in which CloseRequested was set.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <array>
#include <atomic>
#include <filesystem>

class QLabel;
class QTimer;

namespace tdw {

inline constexpr int splashFrameCount = 29;

// The splash frames, members "res/SPLASH_0.jpg" to "res/SPLASH_28.jpg" of the container at `path`
// (json.dat of the program folder), decoded with libjpeg. A frame that is missing or does not decode is
// a null image; a container that does not open gives 29 null images.
std::array<QImage, splashFrameCount> LoadSplashFrames(const std::filesystem::path& path);

}  // namespace tdw

class TfrmSplash : public QDialog {
  Q_OBJECT
 public:
  // Loads the frames from json.dat of the program folder and shows frame 0, the application title
  // and the text "tSplashStart".
  explicit TfrmSplash(QWidget* owner = nullptr);
  ~TfrmSplash() override;

  // Writes a start-up progress text into pnlSplashText and repaints the panel at once.
  void SetText(const QString& text);

  // Set (from any thread) when the second start-up phase is done; the splash then closes at the end of
  // its running cycle, within 29 ticks.
  std::atomic<bool> CloseRequested{false};

  // One tick of timerSplash: the next frame, and at the end of a cycle possibly the close.
  void timerSplashTimer();
  // The frame img shows now (0 to 28). A frame that failed to load keeps the picture shown before it.
  int ShownFrame() const { return shownFrame_; }

  QLabel* pnlSplashText = nullptr;
  QLabel* img = nullptr;
  QLabel* pnlTitle = nullptr;
  QTimer* timerSplash = nullptr;

  std::array<QPixmap, tdw::splashFrameCount> splashFrames;
  int splashFrameIndex = 0;
  int splashCycles = 0;
  int splashCycleLimit = 999;
  bool splashCanClose = false;
  bool splashBounce = true;
  bool splashReverse = false;

 public slots:
  // Esc ends the dialog through here: refused until splashCanClose.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;   // FormShow: timer on, centred on the screen
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery and FormClose
  void hideEvent(QHideEvent* event) override;

 private:
  void showFrame(int frame);
  int shownFrame_ = 0;
};
