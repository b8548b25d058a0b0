#include "core/translator.h"

#include "core/datatables.h"
#include "core/globals.h"
#include "platform/codepage.h"
#include "platform/guarded.h"
#include "platform/inifile.h"
#include "platform/safepath.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMetaProperty>
#include <QTabWidget>
#include <QWidget>

#include <cjson/cJSON.h>

#include <exception>
#include <optional>

CTranslator* translator = nullptr;
constinit TTranslateText translateText{};
constinit TTranslateError translateError{};

const std::array<const char*, 16> CTranslator::FormSections = {
    "MainForm",         "ShipInfoForm",   "VisualizationSettingsForm", "ConnectionSettingsForm",
    "ManageMyShipsForm", "MyshipsSelectGroupForm", "TrafficAnalysisForm", "PortImageForm",
    "QuickHelpForm",    "FavoritesForm",  "RefPointsForm",             "RefPointEditForm",
    "SelectionForm",    "TriggersForm",   "FilterAISTypesForm",        "MyShipsFilterForm",
};

namespace {

const QString kNotTranslated = QStringLiteral("not translated");
constexpr qsizetype kMaxText = 2047;  // longer texts count as absent

// A text member of the language file, converted from UTF-8; nothing when absent, not a text or too long.
std::optional<QString> textOf(const cJSON* item) {
  if (!cJSON_IsString(item) || item->valuestring == nullptr) return std::nullopt;
  QString text = QString::fromUtf8(item->valuestring);
  if (text.size() > kMaxText) return std::nullopt;
  return text;
}

// Member names and the ASCII fields are 8-bit text.
QString eightBit(const char* s) { return s ? tdw::cp1252ToQString(s) : QString(); }

tdw::IniFile settingsFile() { return tdw::IniFile(params.exeFolder + QStringLiteral("tdw.ini")); }

// A language code becomes part of a file name: only plain names are used.
bool acceptableCode(const QString& code) { return tdw::isPlainFileName(code); }

// A language is chosen only from the language list, by the same check as the settings make, so the translator
// and the code the client reports never disagree.
bool selectableCode(const QString& code) { return IsListedLanguage(code); }

// A JSON file of the program folder, else the member of that name in "json.dat"; null when neither
// parses. A container that is missing or cannot be opened counts as not having the member.
cJSON* loadJson(const QString& name) {
  if (JsonPtr loose = LoadJsonFile(name, false)) return loose.release();
  cJSON* packed = nullptr;
  tdw::swallowed("translator: json.dat", [&] { packed = LoadJsonFile(name, true).release(); });
  return packed;
}

QTabWidget* tabWidgetOfPage(QWidget* w) {
  QWidget* stack = w->parentWidget();
  auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr);
  return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

// Inputs whose "text" is the user's data rather than a caption.
bool isInput(const QObject* o) {
  return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
         qobject_cast<const QComboBox*>(o);
}

bool writeProperty(QObject* o, const char* name, const QString& value) {
  const QMetaObject* mo = o->metaObject();
  const int i = mo->indexOfProperty(name);
  if (i < 0) return false;
  QMetaProperty p = mo->property(i);
  return p.isWritable() && p.write(o, value);
}

// The window's components by lower-case object name; the first one found wins.
QHash<QString, QObject*> componentsOf(QWidget* form) {
  QHash<QString, QObject*> byName;
  const QList<QObject*> all = form->findChildren<QObject*>();
  for (QObject* o : all) {
    const QString name = o->objectName();
    if (name.isEmpty()) continue;
    const QString key = name.toLower();
    if (!byName.contains(key)) byName.insert(key, o);
  }
  return byName;
}

}  // namespace

namespace tdw {

bool SetComponentCaption(QObject* component, const QString& text) {
  if (isInput(component)) return false;
  if (auto* w = qobject_cast<QWidget*>(component)) {
    if (QTabWidget* tabs = tabWidgetOfPage(w)) {
      tabs->setTabText(tabs->indexOf(w), text);
      return true;
    }
  }
  return writeProperty(component, "text", text) || writeProperty(component, "title", text);
}

void SetComponentHint(QObject* component, const QString& text) {
  writeProperty(component, "toolTip", text);
  if (auto* w = qobject_cast<QWidget*>(component)) {
    if (QTabWidget* tabs = tabWidgetOfPage(w)) tabs->setTabToolTip(tabs->indexOf(w), text);
  }
}

}  // namespace tdw

QString TTranslateText::operator()(const QString& key) const {
  return object ? object->Translate(key) : kNotTranslated;
}

TError TTranslateError::operator()(int code) const {
  return object ? object->TranslateError(code)
                : TError{QStringLiteral("Unknown Error"), QStringLiteral("Empty Message")};
}

CTranslator::CTranslator() {
  translator = this;
  translateText.object = this;
  translateError.object = this;

  QString code = settingsFile().readString(QStringLiteral("Main"), QStringLiteral("Language"), QStringLiteral("en"));
  if (!selectableCode(code)) code = QStringLiteral("en");
  Code = code;
  settings.language = Code;

  LoadLanguageList();
  LoadLanguageFile();
  LoadVariables();
  LoadErrors();
}

CTranslator::~CTranslator() {
  cJSON_Delete(Document);
  if (translator == this) translator = nullptr;
  if (translateText.object == this) translateText.object = nullptr;
  if (translateError.object == this) translateError.object = nullptr;
}

QString CTranslator::Translate(const QString& key) const {
  const auto it = Variables.find(key);
  return it == Variables.end() ? kNotTranslated : it->second;
}

TError CTranslator::TranslateError(int code) {
  const char* key = nullptr;
  switch (code) {
    case 0: key = "NO_CONNECTION"; break;
    case 1: key = "INVALID_USERNAME"; break;
    case 3: key = "INVALID_IP"; break;
    case 5: key = "BLOCKED_ACCOUNT"; break;
    default: return TError{QStringLiteral("Unknown Error"), QStringLiteral("Empty Message")};
  }
  return Errors[QString::fromLatin1(key)];  // a key the file lacks gives (and keeps) an empty entry
}

void CTranslator::LoadLanguageList() {
  cJSON* list = loadJson(QStringLiteral("lang/langs.json"));
  if (!list) return;
  const cJSON* lng = cJSON_GetObjectItemCaseSensitive(list, "lng");
  if (cJSON_IsArray(lng)) {
    Languages.clear();
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, lng) {
      TLang lang;
      lang.caption = textOf(cJSON_GetObjectItemCaseSensitive(entry, "caption")).value_or(QString());
      const cJSON* flag = cJSON_GetObjectItemCaseSensitive(entry, "flag");
      const cJSON* file = cJSON_GetObjectItemCaseSensitive(entry, "file");
      lang.flag = cJSON_IsString(flag) ? eightBit(flag->valuestring) : QString();
      lang.file = cJSON_IsString(file) ? eightBit(file->valuestring) : QString();
      Languages.push_back(std::move(lang));
    }
  }
  Credits = textOf(cJSON_GetObjectItemCaseSensitive(list, "credits")).value_or(QString());
  cJSON_Delete(list);
}

void CTranslator::LoadLanguageFile() {
  cJSON_Delete(Document);
  Document = nullptr;
  if (!acceptableCode(Code)) return;
  Document = loadJson(QStringLiteral("lang/%1.json").arg(Code));
}

void CTranslator::LoadVariables() {
  if (!cJSON_IsObject(Document)) return;
  Variables.clear();
  const cJSON* vars = cJSON_GetObjectItemCaseSensitive(Document, "Variables");
  if (!cJSON_IsObject(vars)) return;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, vars) {
    if (std::optional<QString> text = textOf(item)) Variables[eightBit(item->string)] = *text;
  }
}

void CTranslator::LoadErrors() {
  if (!cJSON_IsObject(Document)) return;
  Errors.clear();
  const cJSON* errors = cJSON_GetObjectItemCaseSensitive(Document, "Errors");
  if (!cJSON_IsObject(errors)) return;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, errors) {
    const std::optional<QString> value = textOf(cJSON_GetObjectItemCaseSensitive(item, "value"));
    const std::optional<QString> hint = textOf(cJSON_GetObjectItemCaseSensitive(item, "hint"));
    if (!value || !hint || value->isEmpty() || hint->isEmpty()) continue;
    Errors[eightBit(item->string).toUpper()] = TError{*value, *hint};
  }
}

void CTranslator::TranslateForms() {
  if (cJSON_IsObject(Document) && formLookup_) {
    for (const char* name : FormSections) {
      const cJSON* section = cJSON_GetObjectItemCaseSensitive(Document, name);
      if (!cJSON_IsObject(section)) continue;
      QWidget* form = formLookup_(QString::fromLatin1(name));
      if (!form) continue;
      if (qstrcmp(name, "MainForm") != 0) {
        const QString title = GetFormTitle(section);
        if (!title.isEmpty()) form->setWindowTitle(title);
      }
      TranslateComponents(form, section->child);
    }
  }
  cJSON_Delete(Document);
  Document = nullptr;
}

void CTranslator::TranslateComponents(QWidget* form, const cJSON* firstMember) {
  if (!form) return;
  const QHash<QString, QObject*> components = componentsOf(form);
  for (const cJSON* member = firstMember; member; member = member->next) {
    const std::optional<QString> value = textOf(cJSON_GetObjectItemCaseSensitive(member, "value"));
    if (!value) continue;
    const QString name = eightBit(member->string);
    if (name.compare(form->objectName(), Qt::CaseInsensitive) == 0) continue;
    QObject* component = components.value(name.toLower());
    if (!component) continue;
    tdw::SetComponentCaption(component, *value);
    if (std::optional<QString> hint = textOf(cJSON_GetObjectItemCaseSensitive(member, "hint"))) {
      tdw::SetComponentHint(component, *hint);
    }
  }
}

QString CTranslator::GetFormTitle(const cJSON* section) {
  return textOf(cJSON_GetObjectItemCaseSensitive(section, "FormTitle")).value_or(QString());
}

bool CTranslator::SetLanguage(const QString& code) {
  if (!selectableCode(code)) return false;
  const QString previous = Code;
  Code = code;
  LoadLanguageFile();
  // Only a file whose root is an object is a language file; anything else keeps the old language
  // and is not saved as the user's choice.
  if (!cJSON_IsObject(Document)) {
    cJSON_Delete(Document);
    Document = nullptr;
    Code = previous;
    return false;
  }
  settings.language = Code;
  // A failed write (read-only folder) is reported to the caller, but only after the switch is complete,
  // so the program is never left between two languages.
  std::exception_ptr writeFailure;
  try {
    settingsFile().writeString(QStringLiteral("Main"), QStringLiteral("Language"), Code);
  } catch (...) {
    writeFailure = std::current_exception();
  }
  LoadVariables();
  LoadErrors();
  TranslateForms();
  if (writeFailure) std::rethrow_exception(writeFailure);
  return true;
}
