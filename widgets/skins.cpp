/*
 * Loads a skin's style sheet from the skin folder and applies it to the whole application.
 * SetSkinDirectory should come first, because readSkin reads from skinDirectory_ and the "skin:"
 * search path points the sheets' pictures there. SetSkinName falls back to the default skin, runs
 * BeforeChange, sets the sheet on qApp and emits SkinChanged. SkinManager() makes a manager owned
 * by qApp, whose constructor installs an application-wide filter that fades dialogs in while
 * FormShowAnimation is on. StartSkin sets the folder and then the name read from tdw.ini.
 */
#include "widgets/skins.h"

#include "core/inifiles.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStyle>
#include <QWidget>

#include <optional>

namespace {

constexpr qint64 kMaxSkinBytes = 1 << 20;  // a style sheet is a few KiB; anything far larger is no skin

// Reads a skin's style sheet; nothing when the file is missing, unreadable, too large or empty.
std::optional<QString> readSkin(const QString& folder, const QString& name) {
  // A name with a slash, a backslash or a leading dot gives nothing, so the file looked for is
  // always a direct entry of the folder: "../x" and ".hidden" are both refused.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
    return std::nullopt;
  QFile file(QDir(folder).filePath(name + QStringLiteral(".qss")));
  // A file over 1 MiB is refused before reading, and the read is capped at the same size.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSkinBytes) return std::nullopt;
  const QString text = QString::fromUtf8(file.read(kMaxSkinBytes));
  // A sheet of only whitespace counts as no skin, so SetSkinName falls back to the default.
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

// Fades shown dialogs in while the form-show animation is on.
class FormShowFader : public QObject {
 public:
  explicit FormShowFader(TSkinManager* manager) : QObject(manager), manager_(manager) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && manager_->FormShowAnimation()) {
      auto* w = qobject_cast<QWidget*>(watched);
      // Only the program's own shows of dialogs are faded; shows that come from the window system
      // are left as they are.
      if (w && w->isWindow() && !event->spontaneous() && w->inherits("QDialog")) {
        // The animation is a child of the dialog and deletes itself when it stops, so each showing
        // starts a fresh fade from opacity 0.
        auto* fade = new QPropertyAnimation(w, "windowOpacity", w);
        fade->setDuration(120);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
      }
    }
    // The event is never consumed, so the dialog shows as usual.
    return false;
  }

 private:
  TSkinManager* manager_;
};

}  // namespace

QStringList TSkinManager::BuiltInSkins() {
  return {QStringLiteral("Classic"), QString::fromLatin1(kDefaultSkin), QStringLiteral("Modern - Sliver")};
}

TSkinManager::TSkinManager(QObject* parent) : QObject(parent), skinDirectory_(QStringLiteral(".")) {
  // The filter is a child of this manager and goes with it.
  if (qApp) qApp->installEventFilter(new FormShowFader(this));
}

void TSkinManager::SetSkinDirectory(const QString& folder) {
  skinDirectory_ = folder;
  // The style sheets name their pictures "skin:arrow-down.png".
  QDir::setSearchPaths(QStringLiteral("skin"), {QDir(folder).absolutePath()});
}

void TSkinManager::SetSkinName(const QString& name) {
  QString chosen = name;
  std::optional<QString> sheet = readSkin(skinDirectory_, chosen);
  // If the default skin's file is missing too, the name still becomes the default while the sheet
  // stays empty, which gives Qt's own look.
  if (!sheet) {
    chosen = QString::fromLatin1(kDefaultSkin);
    sheet = readSkin(skinDirectory_, chosen);
  }
  skinName_ = chosen;
  // BeforeChange already sees the new SkinName() while the old sheet is still applied.
  if (BeforeChange) BeforeChange();
  styleSheet_ = sheet.value_or(QString());
  if (qApp) qApp->setStyleSheet(styleSheet_);
  emit SkinChanged(skinName_);
}

QStringList TSkinManager::GetSkinNames() const {
  QStringList names = BuiltInSkins();
  QStringList found;
  const QFileInfoList files = QDir(skinDirectory_).entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
  for (const QFileInfo& f : files) {
    const QString n = f.completeBaseName();
    // A file matching a built-in name in any case, such as "classic.qss", is not listed twice; the
    // rest follow in name order.
    if (!n.startsWith(QLatin1Char('.')) && !names.contains(n, Qt::CaseInsensitive)) found << n;
  }
  return names + found;
}

void TSkinManager::RepaintAllForms() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->update();
}

TSkinManager& SkinManager() {
  // QPointer turns null once the manager is deleted along with qApp, so a later call makes a new
  // one.
  static QPointer<TSkinManager> instance;
  if (!instance) instance = new TSkinManager(qApp);
  return *instance;
}

QString ProgressSkinFor(const QString& skinName) {
  // The match is exact, case included: "modern - blue" gets "TOOLBAR".
  return skinName == QLatin1String(TSkinManager::kDefaultSkin) ? QStringLiteral("BUTTON") : QStringLiteral("TOOLBAR");
}

void SetSkinSection(QWidget* widget, const QString& section) {
  if (!widget) return;
  widget->setProperty("skinSection", section);
  // Unpolishing and polishing make the sheet's property selectors read the new skinSection value;
  // setting the property alone does not restyle the widget.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

void StartSkin() {
  TSkinManager& manager = SkinManager();
  manager.SetSkinDirectory(QString::fromStdString(ProgramFilePath(QString::fromLatin1(TSkinManager::kSkinFolder)).string()));
  manager.SetSkinName(ReadSkinName(ProgramFilePath(QStringLiteral("tdw.ini"))));
}

QString ReadSkinName(const std::filesystem::path& iniFile) {
  return tdw::IniFile(iniFile).readString(QStringLiteral("Settings"), QStringLiteral("SkinName"),
                                          QString::fromLatin1(TSkinManager::kDefaultSkin));
}
