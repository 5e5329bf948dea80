/*
 * Keeps the command-line words in one process-wide list, builds maps or extends lists from JSON
 * text, and applies an INI file's Windows section to the start-up settings. These parts share no
 * state with each other. The word list takes no lock of its own, while the JSON part holds one as
 * it builds.
 */
#include "data/parameters.h"

#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_list.h"
#include "data/file_builtins.h"
#include "data/ini_file.h"
#include "data/json.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/value.h"

namespace {

std::vector<std::string>& Words() {
  static std::vector<std::string> words;
  return words;
}

}  // namespace

void Parameters_Clear() { Words().clear(); }

void Parameters_Add(const char* word) { Words().emplace_back(word != nullptr ? word : ""); }

int32_t Parameters_Count() { return static_cast<int32_t>(Words().size()); }

std::string Parameters_Get(int32_t index) {
  if (index < 0 || index >= Parameters_Count()) return {};
  return Words()[static_cast<size_t>(index)];
}
int32_t Json_DecodeToDs(const char* text, int32_t listId) {
  if (text == nullptr) return -1;
  json_object* root = nullptr;
  size_t end = 0;
  if (!Json_Tokenize(text, std::strlen(text), JSON_TOKENER_DEFAULT_DEPTH, &root, &end) || root == nullptr) {
    // json-c gives null both for bad text and for the text "null".
    return -1;
  }
  // Only the new-map branch changes this, so adding to a list gives -1 on success too.
  int32_t id = -1;
  {
    DsLock lock;
    if (listId < 0) {
      id = Json_ObjectToNewDsMap(root);  // a value that is no object gives an empty map
    } else if (auto* list = static_cast<CDS_List*>(DsListTable.Get(listId))) {
      if (json_object_is_type(root, json_type_array)) Json_ArrayToDsList(root, nullptr, list);
    }
  }
  json_object_put(root);
  return id;
}

std::string Runner_AskGameFile() { return {}; }

void Options_ReadWindowsSection(const IniFile* ini, WindowsSectionSettings* s) {
  if (ini == nullptr || s == nullptr) return;
  // A missing key returns false and leaves *out alone, so v may still hold an earlier key's
  // number; each use must follow its own successful call.
  auto value = [&](const char* key, int32_t* out) {
    const IniKey* k = ini->FindKey("Windows", key);
    if (k == nullptr || k->value == nullptr) return false;
    *out = std::atoi(k->value);
    return true;
  };
  int32_t v = 0;
  if (value("CreateTexturesOnDemand", &v)) s->createTexturesOnDemand = v != 0;
  // Out-of-range numbers such as 3 or -1 keep the method already set.
  if (!s->vertexBufferMethodFromCommandLine && value("VertexBufferMethod", &v) && v >= 0 && v <= 2) {
    s->vertexBufferMethod = v;
  }
  // The key can only switch this on: 0 changes nothing.
  if (!s->alternateSync && value("AlternateSyncMethod", &v) && v != 0) s->alternateSync = true;
  if (!s->sleepMarginFromCommandLine && value("SleepMargin", &v)) s->sleepMargin = v < 1 ? 0 : v;
}

void File_ArchiveImageLoaded(const void*, size_t) {}
