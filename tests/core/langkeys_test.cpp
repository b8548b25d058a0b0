// The English language file must hold every key the program looks up, so that no window of the
// English viewer ever shows "not translated". The keys are collected from the sources.
#include "core/translator.h"
#include "platform/checkedformat.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The source with comments blanked out (string and character literals kept), so that examples in
// comments do not count as lookups.
std::string stripComments(const std::string& src) {
  std::string out;
  out.reserve(src.size());
  enum { Code, Line, Block, Str, Chr } state = Code;
  for (size_t i = 0; i < src.size(); ++i) {
    const char c = src[i];
    const char next = i + 1 < src.size() ? src[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && next == '/') { state = Line; ++i; out += "  "; continue; }
        if (c == '/' && next == '*') { state = Block; ++i; out += "  "; continue; }
        if (c == '"') state = Str;
        if (c == '\'') state = Chr;
        out += c;
        break;
      case Line:
        if (c == '\n') { state = Code; out += c; } else out += ' ';
        break;
      case Block:
        if (c == '*' && next == '/') { state = Code; ++i; out += "  "; } else out += c == '\n' ? '\n' : ' ';
        break;
      case Str:
      case Chr:
        out += c;
        if (c == '\\' && i + 1 < src.size()) { out += src[++i]; continue; }
        if ((state == Str && c == '"') || (state == Chr && c == '\'')) state = Code;
        break;
    }
  }
  return out;
}

// Keys of the lookup forms: translateText("k"), translator->Translate("k"), trKey("k"), with the key
// written as a plain, QStringLiteral, QLatin1String or u"" literal.
std::set<std::string> keysIn(const std::string& source) {
  static const std::regex lookup(
      R"re(\b(?:translateText|Translate|trKey)\s*\(\s*(?:(?:QStringLiteral|QLatin1String|QLatin1StringView)\s*\(\s*)?(?:u8?|L)?"([^"\\]*)")re");
  std::set<std::string> keys;
  const std::string code = stripComments(source);
  for (auto it = std::sregex_iterator(code.begin(), code.end(), lookup); it != std::sregex_iterator(); ++it) {
    keys.insert((*it)[1].str());
  }
  return keys;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct KeyUse {
  std::string key;
  std::string file;
};

// Every key looked up in the viewer's sources (the launcher is a program of its own with its own texts).
std::vector<KeyUse> keysOfTheViewer() {
  std::vector<KeyUse> uses;
  for (const char* dir : {"core", "chart", "mainwindow", "tools", "platform"}) {
    const fs::path root = fs::path(TDW_SOURCE_DIR) / dir;
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      for (const std::string& key : keysIn(readFile(entry.path()))) {
        uses.push_back({key, fs::relative(entry.path(), TDW_SOURCE_DIR).string()});
      }
    }
  }
  return uses;
}

struct Json {
  cJSON* root;
  explicit Json(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  ~Json() { cJSON_Delete(root); }
};

const fs::path kEnglish = fs::path(TDW_SOURCE_DIR) / "data/json/lang/en.json";

}  // namespace

TEST(LanguageKeys, TheScannerFindsEveryLookupFormAndIgnoresComments) {
  struct Case {
    const char* source;
    std::set<std::string> keys;
  };
  const Case cases[] = {
      {R"(lbl->setText(translateText("tSplashInit"));)", {"tSplashInit"}},
      {R"(translateText ( QStringLiteral("fBtnSelection") ).arg(3))", {"fBtnSelection"}},
      {R"(translator->Translate(u"hNote");)", {"hNote"}},
      {R"(static const char* k[] = {trKey("tYes"), trKey("tNo")};)", {"tYes", "tNo"}},
      {R"(// translateText("tInComment")
          /* trKey("tInBlock") */ x = translateText("tReal");)", {"tReal"}},
      {R"(s = "// not a comment"; translateText("tAfterString");)", {"tAfterString"}},
      {R"(translateText(key); translateError(3);)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(keysIn(c.source), c.keys);
  }
}

TEST(LanguageKeys, EnglishFileHoldsEveryKeyTheViewerLooksUp) {
  Json en(readFile(kEnglish));
  ASSERT_TRUE(cJSON_IsObject(en.root)) << kEnglish << " is not a JSON object";
  const cJSON* vars = cJSON_GetObjectItemCaseSensitive(en.root, "Variables");
  ASSERT_TRUE(cJSON_IsObject(vars));

  std::string missing;
  for (const KeyUse& use : keysOfTheViewer()) {
    const cJSON* text = cJSON_GetObjectItemCaseSensitive(vars, use.key.c_str());
    if (!cJSON_IsString(text) || text->valuestring[0] == '\0') missing += "  " + use.key + " (" + use.file + ")\n";
  }
  EXPECT_TRUE(missing.empty()) << "keys missing from data/json/lang/en.json \"Variables\":\n" << missing;
}

TEST(LanguageKeys, EnglishFileIsWellFormed) {
  Json en(readFile(kEnglish));
  ASSERT_TRUE(cJSON_IsObject(en.root));

  // Texts: present, not too long, and the keys in ordinal order (one a line, which keeps merges easy).
  const cJSON* vars = cJSON_GetObjectItemCaseSensitive(en.root, "Variables");
  ASSERT_TRUE(cJSON_IsObject(vars));
  std::string previous;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, vars) {
    SCOPED_TRACE(item->string);
    EXPECT_TRUE(cJSON_IsString(item) && item->valuestring[0] != '\0');
    EXPECT_LE(QString::fromUtf8(item->valuestring).size(), 2047);
    EXPECT_LT(previous, std::string(item->string)) << "keep the keys of \"Variables\" in alphabetical order";
    previous = item->string;
  }

  // The server errors the error frame can show.
  const cJSON* errors = cJSON_GetObjectItemCaseSensitive(en.root, "Errors");
  for (const char* key : {"NO_CONNECTION", "INVALID_USERNAME", "INVALID_IP", "BLOCKED_ACCOUNT"}) {
    SCOPED_TRACE(key);
    const cJSON* e = cJSON_GetObjectItemCaseSensitive(errors, key);
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(e, "value");
    const cJSON* hint = cJSON_GetObjectItemCaseSensitive(e, "hint");
    EXPECT_TRUE(cJSON_IsString(value) && value->valuestring[0] != '\0');
    EXPECT_TRUE(cJSON_IsString(hint) && hint->valuestring[0] != '\0');
  }

  // Every other member is a window section the translator knows, with a title (but the main window)
  // and components of the form {"value": text, "hint": text}.
  const std::set<std::string> sections(CTranslator::FormSections.begin(), CTranslator::FormSections.end());
  const cJSON* member = nullptr;
  cJSON_ArrayForEach(member, en.root) {
    const std::string name = member->string;
    if (name == "Variables" || name == "Errors") continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(sections.count(name)) << "not a window section";
    ASSERT_TRUE(cJSON_IsObject(member));
    const cJSON* title = cJSON_GetObjectItemCaseSensitive(member, "FormTitle");
    if (name != "MainForm") {
      EXPECT_TRUE(cJSON_IsString(title) && title->valuestring[0] != '\0');
    }
    const cJSON* component = nullptr;
    cJSON_ArrayForEach(component, member) {
      if (std::string(component->string) == "FormTitle") continue;
      SCOPED_TRACE(component->string);
      EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItemCaseSensitive(component, "value")));
      const cJSON* hint = cJSON_GetObjectItemCaseSensitive(component, "hint");
      EXPECT_TRUE(hint == nullptr || cJSON_IsString(hint));
    }
  }
  for (const std::string& s : sections) {
    EXPECT_TRUE(cJSON_GetObjectItemCaseSensitive(en.root, s.c_str())) << "section " << s << " missing";
  }
}

// The program fills language texts with tdw::FormatChecked, which knows %s, %d and %u, %1 to %9 and
// "%%": any other "%" form in a shipped text would reach the user as written, and a text the program
// formats must hold its placeholder.
TEST(LanguageKeys, EnglishTextsUseOnlyThePlaceholdersTheFormatterFills) {
  Json en(readFile(kEnglish));
  const cJSON* vars = cJSON_GetObjectItemCaseSensitive(en.root, "Variables");
  ASSERT_TRUE(cJSON_IsObject(vars));
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, vars) {
    if (!cJSON_IsString(item)) continue;
    const std::string text = item->valuestring;
    for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 2)) {
      const char next = i + 1 < text.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1]))) : '\0';
      EXPECT_TRUE(next == 's' || next == 'd' || next == 'u' || next == '%' || (next >= '1' && next <= '9'))
          << item->string << ": " << text;
    }
  }
  for (const char* key : {"fBtnSelection", "fLblBearingHint", "fLblRangeHint", "tFavoriteViews_Delete",
                          "tRefPoints_Delete"}) {
    const cJSON* text = cJSON_GetObjectItemCaseSensitive(vars, key);
    ASSERT_TRUE(cJSON_IsString(text)) << key;
    EXPECT_TRUE(tdw::FormatChecked(QString::fromUtf8(text->valuestring), {QStringLiteral("<arg>")})
                    .contains(QStringLiteral("<arg>")))
        << key << " has no placeholder the formatter fills";
  }
}
