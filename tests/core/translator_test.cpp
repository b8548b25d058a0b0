/*
 * Loads texts and error messages from language files, looking first for loose files in the program
 * folder and then in json.dat, and applies them to lookups and to windows. Each test gives the
 * translator a program folder of its own and clears the chosen language. Constructing a
 * CTranslator binds the global `translator` that translateText and translateError use. Windows are
 * translated only after SetFormLookup has mapped section names to windows: TranslateForms uses the
 * parsed document and then frees it. SetLanguage reloads, translates the windows again and writes
 * the choice to tdw.ini.
 */
#include "core/translator.h"
#include "core/inifiles.h"

#include "core/globals.h"
#include "support/containers.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::string readAll(const QString& path) { return tdw::test::readFileBytes(path.toStdString()); }

// A program folder of its own for each test: tdw.ini, loose language files and a json.dat.
class TranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Files are found by appending names to this string, so the trailing slash is required.
    folder_ = dir_.path() + "/";
    params.exeFolder = folder_;
    // Clears any language that an earlier test chose.
    settings.language.clear();
  }
  void TearDown() override { params.exeFolder.clear(); }

  void writeLoose(const QString& name, const std::string& text) {
    tdw::test::writeFileBytes((folder_ + name).toStdString(), text);
  }
  void writeIni(const std::string& text) { writeLoose("tdw.ini", text); }
  // json.dat with the given members (name, text).
  void writeContainer(const std::vector<std::pair<std::string, std::string>>& members) {
    // A fixed seed, so the container is the same in each test.
    tdw::test::writeContainer((folder_ + "json.dat").toStdString(), members, tdw::ContainerOptions{.seed = 77});
  }

  QTemporaryDir dir_;
  QString folder_;
};

// Two languages, en and de, plus credits; tests that need a list containing other codes bring
// their own.
const char* const kList = R"({"lng": [{"caption": "English", "flag": "gb", "file": "en"},
                                     {"caption": "Deutsch", "flag": "de", "file": "de"}],
                             "credits": "Thanks to all translators"})";

// Keys are in mixed case on purpose: the lower-case error key, the upper-case BTNCLOSE and
// SheetGeneral do not match their component names exactly. There are hints that are empty or
// missing, a member without a value, and a member for a component that no window has.
const char* const kEnglish = R"({
  "Variables": {"tHello": "Hello", "tShip": "Ship", "fCount": "%1 vessels", "tLong": "%LONG%"},
  "Errors": {
    "NO_CONNECTION": {"value": "No connection", "hint": "Check the network"},
    "invalid_ip": {"value": "Address not allowed", "hint": "Ask the provider"},
    "INVALID_USERNAME": {"value": "Bad name", "hint": ""},
    "BLOCKED_ACCOUNT": {"value": "Blocked"}
  },
  "MainForm": {"FormTitle": "Never used", "lblStatus": {"value": "Status"}},
  "ShipInfoForm": {
    "FormTitle": "Particulars",
    "frmShipInfo": {"value": "Not for the window itself"},
    "BTNCLOSE": {"value": "Close", "hint": "Close the window"},
    "lblName": {"value": "Name", "hint": ""},
    "grpPhoto": {"value": "Photo"},
    "edtSearch": {"value": "must not replace the input", "hint": "Type a name"},
    "chkSat": {"value": "Satellite", "hint": "Show satellite positions"},
    "actExport": {"value": "Export...", "hint": "Export the list"},
    "mnuFile": {"value": "File"},
    "SheetGeneral": {"value": "General", "hint": "General data"},
    "lblNoValue": {"hint": "a member without value is skipped"},
    "lblMissing": {"value": "no such component"}
  }
})";

std::string withLongText(const std::string& json, int units) {
  std::string s = json;
  // Replaces the six-character placeholder: 10 units turns "%LONG%" into ten 'x' characters.
  s.replace(s.find("%LONG%"), 6, std::string(units, 'x'));
  return s;
}

// A window with the kinds of components the language file can name.
struct ShipInfoWindow {
  ShipInfoWindow() {
    // The window's own name also appears in the section, but only FormTitle may set its title.
    form.setObjectName("frmShipInfo");
    form.setWindowTitle("design title");
    auto* central = new QWidget(&form);
    form.setCentralWidget(central);
    btnClose = new QPushButton("design", central);
    btnClose->setObjectName("btnClose");
    btnClose->setToolTip("old");
    lblName = new QLabel("design", central);
    lblName->setObjectName("lblName");
    lblName->setToolTip("old hint");
    grpPhoto = new QGroupBox("design", central);
    grpPhoto->setObjectName("grpPhoto");
    edtSearch = new QLineEdit("user text", central);
    edtSearch->setObjectName("edtSearch");
    chkSat = new QCheckBox("design", grpPhoto);
    chkSat->setObjectName("chkSat");
    mnuFile = form.menuBar()->addMenu("design");
    mnuFile->setObjectName("mnuFile");
    actExport = new QAction("design", &form);
    actExport->setObjectName("actExport");
    mnuFile->addAction(actExport);
    tabs = new QTabWidget(central);
    // Created without a parent; addTab moves it into the tab widget.
    sheetGeneral = new QWidget;
    sheetGeneral->setObjectName("sheetGeneral");
    tabs->addTab(sheetGeneral, "design");
    lblMissingValue = new QLabel("design", central);
    // Its object name is the file's lblNoValue, the entry that has a hint but no value.
    lblMissingValue->setObjectName("lblNoValue");
  }
  QMainWindow form;
  QPushButton* btnClose;
  QLabel* lblName;
  QGroupBox* grpPhoto;
  QLineEdit* edtSearch;
  QCheckBox* chkSat;
  QMenu* mnuFile;
  QAction* actExport;
  QTabWidget* tabs;
  QWidget* sheetGeneral;
  QLabel* lblMissingValue;
};

}  // namespace

TEST_F(TranslatorTest, LooksUpTextsByExactKey) {
  writeContainer({{"lang/langs.json", kList}, {"lang/en.json", withLongText(kEnglish, 10)}});
  CTranslator t;
  ASSERT_EQ(translator, &t);
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"tHello", "Hello"}, {"fCount", "%1 vessels"}, {"", "not translated"},
      {"tNothing", "not translated"}, {"thello", "not translated"}, {"THELLO", "not translated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(t.Translate(c.key), QString(c.text));
    // The free function goes through the global pointer set by the constructor and must agree with
    // the member call.
    EXPECT_EQ(translateText(c.key), QString(c.text));
  }
}

TEST_F(TranslatorTest, UnboundLookupsAnswerWithTheirFallbacks) {
  // No translator exists in this test, so the free functions must answer without one.
  ASSERT_EQ(translator, nullptr);
  EXPECT_EQ(translateText("tHello"), QString("not translated"));
  const TError e = translateError(0);
  EXPECT_EQ(e.value, QString("Unknown Error"));
  EXPECT_EQ(e.hint, QString("Empty Message"));
}

TEST_F(TranslatorTest, ServerErrorsByCode) {
  writeContainer({{"lang/en.json", withLongText(kEnglish, 10)}});
  CTranslator t;
  struct Case {
    int code;
    const char* value;
    const char* hint;
  };
  // Codes that are known but whose entries are not taken give an empty pair; other codes,
  // including negative ones, give the same fallback pair as an unbound translator.
  const Case cases[] = {
      {0, "No connection", "Check the network"},
      {3, "Address not allowed", "Ask the provider"},  // the file's key is upper-cased on load
      {1, "", ""},                                      // its entry has an empty hint: not taken
      {5, "", ""},                                      // no hint at all: not taken
      {2, "Unknown Error", "Empty Message"},   {4, "Unknown Error", "Empty Message"},
      {6, "Unknown Error", "Empty Message"},   {99, "Unknown Error", "Empty Message"},
      {200, "Unknown Error", "Empty Message"}, {-1, "Unknown Error", "Empty Message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const TError e = translateError(c.code);
    EXPECT_EQ(e.value, QString(c.value));
    EXPECT_EQ(e.hint, QString(c.hint));
  }
  // A known code whose key the file lacks leaves an empty entry behind.
  EXPECT_EQ(t.Errors.count("INVALID_USERNAME"), 1u);
  // Error keys are stored only in upper case, so the file's lower-case spelling is not in the map.
  EXPECT_EQ(t.Errors.count("invalid_ip"), 0u);
}

TEST_F(TranslatorTest, TextsLongerThan2047UnitsCountAsAbsent) {
  struct Case {
    int units;
    bool present;
  };
  // 2047 units is the longest text that counts as present; one more and the text is dropped.
  for (const Case c : {Case{2047, true}, Case{2048, false}}) {
    SCOPED_TRACE(c.units);
    writeLoose("lang/en.json", withLongText(kEnglish, c.units));
    CTranslator t;
    EXPECT_EQ(t.Translate("tLong") != "not translated", c.present);
  }
  // Units, not bytes or characters: each of these characters is two UTF-16 units.
  std::string json = R"({"Variables": {"tWide": ")";
  // 1024 characters of four UTF-8 bytes each: 4096 bytes, but 2048 UTF-16 units, which is over the
  // limit.
  for (int i = 0; i < 1024; ++i) json += "\xF0\x9F\x9A\xA2";  // U+1F6A2 ship
  writeLoose("lang/en.json", json + "\"}}");
  CTranslator t;
  EXPECT_EQ(t.Translate("tWide"), QString("not translated"));
}

TEST_F(TranslatorTest, LooseFilesComeBeforeTheContainer) {
  writeContainer({{"lang/langs.json", kList}, {"lang/en.json", R"({"Variables": {"tFrom": "container"}})"}});
  {
    CTranslator t;
    EXPECT_EQ(t.Translate("tFrom"), QString("container"));
    ASSERT_EQ(t.Languages.size(), 2u);
    EXPECT_EQ(t.Languages[1].caption, QString("Deutsch"));
    EXPECT_EQ(t.Languages[1].flag, QString("de"));
    EXPECT_EQ(t.Languages[1].file, QString("de"));
    EXPECT_EQ(t.Credits, QString("Thanks to all translators"));
  }
  writeLoose("lang/en.json", R"({"Variables": {"tFrom": "loose"}})");
  // This list has no credits, so Credits is empty below: the loose file replaces the container's
  // list as a whole and is not merged with it.
  writeLoose("lang/langs.json", R"({"lng": [{"caption": "Only", "flag": "xx", "file": "en"}]})");
  {
    CTranslator t;
    EXPECT_EQ(t.Translate("tFrom"), QString("loose"));
    ASSERT_EQ(t.Languages.size(), 1u);
    EXPECT_EQ(t.Credits, QString());
  }
  // A loose file that does not parse does not hide the container's member.
  writeLoose("lang/en.json", "{ not json");
  {
    CTranslator t;
    EXPECT_EQ(t.Translate("tFrom"), QString("container"));
  }
}

TEST_F(TranslatorTest, MissingFilesLeaveEveryTextUntranslated) {
  // No json.dat and no loose files: no exception, every lookup falls back.
  CTranslator t;
  // With no files at all, the constructor still succeeds, with empty tables, no document and "en"
  // as the code.
  EXPECT_TRUE(t.Languages.empty());
  EXPECT_TRUE(t.Variables.empty());
  EXPECT_EQ(translateText("tHello"), QString("not translated"));
  EXPECT_EQ(t.Document, nullptr);
  EXPECT_EQ(t.Code, QString("en"));
}

TEST_F(TranslatorTest, LanguageCodeComesFromTdwIniAndMustBeAPlainName) {
  writeContainer({{"lang/langs.json", kList}, {"lang/en.json", R"({"Variables": {"t": "en"}})"},
                  {"lang/de.json", R"({"Variables": {"t": "de"}})"},
                  {"x.json", R"({"Variables": {"t": "outside"}})"}});
  struct Case {
    const char* ini;
    const char* code;
    const char* text;
  };
  const Case cases[] = {
      {"[Main]\nLanguage=de\n", "de", "de"},
      {"[main]\nlanguage=de\n", "de", "de"},  // ini names ignore case
      {"", "en", "en"},
      {"[Main]\nLanguage=../x\n", "en", "en"},
      {"[Main]\nLanguage=/x\n", "en", "en"},
      {"[Main]\nLanguage=fr\n", "en", "en"},  // a plain code that the language list does not name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    writeIni(c.ini);
    CTranslator t;
    EXPECT_EQ(t.Code, QString(c.code));
    // The settings always hold the code in effect, not the one written in the ini.
    EXPECT_EQ(settings.language, QString(c.code));
    EXPECT_EQ(t.Translate("t"), QString(c.text));
  }
}

TEST_F(TranslatorTest, TranslatesWindowsThroughTheirComponentNames) {
  writeContainer({{"lang/en.json", withLongText(kEnglish, 10)}});
  ShipInfoWindow w;
  QMainWindow mainForm;
  mainForm.setObjectName("frmMain");
  mainForm.setWindowTitle("main caption");
  auto* status = new QLabel("design", &mainForm);
  status->setObjectName("lblStatus");

  CTranslator t;
  // Sections that the lookup maps to nullptr are skipped.
  t.SetFormLookup([&](const QString& section) -> QWidget* {
    if (section == "ShipInfoForm") return &w.form;
    if (section == "MainForm") return &mainForm;
    return nullptr;
  });
  // The parsed document is kept only until the windows have been translated.
  ASSERT_NE(t.Document, nullptr);
  t.TranslateForms();
  EXPECT_EQ(t.Document, nullptr);

  EXPECT_EQ(w.form.windowTitle(), QString("Particulars"));
  EXPECT_EQ(mainForm.windowTitle(), QString("main caption"));  // the main window's title is its own
  EXPECT_EQ(status->text(), QString("Status"));

  EXPECT_EQ(w.btnClose->text(), QString("Close"));  // names match without regard to case
  EXPECT_EQ(w.btnClose->toolTip(), QString("Close the window"));
  EXPECT_EQ(w.lblName->text(), QString("Name"));
  EXPECT_EQ(w.lblName->toolTip(), QString());  // an empty hint clears the old one
  EXPECT_EQ(w.grpPhoto->title(), QString("Photo"));
  EXPECT_EQ(w.edtSearch->text(), QString("user text"));  // an input has no caption...
  EXPECT_EQ(w.edtSearch->toolTip(), QString("Type a name"));  // ...but takes its hint
  EXPECT_EQ(w.chkSat->text(), QString("Satellite"));
  EXPECT_EQ(w.chkSat->toolTip(), QString("Show satellite positions"));
  EXPECT_EQ(w.actExport->text(), QString("Export..."));
  EXPECT_EQ(w.actExport->toolTip(), QString("Export the list"));
  EXPECT_EQ(w.mnuFile->title(), QString("File"));
  EXPECT_EQ(w.tabs->tabText(0), QString("General"));
  EXPECT_EQ(w.tabs->tabToolTip(0), QString("General data"));
  // The member without a value leaves the caption alone, and its hint is not applied either.
  EXPECT_EQ(w.lblMissingValue->text(), QString("design"));
  EXPECT_EQ(w.lblMissingValue->toolTip(), QString());

  // The document is gone: a second pass changes nothing.
  w.btnClose->setText("changed by the window");
  t.TranslateForms();
  EXPECT_EQ(w.btnClose->text(), QString("changed by the window"));
}

TEST_F(TranslatorTest, SwitchingLanguageSavesTheChoiceAndTranslatesAgain) {
  writeIni("[Main]\nLanguage=en\nUserName=keep\n");
  writeContainer({{"lang/langs.json", kList}, {"lang/en.json", withLongText(kEnglish, 10)},
                  {"lang/de.json", R"({"Variables": {"tHello": "Hallo"},
                                       "Errors": {"NO_CONNECTION": {"value": "Keine Verbindung", "hint": "Netz"}},
                                       "ShipInfoForm": {"FormTitle": "Schiffsdaten", "btnClose": {"value": "Schliessen"}}})"}});
  ShipInfoWindow w;
  CTranslator t;
  // The lookup set here is used again by SetLanguage to translate the windows a second time.
  t.SetFormLookup([&](const QString& s) -> QWidget* { return s == "ShipInfoForm" ? &w.form : nullptr; });
  t.TranslateForms();
  ASSERT_EQ(w.btnClose->text(), QString("Close"));

  EXPECT_TRUE(t.SetLanguage("de"));
  EXPECT_EQ(t.Code, QString("de"));
  EXPECT_EQ(settings.language, QString("de"));
  EXPECT_EQ(translateText("tHello"), QString("Hallo"));
  // A key that de lacks is not taken from the English file; it falls back to the usual text.
  EXPECT_EQ(translateText("tShip"), QString("not translated"));
  EXPECT_EQ(translateError(0).value, QString("Keine Verbindung"));
  EXPECT_EQ(w.form.windowTitle(), QString("Schiffsdaten"));
  EXPECT_EQ(w.btnClose->text(), QString("Schliessen"));
  EXPECT_EQ(t.Document, nullptr);
  const std::string ini = readAll(folder_ + "tdw.ini");
  EXPECT_NE(ini.find("Language=de"), std::string::npos) << ini;
  // Saving rewrites the language but keeps the other keys in the ini.
  EXPECT_NE(ini.find("UserName=keep"), std::string::npos) << ini;
}

// The translator takes a language only from the language list, as the settings do: a loose language file that
// the list does not name is neither shown nor chosen, so the client never reports another code than it shows.
TEST_F(TranslatorTest, OnlyListedLanguagesAreShown) {
  writeIni("[Main]\nLanguage=xx\n");
  writeLoose("lang/xx.json", R"({"Variables": {"tHello": "unlisted"}})");
  writeContainer({{"lang/langs.json", kList}, {"lang/en.json", withLongText(kEnglish, 10)}});
  CTranslator t;
  EXPECT_EQ(t.Code, QString("en"));
  EXPECT_EQ(settings.language, QString("en"));
  EXPECT_EQ(t.Translate("tHello"), QString("Hello"));
  // After the settings are read again, the language still matches the code the translator chose.
  LoadSettings();
  EXPECT_EQ(settings.language, t.Code);
  EXPECT_FALSE(t.SetLanguage("xx"));
  EXPECT_EQ(t.Translate("tHello"), QString("Hello"));
}

TEST_F(TranslatorTest, AFailedSwitchChangesNothing) {
  writeIni("[Main]\nLanguage=en\n");
  writeLoose("lang/arr.json", R"([{"Variables": {"tHello": "array root"}}])");
  writeLoose("lang/bad.json", "{ broken");
  writeContainer({{"lang/en.json", withLongText(kEnglish, 10)}, {"lang/str.json", R"("just a text")"}});
  CTranslator t;
  const std::string iniBefore = readAll(folder_ + "tdw.ini");
  // An unlisted code, a file whose root is an array or a string, broken JSON, a path and an empty
  // code must each fail.
  for (const char* code : {"xx", "arr", "bad", "str", "../lang/en", ""}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(t.SetLanguage(code));
    EXPECT_EQ(t.Code, QString("en"));
    EXPECT_EQ(settings.language, QString("en"));
    EXPECT_EQ(t.Translate("tHello"), QString("Hello"));
    // A failed switch must not write to the ini: its bytes must stay exactly as before.
    EXPECT_EQ(readAll(folder_ + "tdw.ini"), iniBefore);
  }
}
