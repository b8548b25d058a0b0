// The skin manager over the skins that the build ships into the program folder.
#include "widgets/skins.h"

#include "core/globals.h"
#include "support/fakedialogs.h"
#include "support/programfolder.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <vector>

namespace {

const QString kShipped = QStringLiteral(TDW_PROGRAM_DIR "/skins_brindlewick");

// Collects Qt's warnings, where a style sheet that does not parse or a missing picture is reported
// (the offscreen platform's own notice about window size hints aside).
QStringList* warnings = nullptr;
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (warnings && type >= QtWarningMsg && !text.contains(QLatin1String("propagateSizeHints"))) warnings->append(text);
}


// ---- the colours of a style sheet ---------------------------------------------------------------

struct QssRule {
  QStringList selectors;
  std::map<QString, QString> properties;
};

std::vector<QssRule> parseQss(QString text) {
  static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
  text.remove(comment);
  std::vector<QssRule> rules;
  for (auto it = rule.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    QssRule r;
    for (const QString& selector : m.captured(1).split(QLatin1Char(','))) r.selectors << selector.simplified();
    for (const QString& declaration : m.captured(2).split(QLatin1Char(';'))) {
      const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
      if (colon > 0) r.properties[declaration.left(colon).trimmed()] = declaration.mid(colon + 1).trimmed();
    }
    rules.push_back(std::move(r));
  }
  return rules;
}

// The solid colours of a value (every stop of a gradient); none for a transparent or see-through one.
std::vector<QColor> solidColours(const QString& value) {
  static const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]{6}"));
  std::vector<QColor> out;
  if (value.contains(QLatin1String("transparent")) || value.contains(QLatin1String("rgba")) || value == "none") return out;
  for (auto it = hex.globalMatch(value); it.hasNext();) out.emplace_back(it.next().captured(0));
  return out;
}

std::vector<QColor> backgroundOf(const QssRule& rule) {
  for (const char* key : {"background-color", "background"}) {
    const auto it = rule.properties.find(QLatin1String(key));
    if (it != rule.properties.end()) return solidColours(it->second);
  }
  return {};
}

std::vector<QColor> backgroundOfSelector(const std::vector<QssRule>& rules, const QString& selector) {
  for (const QssRule& r : rules) {
    if (!r.selectors.contains(selector)) continue;
    auto colours = backgroundOf(r);
    if (!colours.empty()) return colours;
  }
  return {};
}

// What a disabled rule's text is drawn on: its own background, else that of the enabled state, of the
// widget of a sub-control, of the enclosing widget, and at last the window's. Captions and choices sit
// on any surface of the skin: the window, the side panel, the tab pages and the status bar.
std::vector<QColor> backgroundsBehind(const std::vector<QssRule>& rules, const QssRule& rule, QString selector) {
  const auto own = backgroundOf(rule);
  if (!own.empty()) return own;
  selector.remove(QLatin1String(":disabled"));
  if (!selector.contains(QLatin1Char(' ')) && !selector.contains(QLatin1String("::")) &&
      !selector.contains(QLatin1String("Button")) && !selector.contains(QLatin1String("Edit")) &&
      !selector.contains(QLatin1String("ComboBox"))) {
    std::vector<QColor> surfaces;
    for (const char* s : {"QMainWindow", "#pnlTools", "QTabWidget::pane", "#sStatusBar1"})
      for (const QColor& c : backgroundOfSelector(rules, QLatin1String(s))) surfaces.push_back(c);
    return surfaces;
  }
  for (;;) {
    auto colours = backgroundOfSelector(rules, selector);
    if (!colours.empty()) return colours;
    if (selector.contains(QLatin1String("::"))) selector = selector.section(QLatin1String("::"), 0, 0);
    else if (selector.contains(QLatin1Char(' '))) selector = selector.section(QLatin1Char(' '), 0, -2);
    else break;
  }
  return backgroundOfSelector(rules, QStringLiteral("QMainWindow"));
}

double relativeLuminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class Skins : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.SetSkinDirectory(kShipped);
    warnings = &warnings_;
    previous_ = qInstallMessageHandler(collect);
  }
  void TearDown() override {
    qInstallMessageHandler(previous_);
    warnings = nullptr;
    qApp->setStyleSheet(QString());
  }
  static QRgb pixelAt(QWidget& w, QPoint p) { return w.grab().toImage().pixel(p); }

  TSkinManager manager_;
  QStringList warnings_;
  QtMessageHandler previous_ = nullptr;
  tdw::test::FakeDialogs dialogs_;  // a fallback never asks or tells the user anything
};

TEST_F(Skins, EveryShippedSkinLoadsAndParses) {
  QDialog window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QPushButton(QStringLiteral("OK")));
  layout->addWidget(new QProgressBar);
  window.show();
  for (const QString& name : TSkinManager::BuiltInSkins()) {
    SCOPED_TRACE(name.toStdString());
    manager_.SetSkinName(name);
    EXPECT_EQ(manager_.SkinName(), name);
    QFile file(kShipped + "/" + name + ".qss");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(file.readAll()));
    window.grab();  // the sheet is parsed when the widgets are polished
  }
  EXPECT_TRUE(warnings_.isEmpty()) << "warnings: " << warnings_.join(" / ").toStdString();
  for (const char* picture : {"arrow-down", "arrow-up", "arrow-down-off", "arrow-up-off"})
    EXPECT_EQ(QPixmap(QStringLiteral("skin:%1.png").arg(picture)).size(), QSize(9, 9)) << picture;
  EXPECT_EQ(TSkinManager::BuiltInSkins(), (QStringList{"Classic", "Modern - Blue", "Modern - Sliver"}));
}

TEST_F(Skins, SwitchingRestylesTheOpenWindows) {
  QDialog window;
  auto* button = new QPushButton(QStringLiteral("Search"), &window);
  button->setGeometry(10, 10, 120, 30);
  window.resize(140, 50);
  window.show();
  QList<QRgb> seen;
  for (const QString& name : TSkinManager::BuiltInSkins()) {
    manager_.SetSkinName(name);
    seen << pixelAt(*button, {60, 24});
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[0], seen[2]);
}

TEST_F(Skins, UnknownOrMissingSkinsFallBackQuietly) {
  for (const char* name : {"Nonexistent", "", "../Modern - Blue", "/etc/passwd", ".hidden", "modern - blue x"}) {
    SCOPED_TRACE(name);
    manager_.SetSkinName(QString::fromLatin1(name));
    EXPECT_EQ(manager_.SkinName(), "Modern - Blue");
    EXPECT_FALSE(manager_.StyleSheet().isEmpty());
  }
  // A skin folder without the default skin: Qt's own look, still without an error.
  QTemporaryDir empty;
  manager_.SetSkinDirectory(empty.path());
  manager_.SetSkinName(QStringLiteral("Classic"));
  EXPECT_EQ(manager_.SkinName(), "Modern - Blue");
  EXPECT_TRUE(manager_.StyleSheet().isEmpty());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  // An empty or oversized file is no skin either.
  std::ofstream(empty.filePath("Classic.qss").toStdString());
  std::ofstream(empty.filePath("Modern - Blue.qss").toStdString()) << std::string(2 << 20, ' ') << "QWidget{}";
  manager_.SetSkinName(QStringLiteral("Classic"));
  EXPECT_TRUE(manager_.StyleSheet().isEmpty());
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(warnings_.isEmpty()) << "warnings: " << warnings_.join(" / ").toStdString();
}

TEST_F(Skins, TheCountdownGaugeFollowsTheSkin) {
  EXPECT_EQ(ProgressSkinFor("Modern - Blue"), "BUTTON");
  EXPECT_EQ(ProgressSkinFor("Classic"), "TOOLBAR");
  EXPECT_EQ(ProgressSkinFor("Modern - Sliver"), "TOOLBAR");
  EXPECT_EQ(ProgressSkinFor("modern - blue"), "TOOLBAR");

  QProgressBar gauge;
  gauge.setRange(0, 10);
  gauge.setValue(10);
  gauge.setTextVisible(false);
  gauge.resize(120, 16);
  gauge.show();
  QStringList namesSeen;
  manager_.BeforeChange = [&] {
    namesSeen << manager_.SkinName();
    SetSkinSection(&gauge, ProgressSkinFor(manager_.SkinName()));
  };
  manager_.SetSkinName(QStringLiteral("Modern - Blue"));
  EXPECT_EQ(gauge.property("skinSection").toString(), "BUTTON");
  const QImage asButton = gauge.grab().toImage();
  manager_.SetSkinName(QStringLiteral("Classic"));
  EXPECT_EQ(gauge.property("skinSection").toString(), "TOOLBAR");
  manager_.SetSkinName(QStringLiteral("no such skin"));
  EXPECT_EQ(gauge.property("skinSection").toString(), "BUTTON") << "the fallback is the default skin";
  EXPECT_EQ(namesSeen, (QStringList{"Modern - Blue", "Classic", "Modern - Blue"}));
  // Under the default skin the two sections look different.
  SetSkinSection(&gauge, QStringLiteral("TOOLBAR"));
  EXPECT_NE(gauge.grab().toImage(), asButton);
}

// Disabled text (Ship Info's captions are disabled labels) is read against what it is drawn on: every
// skin sets a colour for disabled captions, and every disabled colour of the sheet keeps 4.5:1.
TEST_F(Skins, DisabledTextKeepsItsContrastInEverySkin) {
  const QColor cases[][2] = {{QColor("#bebebe"), QColor("#d4d0c8")}, {QColor("#000000"), QColor("#ffffff")}};
  EXPECT_NEAR(contrast(cases[0][0], cases[0][1]), 1.2, 0.05);  // the fault as the issue measured it
  EXPECT_NEAR(contrast(cases[1][0], cases[1][1]), 21.0, 0.01);

  for (const QString& name : TSkinManager::BuiltInSkins()) {
    SCOPED_TRACE(name.toStdString());
    QFile file(kShipped + QLatin1Char('/') + name + QStringLiteral(".qss"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto rules = parseQss(QString::fromUtf8(file.readAll()));
    QColor captions;
    int checked = 0;
    for (const QssRule& rule : rules) {
      const auto colour = rule.properties.find(QStringLiteral("color"));
      if (colour == rule.properties.end()) continue;
      for (const QString& selector : rule.selectors) {
        if (!selector.contains(QLatin1String(":disabled"))) continue;
        if (selector == QLatin1String("QLabel:disabled")) captions = QColor(colour->second);
        const QColor text(colour->second);
        ASSERT_TRUE(text.isValid()) << selector.toStdString();
        const auto behind = backgroundsBehind(rules, rule, selector);
        ASSERT_FALSE(behind.empty()) << selector.toStdString();
        for (const QColor& background : behind) {
          EXPECT_GE(contrast(text, background), 4.5)
              << selector.toStdString() << ": " << text.name().toStdString() << " on " << background.name().toStdString();
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 0);
    ASSERT_TRUE(captions.isValid()) << "no colour for disabled captions";

    // The rule reaches a disabled caption on a window of the skin.
    manager_.SetSkinName(name);
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* caption = new QLabel(QStringLiteral("IMO"));
    layout->addWidget(caption);
    caption->setEnabled(false);
    window.show();
    caption->ensurePolished();
    EXPECT_EQ(caption->palette().color(QPalette::Disabled, caption->foregroundRole()), captions);
  }
}

TEST_F(Skins, NamesFromTheFolderAndTheIniFile) {
  QTemporaryDir dir;
  for (const char* f : {"Night.qss", "classic.qss", ".hidden.qss", "notes.txt"})
    std::ofstream(dir.filePath(f).toStdString()) << "QWidget{}";
  manager_.SetSkinDirectory(dir.path());
  EXPECT_EQ(manager_.GetSkinNames(), (QStringList{"Classic", "Modern - Blue", "Modern - Sliver", "Night"}));

  tdw::test::ProgramFolder folder;
  EXPECT_EQ(ReadSkinName(folder.file("tdw.ini")), "Modern - Blue");
  std::ofstream(folder.file("tdw.ini")) << "[Settings]\r\nSkinName=Classic\r\n";
  EXPECT_EQ(ReadSkinName(folder.file("tdw.ini")), "Classic");
}

}  // namespace
