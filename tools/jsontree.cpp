#include "tools/jsontree.h"

#include "core/datatables.h"
#include "core/protocols.h"
#include "platform/atomicfile.h"

#include <QCollator>
#include <QLocale>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

constexpr qsizetype kMaxTextLength = 299;

// "Text" as the node's text. A name that is no valid UTF-8 or longer than the limit is decoded
// leniently and cut at the limit rather than lost.
QString NodeText(const cJSON* text) {
  if (!cJSON_IsString(text) || !text->valuestring) return {};
  const char* bytes = text->valuestring;
  QString out = Utf8ToUnicode(bytes);
  if (!out.isEmpty() || *bytes == '\0') return out;
  out = QString::fromUtf8(bytes);
  if (out.size() > kMaxTextLength) {
    qsizetype cut = kMaxTextLength;
    if (out.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    out.truncate(cut);
  }
  return out;
}

// A node is enabled when "Enabled" is a non-zero number (or true); a node without it is enabled.
bool NodeEnabled(const cJSON* enabled) {
  if (!enabled) return true;
  if (cJSON_IsBool(enabled)) return cJSON_IsTrue(enabled);
  return cJSON_IsNumber(enabled) && enabled->valuedouble != 0;
}

// An MMSI or IMO number: read from the double, so that numbers above 2^31 keep their value; a negative
// one as the unsigned 32-bit number of its bits, as a legacy MMSI of -1 is 4294967295. Anything else
// (missing, no number, out of range) is 0.
std::uint32_t ReadNumber(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return 0;
  const double d = std::trunc(item->valuedouble);
  if (d < -2147483648.0 || d > 4294967295.0) return 0;
  if (d < 0) return static_cast<std::uint32_t>(static_cast<std::int32_t>(d));
  return static_cast<std::uint32_t>(d);
}

void CollectRecords(const QTreeWidgetItem* node, std::vector<TMyShipRecord*>& out) {
  if (TMyShipRecord* r = MyShipRecordOf(node)) out.push_back(r);
  for (int i = 0; i < node->childCount(); ++i) CollectRecords(node->child(i), out);
}

void SortByMmsi(std::vector<TMyShipRecord*>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const TMyShipRecord* a, const TMyShipRecord* b) { return a->MMSI < b->MMSI; });
}

}  // namespace

void SortMyShipChildren(QTreeWidgetItem* node) {
  if (!node || node->childCount() == 0) return;
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseSensitive);
  QList<QTreeWidgetItem*> children = node->takeChildren();
  std::stable_sort(children.begin(), children.end(), [&collator](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return collator.compare(a->text(0), b->text(0)) < 0;
  });
  node->addChildren(children);
  for (QTreeWidgetItem* child : children) SortMyShipChildren(child);
}

CJsonTree::CJsonTree(std::filesystem::path filePath, bool prettyPrint) : pretty(prettyPrint), path(std::move(filePath)) {}

CJsonTree::~CJsonTree() {
  if (root) cJSON_Delete(root);
}

TMyShipRecord* CJsonTree::NewRecord(const TMyShipRecord& value) { return &owned_.emplace_back(value); }

void CJsonTree::clearRecords() {
  records.clear();
  owned_.clear();
}

const std::vector<TMyShipRecord*>& CJsonTree::IndexView(const QTreeWidget* view) {
  records.clear();
  for (int i = 0; i < view->topLevelItemCount(); ++i) CollectRecords(view->topLevelItem(i), records);
  SortByMmsi(records);
  return records;
}

const std::vector<TMyShipRecord*>& CJsonTree::LoadFromFile(QTreeWidget* view) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // The first start (or a deleted file): the view's present content becomes the file. When that
    // cannot be written the view stays the working copy and is what the index holds.
    if (view->topLevelItemCount() == 0 || !SaveToFile(view)) return IndexView(view);
  }
  const std::optional<std::string> bytes = tdw::readFileBytes(path);

  view->setUpdatesEnabled(false);
  view->clear();
  clearRecords();
  if (bytes) {
    cJSON* doc = cJSON_ParseWithLength(bytes->data(), bytes->size());
    if (cJSON_IsArray(doc)) {
      const cJSON* member = nullptr;
      cJSON_ArrayForEach(member, doc) JsonToNode(member, view, nullptr);
    }
    cJSON_Delete(doc);
  }
  for (int i = 0; i < view->topLevelItemCount(); ++i) SortMyShipChildren(view->topLevelItem(i));
  view->setUpdatesEnabled(true);
  view->viewport()->update();
  SortByMmsi(records);
  return records;
}

QTreeWidgetItem* CJsonTree::JsonToNode(const cJSON* item, QTreeWidget* view, QTreeWidgetItem* parentNode) {
  if (!cJSON_IsObject(item)) return nullptr;
  QTreeWidgetItem* node = NewMyShipNode(NodeText(cJSON_GetObjectItemCaseSensitive(item, "Text")),
                                        NodeEnabled(cJSON_GetObjectItemCaseSensitive(item, "Enabled")));
  if (parentNode) {
    parentNode->addChild(node);
  } else {
    view->addTopLevelItem(node);
  }
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(item, "Data");
  if (cJSON_IsObject(data)) {
    TMyShipRecord value;
    value.MMSI = ReadNumber(data, "MMSI");
    value.IMO = ReadNumber(data, "IMO");
    // A vessel at the top level has no group: its own state stands in for the group's.
    value.groupEnabled = MyShipNodeEnabled(parentNode ? parentNode : node) ? 1 : 0;
    TMyShipRecord* record = NewRecord(value);
    records.push_back(record);
    SetMyShipRecord(node, record);
  }
  const cJSON* childs = cJSON_GetObjectItemCaseSensitive(item, "Childs");
  if (cJSON_IsArray(childs)) {
    const cJSON* child = nullptr;
    cJSON_ArrayForEach(child, childs) JsonToNode(child, view, node);
  }
  return node;
}

void CJsonTree::NodeToJson(const QTreeWidgetItem* node, cJSON* parentArray) const {
  cJSON* object = cJSON_CreateObject();
  cJSON_AddItemToObject(object, "Text", JsonWideString(node->text(0)));
  cJSON_AddNumberToObject(object, "Enabled", MyShipNodeEnabled(node) ? 1 : 0);
  if (const TMyShipRecord* record = MyShipRecordOf(node)) {
    cJSON* data = cJSON_CreateObject();
    cJSON_AddNumberToObject(data, "MMSI", record->MMSI);
    cJSON_AddNumberToObject(data, "IMO", record->IMO);
    cJSON_AddItemToObject(object, "Data", data);
  } else {
    cJSON_AddNullToObject(object, "Data");
  }
  if (node->childCount() > 0) {
    cJSON* childs = cJSON_CreateArray();
    for (int i = 0; i < node->childCount(); ++i) NodeToJson(node->child(i), childs);
    cJSON_AddItemToObject(object, "Childs", childs);
  } else {
    cJSON_AddNullToObject(object, "Childs");
  }
  cJSON_AddItemToArray(parentArray, object);
}

std::string CJsonTree::Print(const QTreeWidget* view) {
  root = cJSON_CreateArray();
  for (int i = 0; i < view->topLevelItemCount(); ++i) NodeToJson(view->topLevelItem(i), root);
  char* text = pretty ? cJSON_Print(root) : cJSON_PrintUnformatted(root);
  std::string out;
  if (text) {
    // Line ends as a text-mode file on the system the format comes from.
    for (const char* c = text; *c; ++c) {
      if (*c == '\n') out += '\r';
      out += *c;
    }
    cJSON_free(text);
  }
  cJSON_Delete(root);
  root = nullptr;
  return out;
}

bool CJsonTree::SaveToFile(const QTreeWidget* view, std::string* error) {
  if (view->topLevelItemCount() == 0) return true;  // the file keeps its former content
  const std::string text = Print(view);
  if (text.empty()) {
    if (error) *error = "out of memory";
    return false;
  }
  return tdw::writeFileAtomic(path, text, 0666, error);
}
