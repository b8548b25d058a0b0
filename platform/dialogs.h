// Every message box, question, input box, file dialog, colour picker and opened web address of the
// windows goes through one replaceable service. The program uses the Qt dialogs; tests install a
// scripted fake (tests/support/fakedialogs.h), so no test ever blocks in a dialog's exec().
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tdw {

enum class MessageKind { Information, Warning, Error, Question };

// A save or open file dialog. `filter` is written "description|masks|description|masks|...", masks
// separated by ";" ("Excel files (*.xls)|*.xls|All files|*.*"); `filterIndex` counts from 1 (0 and
// out-of-range values select the first filter). `defaultSuffix` (without the dot, "xls") is appended
// to a typed name without an extension; when set, the chosen filter's own extension takes its place
// so that the suffix follows the filter. Saving asks before replacing a file that exists.
struct FileDialogRequest {
  QWidget* owner = nullptr;
  QString title;
  QString fileName;  // proposed name: a bare name, or a path whose folder the dialog opens in
  QString folder;    // folder to open in when `fileName` names none; empty: the dialog's own choice
  QString filter;
  int filterIndex = 1;
  QString defaultSuffix;
};

// Where a file dialog of the request opens: the folder of a proposed path, else the request's folder (one the
// program names), else the folder of the file chosen last in this run, else the user's documents folder
// (never the working folder, which for an installed program is its program folder).
QString FileDialogStartFolder(const FileDialogRequest& request);

struct FileDialogResult {
  QString fileName;     // the chosen file, with the default suffix applied
  int filterIndex = 1;  // 1-based index of the filter that was chosen
};

class DialogService {
 public:
  virtual ~DialogService();

  // A message in plain text: markup in `text` (for example a server's error string) is shown as it
  // is, never rendered. An empty title shows the application's display name.
  virtual void message(QWidget* owner, MessageKind kind, const QString& text, const QString& title = {}) = 0;

  // A Yes/No question. True only when the user explicitly chose Yes: No, Esc and the title bar's
  // close all answer false.
  virtual bool askYesNo(QWidget* owner, const QString& text, const QString& title = {},
                        MessageKind kind = MessageKind::Question) = 0;

  // A one-line input box prefilled with `text`. The typed text on OK, nothing on Cancel.
  virtual std::optional<QString> inputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                            const QString& text) = 0;

  // The chosen file, or nothing when the user cancelled.
  virtual std::optional<FileDialogResult> saveFile(const FileDialogRequest& request) = 0;
  virtual std::optional<FileDialogResult> openFile(const FileDialogRequest& request) = 0;

  // The colour picker opened on `initial`; the chosen colour, or nothing when cancelled.
  virtual std::optional<QColor> pickColor(QWidget* owner, const QColor& initial) = 0;

  // Opens a web address in the user's browser. Only absolute http and https addresses with a host
  // are opened (tdw::isWebAddress); anything else returns false and opens nothing.
  bool openWebAddress(const QString& address);

 protected:
  // Called by openWebAddress with an address that passed the check.
  virtual bool openCheckedWebAddress(const QString& address) = 0;
};

// The service the windows use: the Qt dialogs unless another was installed.
DialogService& dialogs();

// Installs `service` (not owned; nullptr restores the Qt dialogs) and returns the one installed before.
DialogService* setDialogService(DialogService* service);

// Qt's name filters for a "description|masks|..." filter: "Excel files (*.xls)|*.xls" becomes
// "Excel files (*.xls)"; a description without its masks in brackets gets them appended
// ("All files|*.*" becomes "All files (*.*)"). A trailing description without masks is dropped.
QStringList qtNameFilters(const QString& filter);

// The extension that a name typed under `qtFilter` gets: the first mask's "*.ext" as "ext", or
// `fallback` when the first mask has no fixed extension ("*.*", "*").
QString suffixOfFilter(const QString& qtFilter, const QString& fallback);

}  // namespace tdw
