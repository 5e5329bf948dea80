// The file choosers' command lines, apart from the dialogs themselves (a test program may link its
// own dialogs in place of dialog_window.cpp).
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_window.h"

namespace {

// The (description, patterns) pairs of a filter; patterns separated by ";" come back separated by spaces.
std::vector<std::pair<std::string, std::string>> FilterPairs(const char* filter) {
  // Splits at every "|" first, then pairs the parts two by two. "Text|*.txt;*.md|All|*" gives four
  // parts and the pairs (Text, "*.txt *.md") and (All, "*").
  std::vector<std::string> parts;
  std::string current;
  for (const char* p = filter != nullptr ? filter : ""; *p != '\0'; ++p) {
    if (*p == '|') {
      parts.push_back(current);
      current.clear();
    } else {
      current += *p == ';' ? ' ' : *p;
    }
  }
  parts.push_back(current);
  std::vector<std::pair<std::string, std::string>> pairs;
  // A last part without a partner is dropped, so a null, empty or "|"-free filter gives no pairs;
  // a pair with empty patterns is skipped too.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (!parts[i + 1].empty()) pairs.emplace_back(parts[i], parts[i + 1]);
  }
  return pairs;
}

std::string StartPath(const char* folder, const char* defaultName) {
  std::string path = folder != nullptr ? folder : "";
  const std::string name = defaultName != nullptr ? defaultName : "";
  // The slash goes in only between two non-empty halves: "/a" and "b.txt" give "/a/b.txt", while a
  // folder alone stays "/a" and a name alone stays relative.
  if (!path.empty() && !name.empty() && path.back() != '/') path += '/';
  return path + name;
}

}  // namespace

std::vector<std::string> PlatformDialogs_ChooserArguments(const char* program, bool save, const char* filter,
                                                          const char* defaultName, const char* folder,
                                                          const char* title) {
  const std::string start = StartPath(folder, defaultName);
  const std::string caption = title != nullptr ? title : "";
  const auto pairs = FilterPairs(filter);
  std::vector<std::string> argv{program};
  if (std::strcmp(program, "kdialog") == 0) {
    if (!caption.empty()) argv.insert(argv.end(), {"--title", caption});
    argv.emplace_back(save ? "--getsavefilename" : "--getopenfilename");
    // The start path and the filter are told apart by position, so "." holds the first place when
    // there is no start path; otherwise the filter would be taken for it.
    argv.push_back(start.empty() ? "." : start);
    std::string kdFilter;
    for (const auto& [description, patterns] : pairs) {
      if (!kdFilter.empty()) kdFilter += '\n';
      // One line per pair with the patterns first, such as "*.txt *.md|Text"; the other program's
      // option below wants the description first.
      kdFilter += patterns + "|" + description;
    }
    if (!kdFilter.empty()) argv.push_back(kdFilter);
    return argv;
  }
  argv.emplace_back("--file-selection");
  if (save) argv.insert(argv.end(), {"--save", "--confirm-overwrite"});
  if (!caption.empty()) argv.push_back("--title=" + caption);
  if (!start.empty()) argv.push_back("--filename=" + start);
  for (const auto& [description, patterns] : pairs) argv.push_back("--file-filter=" + description + " | " + patterns);
  return argv;
}
