#include "launcher/frmmain.h"

#include "platform/fonts.h"
#include "platform/httpclient.h"
#include "tdw_build_settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace tdw::launcher {

namespace {

constexpr int ClientWidth = 273;
constexpr int ClientHeight = 129;
constexpr int ImageHeight = 35;

const char* const GreenText = "color: rgb(0, 128, 0);";
const char* const RedText = "color: rgb(255, 0, 0);";

const char* const ProgressStyle =
    "QProgressBar { border: 1px solid rgb(160, 160, 160); background: white; text-align: center; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
    " stop:0 rgb(160, 196, 236), stop:1 rgb(32, 106, 189)); }";

QPixmap windowPicture() {
  QPixmap pixmap(ClientWidth, ImageHeight);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  QLinearGradient g(0, 0, ClientWidth, 0);
  g.setColorAt(0, QColor(32, 106, 189));
  g.setColorAt(1, QColor(120, 170, 225));
  p.fillRect(pixmap.rect(), g);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pixmap.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tidewise"));
  return pixmap;
}

QLabel* fixedLabel(QWidget* parent, const QString& text, QRect geometry, Qt::Alignment align, bool green) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setAlignment(align);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setTextFormat(Qt::PlainText);
  if (green) label->setStyleSheet(QString::fromLatin1(GreenText));
  return label;
}

}  // namespace

std::int64_t OverallKilobytes(std::int64_t sizeBefore, std::int64_t currentCount, std::int64_t currentSize) {
  const std::int64_t bytes = sizeBefore + currentCount - currentSize;
  return bytes > 0 ? bytes / 1024 : 0;
}

int CurrentFilePercent(std::int64_t currentCount, std::int64_t currentSize) {
  if (currentSize <= 0 || currentCount <= 0) return 0;
  if (currentCount >= currentSize) return 100;
  // currentCount < currentSize, so currentCount * 100 overflows only beyond 92 petabytes.
  return static_cast<int>(currentCount * 100 / currentSize);
}

QString UpdateListName(const QString& userName) {
  QString name = QStringLiteral("update.php?params=1");
  // The name is percent-encoded: a "&" or "#" in it must not change the request.
  if (!userName.isEmpty())
    name += QStringLiteral("&username=") + QString::fromStdString(percentEncode(userName.toStdString()));
  return name;
}

QString DefaultUpdateServerUrl() {
  return QStringLiteral("http://") + QString::fromUtf8(build::UpdateServer) + QStringLiteral("/updates");
}

void GradientPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(219, 226, 216));
  g.setColorAt(1, Qt::white);
  p.fillRect(rect(), g);
}

TfrmMain::TfrmMain(LauncherOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  if (!options_.starter) options_.starter = DetachedProgramStarter();
  updateServerUrl_ = options_.updateServerUrl.isEmpty() ? DefaultUpdateServerUrl() : options_.updateServerUrl;
  buildControls();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

void TfrmMain::buildControls() {
  setWindowTitle(QStringLiteral("Tidewise - Launcher"));
  // Single border, no border icons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(ClientWidth, ClientHeight);
  setFont(makeFontByHeight(QStringLiteral("Tahoma"), -11));

  Image1 = new QLabel(this);
  Image1->setGeometry(0, 0, ClientWidth, ImageHeight);
  Image1->setAttribute(Qt::WA_TranslucentBackground);
  Image1->setPixmap(windowPicture());

  RzPanel1 = new GradientPanel(this);
  RzPanel1->setGeometry(0, ImageHeight, ClientWidth, ClientHeight - ImageHeight);

  // The captions take the room their text needs in the font at hand (the values on their right give way),
  // and the status label two whole lines of it, so that no text is cut off in any skin.
  const QFontMetrics fm(font());
  const auto captionWidth = [&](const QString& text) { return fm.horizontalAdvance(text) + 4; };
  const QString overall = QStringLiteral("Overall Progress"), current = QStringLiteral("Current File Progress");
  const int lineHeight = std::max(13, fm.height());
  RzLabel1 = fixedLabel(RzPanel1, overall, QRect(6, 2, captionWidth(overall), lineHeight), Qt::AlignLeft, false);
  const int overallLeft = 6 + captionWidth(overall);
  lblOverall = fixedLabel(RzPanel1, {}, QRect(overallLeft, 2, 267 - overallLeft, lineHeight), Qt::AlignRight, true);
  progressOverall = new QProgressBar(RzPanel1);
  progressOverall->setGeometry(6, 15, 261, 16);
  progressOverall->setStyleSheet(QString::fromLatin1(ProgressStyle));
  showOverall(0, -1);

  RzLabel2 = fixedLabel(RzPanel1, current, QRect(5, 35, captionWidth(current), lineHeight), Qt::AlignLeft, false);
  const int currentLeft = 5 + captionWidth(current);
  lblCurrentFile = fixedLabel(RzPanel1, {}, QRect(currentLeft, 35, 267 - currentLeft, lineHeight), Qt::AlignRight, true);
  progressCurrent = new QProgressBar(RzPanel1);
  progressCurrent->setGeometry(6, 48, 261, 16);
  progressCurrent->setStyleSheet(QString::fromLatin1(ProgressStyle));
  progressCurrent->setRange(0, 100);
  progressCurrent->setValue(0);

  const int messageHeight = std::max(26, 2 * fm.lineSpacing());
  lblMessage = fixedLabel(RzPanel1, {}, QRect(6, 65, 261, messageHeight), Qt::AlignCenter, true);
  lblMessage->setWordWrap(true);
  const int height = std::max(ClientHeight, ImageHeight + 65 + messageHeight + 3);
  setFixedSize(ClientWidth, height);
  RzPanel1->setGeometry(0, ImageHeight, ClientWidth, height - ImageHeight);

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(ClientWidth / 2, height / 2));
  }
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first showing runs the update; later activations (after a message box) do nothing.
  if (!activated_) {
    activated_ = true;
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // The window has no close button; while the update runs it stays, so files are never left half replaced.
  if (!finished_ && threadUpdate_.joinable() && !updateDone_.load()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TfrmMain::FormActivate() {
  // Runs from the event loop: what fails here takes the update's error path (the message, then the
  // installed viewer), as a failure on the worker does, and never ends the process.
  try {
    if (options_.makeUpdater) {
      updater_ = options_.makeUpdater(options_.publicKeyHex);
    } else {
      updater_ = options_.publicKeyHex.empty() ? std::make_unique<webUpdater>()
                                               : std::make_unique<webUpdater>(options_.publicKeyHex);
    }
    updater_->OnFileStart = [this](int index, const QString& name, std::int64_t size) {
      UpdaterFileStart(index, name, size);
    };
    updater_->OnProgress = [this](std::int64_t count) { UpdaterProgress(count); };

    appFolder_ = options_.appFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options_.appFolder;
    if (!appFolder_.endsWith(QLatin1Char('/'))) appFolder_ += QLatin1Char('/');

    proxySettings_ = ReadProxySettings(appFolder_);
    updateUserName_ = ReadUpdateUserName(appFolder_);
    if (proxySettings_.UseProxy)
      updater_->SetProxy(proxySettings_.Host, proxySettings_.Port, proxySettings_.UserName, proxySettings_.Password,
                         proxySettings_.BasicAuthentication);

    threadUpdate_ = std::thread([this] { threadUpdateRun(); });
  } catch (const std::exception& e) {
    activationFailed(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    activationFailed(QStringLiteral("Unknown error during the update."));
  }
}

void TfrmMain::activationFailed(const QString& text) {
  if (appFolder_.isEmpty()) {
    appFolder_ = options_.appFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options_.appFolder;
    if (!appFolder_.endsWith(QLatin1Char('/'))) appFolder_ += QLatin1Char('/');
  }
  updateDone_.store(true);
  post(ErrorText, text);
  post(UpdateFinished);
}

void TfrmMain::post(int code, QString text) {
  UpdateProgress message;
  message.code = code;
  message.statusText = std::move(text);
  message.currentFileName = currentFileName_;
  message.filesTotal = filesTotal_.load();
  message.fileIndex = fileIndex_.load();
  message.filesDone = filesDone_.load();
  message.currentSize = currentSize_.load();
  message.sizeBefore = sizeBefore_.load();
  message.currentCount = currentCount_.load();
  // A queued call on the UI thread; Qt drops it when the window is gone.
  QMetaObject::invokeMethod(this, [this, message] { WMUpdateProgress(message); }, Qt::QueuedConnection);
}

void TfrmMain::threadUpdateRun() {
  try {
    const QString listName = UpdateListName(updateUserName_);
    post(StatusText, QStringLiteral("Checking for updates..."));
    const int total = updater_->CheckForUpdates(updateServerUrl_, appFolder_, listName);
    filesTotal_.store(total);
    if (total < 0) {
      post(ErrorText, updater_->GetErrorMessage());
    } else if (total == 0) {
      post(StatusText, QStringLiteral("Software is up to date."));
    } else {
      post(StatusText, QStringLiteral("Downloading updates..."));
      currentCount_.store(0);
      sizeBefore_.store(0);
      post(UpdateStarting);
      if (updater_->Update(updateServerUrl_, appFolder_, listName)) {
        filesDone_.store(total);
        post(StatusText, QStringLiteral("Successfull update."));
      }
      else
        post(ErrorText, updater_->GetErrorMessage());
    }
  } catch (const std::exception& e) {
    post(ErrorText, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    post(ErrorText, QStringLiteral("Unknown error during the update."));
  }
  updateDone_.store(true);
  post(UpdateFinished);
}

// Files done of files total. With nothing to update the bar is full and reads "0 / 0"; before the list is
// read (a negative total) it shows no count.
void TfrmMain::showOverall(int done, int total) {
  progressOverall->setRange(0, std::max(total, 1));
  progressOverall->setValue(total > 0 ? std::clamp(done, 0, total) : total == 0 ? 1 : 0);
  const int shown = std::clamp(done, 0, std::max(total, 0));
  progressOverall->setFormat(total < 0 ? QString() : QStringLiteral("%1 / %2").arg(shown).arg(total));
}

void TfrmMain::UpdaterFileStart(int index, const QString& name, std::int64_t size) {
  currentFileName_ = name;
  fileIndex_.store(index);
  currentSize_.store(size);
  sizeBefore_.fetch_add(size);
  post(FileBegins);
}

void TfrmMain::UpdaterProgress(std::int64_t count) {
  currentCount_.store(count);
  post(FileProgress);
}

void TfrmMain::WMUpdateProgress(const UpdateProgress& m) {
  switch (m.code) {
    case UpdateStarting:
      lblOverall->clear();
      lblCurrentFile->clear();
      overallTotal_ = m.filesTotal;
      showOverall(0, m.filesTotal);
      break;
    case FileBegins:
      // The bar counts finished files: the file that begins is not one of them yet.
      showOverall(m.fileIndex - 1, overallTotal_);
      progressCurrent->setValue(0);
      // A long name keeps its start and its end.
      lblCurrentFile->setText(lblCurrentFile->fontMetrics().elidedText(m.currentFileName, Qt::ElideMiddle,
                                                                      lblCurrentFile->width()));
      break;
    case FileProgress:
      lblOverall->setText(QString::number(OverallKilobytes(m.sizeBefore, m.currentCount, m.currentSize)) +
                          QStringLiteral(" KB"));
      progressCurrent->setValue(CurrentFilePercent(m.currentCount, m.currentSize));
      break;
    case StatusText:
      setStatusLine(m.statusText, GreenText);
      break;
    case ErrorText:
      errorBoxOpen_ = true;
      showMessage(m.statusText);
      errorBoxOpen_ = false;
      setStatusLine(m.statusText, RedText);
      if (workerFinished_) beginFinish();  // the worker ended while the box was open
      break;
    case UpdateFinished:
      if (threadUpdate_.joinable()) threadUpdate_.join();  // it has posted its last message
      if (overallTotal_ < 0) showOverall(0, 0);  // the list named nothing to download
      if (m.filesDone > 0) showOverall(m.filesDone, overallTotal_);
      workerFinished_ = true;
      if (!errorBoxOpen_) beginFinish();
      break;
    default:
      break;
  }
}

void TfrmMain::setStatusLine(const QString& text, const char* style) {
  lblMessage->setStyleSheet(QString::fromLatin1(style));
  lblMessage->setText(text);
  const QRect wrapped = lblMessage->fontMetrics().boundingRect(QRect(0, 0, lblMessage->width(), 10000),
                                                               Qt::TextWordWrap | Qt::AlignCenter, text);
  const int needed = std::max(wrapped.height(), lblMessage->heightForWidth(lblMessage->width()));
  if (needed <= lblMessage->height()) return;
  // An error that names a server and its reason runs to several lines: all of them are shown.
  lblMessage->resize(lblMessage->width(), needed);
  const int height = lblMessage->geometry().bottom() + 1 + 3 + RzPanel1->y();
  const QPoint centre = geometry().center();
  setFixedSize(width(), height);
  RzPanel1->resize(RzPanel1->width(), height - RzPanel1->y());
  if (isVisible()) move(centre - QPoint(width() / 2, height / 2));
}

void TfrmMain::showMessage(const QString& text) {
  if (options_.showMessage) {
    options_.showMessage(text);
    return;
  }
  QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TfrmMain::beginFinish() {
  if (finishing_) return;
  finishing_ = true;
  QTimer::singleShot(options_.finishDelayMs, this, [this] {
    QTimer::singleShot(options_.startDelayMs, this, [this] { StartMainProgram(); });
  });
}

void TfrmMain::StartMainProgram() {
  const QString command = updater_ ? updater_->StartCommand() : QString();
  const StartPlan plan = PlanStart(appFolder_, command);
  if (!plan.ok) {
    showMessage(plan.error);
  } else if (!options_.starter(plan.programFile, plan.arguments, appFolder_)) {
    showMessage(QStringLiteral("Program '%1' can not be started!").arg(plan.programFile));
  }
  updater_.reset();
  finished_ = true;
  emit launcherFinished();
  close();
}

void TfrmMain::FormDestroy() {
  if (threadUpdate_.joinable()) {
    if (updater_) updater_->Abort();
    threadUpdate_.join();
  }
}

}  // namespace tdw::launcher
