#include "platform/dialogs.h"

#include "platform/safepath.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace tdw {

namespace {

// The folder of the file chosen last in a file dialog of this run; empty before the first choice.
QString& lastChosenFolder() {
  static QString folder;
  return folder;
}

QString titleOrDefault(const QString& title) {
  return title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
}

QMessageBox::Icon iconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// The masks of a Qt name filter: "Excel files (*.xls *.xlsx)" -> {"*.xls", "*.xlsx"}.
QStringList masksOf(const QString& qtFilter) {
  static const QRegularExpression brackets(QStringLiteral("\\(([^()]*)\\)\\s*$"));
  const auto m = brackets.match(qtFilter);
  const QString inner = m.hasMatch() ? m.captured(1) : qtFilter;
  return inner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

class QtDialogService final : public DialogService {
 public:
  void message(QWidget* owner, MessageKind kind, const QString& text, const QString& title) override {
    QMessageBox box(iconOf(kind), titleOrDefault(title), text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    // What a message names (an address, a file, a server's reason) can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
  }

  bool askYesNo(QWidget* owner, const QString& text, const QString& title, MessageKind kind) override {
    QMessageBox box(iconOf(kind), titleOrDefault(title), text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
  }

  std::optional<QString> inputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                    const QString& text) override {
    QInputDialog box(owner);
    box.setWindowTitle(titleOrDefault(caption));
    box.setLabelText(prompt);
    box.setTextValue(text);
    box.setInputMode(QInputDialog::TextInput);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
  }

  std::optional<FileDialogResult> saveFile(const FileDialogRequest& request) override {
    return run(request, QFileDialog::AcceptSave);
  }
  std::optional<FileDialogResult> openFile(const FileDialogRequest& request) override {
    return run(request, QFileDialog::AcceptOpen);
  }

  std::optional<QColor> pickColor(QWidget* owner, const QColor& initial) override {
    QColorDialog box(initial, owner);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    const QColor chosen = box.selectedColor();
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  }

 protected:
  bool openCheckedWebAddress(const QString& address) override {
    return QDesktopServices::openUrl(QUrl(address.trimmed()));
  }

 private:
  static std::optional<FileDialogResult> run(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    QFileDialog box(request.owner, request.title);
    box.setAcceptMode(mode);
    box.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) box.setNameFilters(filters);
    const int index = (request.filterIndex >= 1 && request.filterIndex <= filters.size()) ? request.filterIndex : 1;
    const QFileInfo proposed(request.fileName);
    box.setDirectory(tdw::FileDialogStartFolder(request));
    if (!request.fileName.isEmpty()) box.selectFile(proposed.fileName());
    // The suffix follows the filter the user picks, as the Windows dialogs do.
    auto applySuffix = [&box, &request](const QString& qtFilter) {
      if (!request.defaultSuffix.isEmpty()) box.setDefaultSuffix(suffixOfFilter(qtFilter, request.defaultSuffix));
    };
    if (!filters.isEmpty()) {
      box.selectNameFilter(filters.at(index - 1));
      applySuffix(filters.at(index - 1));
    } else if (!request.defaultSuffix.isEmpty()) {
      box.setDefaultSuffix(request.defaultSuffix);
    }
    QObject::connect(&box, &QFileDialog::filterSelected, &box, applySuffix);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = box.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    FileDialogResult result;
    result.fileName = files.first();
    lastChosenFolder() = QFileInfo(result.fileName).absolutePath();
    const qsizetype chosen = filters.indexOf(box.selectedNameFilter());
    result.filterIndex = chosen >= 0 ? static_cast<int>(chosen) + 1 : index;
    return result;
  }
};

QtDialogService& qtService() {
  static QtDialogService service;
  return service;
}

DialogService* current = nullptr;  // UI thread only

}  // namespace

DialogService::~DialogService() = default;

bool DialogService::openWebAddress(const QString& address) {
  if (!isWebAddress(address)) return false;
  return openCheckedWebAddress(address.trimmed());
}

DialogService& dialogs() { return current ? *current : qtService(); }

DialogService* setDialogService(DialogService* service) {
  DialogService* previous = current ? current : &qtService();
  current = service == &qtService() ? nullptr : service;
  return previous;
}

QStringList qtNameFilters(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts.at(i).trimmed();
    QStringList masks = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& m : masks) m = m.trimmed();
    masks.removeAll(QString());
    if (masks.isEmpty()) continue;
    const QString joined = masks.join(QLatin1Char(' '));
    // Qt reads the masks from the last brackets of a name filter; a description that shows its
    // masks already keeps them, any other gets the real ones appended.
    if (description.endsWith(QLatin1Char(')')) && masksOf(description) == masks)
      out << description;
    else
      out << (description.isEmpty() ? joined : description + QStringLiteral(" (") + joined + QLatin1Char(')'));
  }
  return out;
}

QString suffixOfFilter(const QString& qtFilter, const QString& fallback) {
  const QStringList masks = masksOf(qtFilter);
  if (masks.isEmpty()) return fallback;
  static const QRegularExpression fixed(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)$"));
  const auto m = fixed.match(masks.first());
  return m.hasMatch() ? m.captured(1) : fallback;
}

QString FileDialogStartFolder(const FileDialogRequest& request) {
  const QFileInfo proposed(request.fileName);
  if (!request.fileName.isEmpty() && proposed.path() != QLatin1String(".")) return proposed.absolutePath();
  if (!request.folder.isEmpty()) return request.folder;
  if (!lastChosenFolder().isEmpty() && QFileInfo(lastChosenFolder()).isDir()) return lastChosenFolder();
  // The documents folder is named whether it exists or not; a dialog given a folder that does not
  // exist would open in the working folder.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace tdw
