// The skin manager: the look of every window of the program comes from one Qt style sheet, a skin.
// A skin is the file "<name>.qss" in the skin folder of the program folder. Three skins ship with the
// program: "Classic", "Modern - Blue" (the default) and "Modern - Sliver". Setting a skin restyles
// every open window at once; a name that is unknown, or whose file is missing or unreadable, gives
// the default skin, and without that file too the windows keep Qt's own look. None of this is an
// error the user sees.
//
// Widgets choose among the sections of a skin with the dynamic property "skinSection": the countdown
// gauge of the main window, for one, is drawn as a "BUTTON" under "Modern - Blue" and as a "TOOLBAR"
// under the other skins (see ProgressSkinFor).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>

class QWidget;

class TSkinManager : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kDefaultSkin = "Modern - Blue";
  static constexpr const char* kSkinFolder = "skins_brindlewick";  // in the program folder
  // The skins that ship with the program, in the order of the skin choice.
  static QStringList BuiltInSkins();

  explicit TSkinManager(QObject* parent = nullptr);  // the skin folder is "." until set

  // The folder the skins are read from; their pictures are found there under the prefix "skin:".
  void SetSkinDirectory(const QString& folder);
  QString SkinDirectory() const { return skinDirectory_; }

  // The skin in use ("" until one was set).
  QString SkinName() const { return skinName_; }

  // Applies the named skin to every window (see above for the fallback). BeforeChange runs first,
  // with SkinName() already the skin being applied, so that it can set the sections of its widgets
  // for the new skin before they are restyled. Setting the skin in use again reloads its file.
  void SetSkinName(const QString& name);

  // The built-in skins followed by any other skin file found in the skin folder.
  QStringList GetSkinNames() const;

  // Repaints every open window (a skin change restyles them by itself; SetSkinSection restyles the
  // widget whose section changed).
  void RepaintAllForms();

  // Fade-in of windows when they are shown; off until the main window has been shown once.
  bool FormShowAnimation() const { return formShowAnimation_; }
  void SetFormShowAnimation(bool on) { formShowAnimation_ = on; }

  // The style sheet in use (empty: Qt's own look).
  QString StyleSheet() const { return styleSheet_; }

  std::function<void()> BeforeChange;

 signals:
  void SkinChanged(const QString& name);

 private:
  QString skinDirectory_;
  QString skinName_;
  QString styleSheet_;
  bool formShowAnimation_ = false;
};

// The program's skin manager (the main window's `SkinManager`), created on first use.
TSkinManager& SkinManager();

// The section of the countdown gauge for a skin: "BUTTON" for "Modern - Blue", else "TOOLBAR".
QString ProgressSkinFor(const QString& skinName);

// Sets a widget's section of the skin and restyles it.
void SetSkinSection(QWidget* widget, const QString& section);

// The skin of the start: the skin folder of the program folder, the skin named in its tdw.ini.
void StartSkin();

// The skin name of tdw.ini (section "Settings", key "SkinName", default "Modern - Blue").
QString ReadSkinName(const std::filesystem::path& iniFile);
