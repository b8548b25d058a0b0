#include "mainwindow/frmsplash.h"

#include "core/inifiles.h"
#include "core/startup.h"
#include "core/tgzcontainer.h"
#include "core/translator.h"
#include "platform/fonts.h"
#include "platform/guarded.h"
#include "platform/jpeg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tdw {

std::array<QImage, splashFrameCount> LoadSplashFrames(const std::filesystem::path& path) {
  std::array<QImage, splashFrameCount> frames;
  std::unique_ptr<TTGZContainer> container;
  if (!tdw::swallowed("splash pictures", [&] { container = std::make_unique<TTGZContainer>(path, true); }))
    return frames;
  for (int i = 0; i < splashFrameCount; ++i) {
    const auto stream = container->ReadFileToStream(QStringLiteral("res/SPLASH_%1.jpg").arg(i));
    if (stream) frames[static_cast<std::size_t>(i)] = decodeJpeg(stream->view());
  }
  return frames;
}

}  // namespace tdw

namespace {

constexpr int kClientWidth = 238;
constexpr int kClientHeight = 202;
constexpr int kPanelHeight = 22;
constexpr int kPictureHeight = 158;
constexpr int kBorder = 1;
constexpr int kTickMs = 30;

QLabel* makePanel(QWidget* parent, const QString& name, Qt::Alignment alignment) {
  auto* panel = new QLabel(parent);
  panel->setObjectName(name);
  panel->setTextFormat(Qt::PlainText);
  panel->setFixedSize(kClientWidth, kPanelHeight);
  panel->setAlignment(alignment | Qt::AlignVCenter);
  panel->setIndent(4);
  panel->setFont(tdw::makeFont(QStringLiteral("Tahoma"), 8));
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::WindowText, QColor(192, 192, 192));  // silver
  panel->setPalette(palette);
  return panel;
}

}  // namespace

TfrmSplash::TfrmSplash(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmSplash"));
  setFixedSize(kClientWidth + 2 * kBorder, kClientHeight + 2 * kBorder);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::gray);  // the one-pixel border
  setPalette(palette);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  layout->setSpacing(0);
  pnlSplashText = makePanel(this, QStringLiteral("pnlSplashText"), Qt::AlignLeft);
  img = new QLabel(this);
  img->setObjectName(QStringLiteral("img"));
  img->setFixedSize(kClientWidth, kPictureHeight);
  img->setAutoFillBackground(true);
  QPalette black = img->palette();
  black.setColor(QPalette::Window, Qt::black);
  img->setPalette(black);
  pnlTitle = makePanel(this, QStringLiteral("pnlTitle"), Qt::AlignHCenter);
  layout->addWidget(pnlSplashText);
  layout->addWidget(img);
  layout->addWidget(pnlTitle);

  timerSplash = new QTimer(this);
  timerSplash->setObjectName(QStringLiteral("timerSplash"));
  timerSplash->setInterval(kTickMs);
  connect(timerSplash, &QTimer::timeout, this, &TfrmSplash::timerSplashTimer);

  pnlTitle->setText(ApplicationTitle());
  pnlSplashText->setText(translateText("tSplashStart"));

  const auto frames = tdw::LoadSplashFrames(ProgramFilePath(QStringLiteral("json.dat")));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].isNull()) splashFrames[i] = QPixmap::fromImage(frames[i]);
  }
  showFrame(0);
}

TfrmSplash::~TfrmSplash() = default;

void TfrmSplash::SetText(const QString& text) {
  pnlSplashText->setText(text);
  pnlSplashText->repaint();
}

void TfrmSplash::showFrame(int frame) {
  shownFrame_ = frame;
  const QPixmap& picture = splashFrames[static_cast<std::size_t>(frame)];
  if (!picture.isNull()) img->setPixmap(picture);
}

void TfrmSplash::timerSplashTimer() {
  if (splashFrameIndex == tdw::splashFrameCount) {
    splashFrameIndex = 0;
    if (splashBounce) {
      splashReverse = !splashReverse;
      splashFrameIndex = 1;  // the turning frame is not shown twice
    }
    ++splashCycles;
    if (splashCycles == splashCycleLimit || CloseRequested.load()) {
      splashCanClose = true;
      timerSplash->stop();
      close();
      return;
    }
  }
  showFrame(splashReverse ? tdw::splashFrameCount - 1 - splashFrameIndex : splashFrameIndex);
  ++splashFrameIndex;
}

void TfrmSplash::reject() {
  if (splashCanClose) QDialog::reject();
}

void TfrmSplash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  timerSplash->start();
}

void TfrmSplash::closeEvent(QCloseEvent* event) {
  if (!splashCanClose) {
    event->ignore();
    return;
  }
  timerSplash->stop();
  QDialog::closeEvent(event);
}

void TfrmSplash::hideEvent(QHideEvent* event) {
  timerSplash->stop();
  QDialog::hideEvent(event);
}
