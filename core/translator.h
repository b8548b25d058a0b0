// The translator of the user interface.
//
// The program holds only keys; every text it shows comes from the JSON language file the user chose
// ("lang/<code>.json", a loose file of the program folder first, else the member of that name in
// "json.dat"). Windows look texts up through the global callables translateText and translateError,
// and the translator writes the captions and hints of the components of the translated windows.
//
// Keys in the code: write a key as a literal in the lookup, translateText("tSplashInit"), so that the
// key check of the English language file finds it. A key kept in a table and looked up later is
// written trKey("tSomething") where it is defined.
//
// Texts used as formats ("f..." keys, and the few "t..." texts a window fills in) take their arguments
// as %1, %2 ... (QString::arg), in every language file.
//
// Components of a window are found by their Qt object name (the window's own object name is its form
// name, "frmMain"), compared without regard to case. A component's caption is its writable "text" or
// "title" property (a tab page's caption is its tab's text); inputs (line edits, spin boxes, combo
// boxes) have none, so a section member naming one sets only its hint. The hint is the "toolTip".
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <vector>

struct cJSON;
class QObject;
class QWidget;

// One entry of the language list.
struct TLang {
  QString caption;  // the language's name in the menu
  QString flag;     // ISO country code whose flag the menu shows
  QString file;     // the language code, the stem of the language file's name ("en")
};

// One server error message.
struct TError {
  QString value;  // the message
  QString hint;   // the hint shown with it
};

class CTranslator {
 public:
  // Binds translator, translateText and translateError to this object, reads the language code of
  // tdw.ini ("Main" Language, default "en"), then loads the language list, the language file, its
  // texts and its error messages. Touches no window.
  CTranslator();
  ~CTranslator();
  CTranslator(const CTranslator&) = delete;
  CTranslator& operator=(const CTranslator&) = delete;

  std::vector<TLang> Languages;          // in the order of the list file
  QString Code;                          // the current language code
  QString Credits;                       // credits text of the list file
  std::map<QString, QString> Variables;  // key -> text (ordinal order of UTF-16 units)
  std::map<QString, TError> Errors;      // upper-case error key -> message
  cJSON* Document = nullptr;             // the parsed language file until the windows are translated

  // The text of exactly that key, or "not translated".
  QString Translate(const QString& key) const;
  // The message and hint for a server error code (0, 1, 3, 5 known; others "Unknown Error").
  TError TranslateError(int code);
  // Switches to another language. When its file cannot be loaded as a language file (missing, not
  // JSON, no object) or the code is not a plain name, nothing changes and false is returned.
  bool SetLanguage(const QString& code);

  void LoadLanguageList();
  void LoadLanguageFile();
  void LoadVariables();
  void LoadErrors();
  // Applies every window section of the loaded file, then frees Document.
  void TranslateForms();
  // Applies the members of a section, starting with firstMember, to the components of form.
  void TranslateComponents(QWidget* form, const cJSON* firstMember);
  // The "FormTitle" text of a section, empty when absent or not a text.
  static QString GetFormTitle(const cJSON* section);

  // Which window a section translates. The entry point sets it (tdw::FormOfSection); without it no
  // window is translated.
  using FormLookup = std::function<QWidget*(const QString& section)>;
  void SetFormLookup(FormLookup lookup) { formLookup_ = std::move(lookup); }

  // The window sections, in the order they are applied.
  static const std::array<const char*, 16> FormSections;

 private:
  FormLookup formLookup_;
};

// The lookups every window uses. They are constant-initialised (no static-initialisation order
// issue) and bound by the translator's constructor; unbound they answer "not translated" and
// "Unknown Error".
struct TTranslateText {
  CTranslator* object = nullptr;
  QString operator()(const QString& key) const;
};
struct TTranslateError {
  CTranslator* object = nullptr;
  TError operator()(int code) const;
};

extern CTranslator* translator;
extern TTranslateText translateText;
extern TTranslateError translateError;

// Marks a key that is kept in a table and looked up later, so the key check finds it.
constexpr const char* trKey(const char* key) { return key; }

namespace tdw {
// Caption and hint of one component as the translator sets them (exposed for the windows that set
// their own texts at run time). False when the component has no caption.
bool SetComponentCaption(QObject* component, const QString& text);
void SetComponentHint(QObject* component, const QString& text);
}  // namespace tdw
