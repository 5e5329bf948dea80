/*
 * Maps the names a game uses to real paths and does the file work on them. A mapped write goes
 * into the save area or to a whitelisted path, while a mapped read tries the save area first and
 * the program folder second. One shared state holds the settings, the whitelists and the save
 * root, which is worked out on first use and dropped when the game name or the roaming choice
 * changes. Whole-file writes are checked for links that leave the save area before folders are
 * made and bytes written. The path-text, process and plain-file helpers near the end take their
 * paths as given.
 */
#include "data/file_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/buffer_file.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/user_folders.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/utf8.h"

namespace fs = std::filesystem;

namespace {

// Whole files larger than this are not read into memory.
constexpr int64_t kMaxWholeFile = 0x7FFFFFFF;

// A prefix entry admits paths that begin with its text; any other entry admits just that one path,
// upper and lower case taken as equal.
struct WhitelistEntry {
  std::string path;
  bool prefix;
};

struct LayerState {
  std::string gameName = "Lumenar";
  std::string programFolder;  // with a final "/", empty until set
  bool roaming = false;
  // Empty means not worked out yet; LoadSave_GetSaveRoot fills it.
  std::string saveRoot;  // cached, with a final "/"
  std::vector<WhitelistEntry> readList;
  std::vector<WhitelistEntry> writeList;
  std::string tempDir;
  bool tempDirSet = false;
};

// Built on the first call, so code that runs before main can use the layer too.
LayerState& State() {
  static LayerState state;
  return state;
}

// Backslashes count as separators throughout the mapping, so a file name that really contains one
// cannot be reached through it.
std::string Slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Only the first two characters are looked at, so "C:", "c:/x" and "C:x" all pass.
bool IsDriveAbsolute(const std::string& s) {
  return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

bool IsAbsolute(const std::string& s) { return (!s.empty() && s[0] == '/') || IsDriveAbsolute(s); }

// The components of a "/"-separated text without empty and "." parts.
std::vector<std::string> Components(const std::string& s) {
  // "/a//./b/" gives a and b. A leading or final "/" leaves no trace in the result, so callers
  // that need to know about one look at the original text.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool HasDotDot(const std::vector<std::string>& parts) {
  return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// Folds ".." lexically; false when it climbs above the start.
bool FoldDotDot(std::vector<std::string>* parts) {
  // a, b, .., c becomes a, c, while a, .., .. fails. After a failure the list must not be used,
  // since parts of it have already been moved out. The disk is not asked, so a link in front of
  // ".." is not followed.
  std::vector<std::string> out;
  for (std::string& p : *parts) {
    if (p == "..") {
      if (out.empty()) return false;
      out.pop_back();
    } else {
      out.push_back(std::move(p));
    }
  }
  *parts = std::move(out);
  return true;
}

std::string Join(const std::vector<std::string>& parts, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

// An absolute path as "/a/b" (lexically folded); empty when it climbs above the root.
std::string NormaliseAbsolute(const std::string& s) {
  // "/a/../b/" becomes "/b": a final "/" is lost, and callers that need one add it again. A text
  // without a leading "/" gets one here, so being absolute has to be tested beforehand.
  std::vector<std::string> parts = Components(s);
  if (!FoldDotDot(&parts)) return {};
  return "/" + Join(parts);
}

// Whether path lies in folder (folder given with its final "/"); rest receives what follows it.
bool Within(const std::string& path, const std::string& folder, std::string* rest) {
  // This compares text, so both sides must already be folded. An empty folder contains nothing,
  // and the folder itself counts as within, with an empty rest.
  if (folder.empty()) return false;
  const std::string bare = folder.substr(0, folder.size() - 1);
  if (path == bare || path == folder) {
    if (rest != nullptr) rest->clear();
    return true;
  }
  // The final "/" takes part in the comparison, so "/save/game2" does not lie in "/save/game/".
  if (path.compare(0, folder.size(), folder) != 0) return false;
  if (rest != nullptr) *rest = path.substr(folder.size());
  return true;
}

bool NameEqualsNoCase(const std::string& a, const std::string& b) {
  return Utf8_CompareNoCase(a.c_str(), b.c_str()) == 0;
}

// Asks about the entry itself and not a link's target, so a link whose target is missing still
// counts as present.
bool Present(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Below an existing root, each component without an exact entry takes the first entry of its folder
// (in name order) that matches ignoring case; components past a missing folder stay as given.
std::string ResolveCase(const std::string& root, const std::string& rest) {
  // The root must end in "/". If "/s/" holds "Maps", then "MAPS/new.txt" gives "/s/Maps/new.txt"
  // even when the file does not exist yet, so a new file joins the existing folder.
  if (rest.empty()) return root;
  const std::vector<std::string> parts = Components(rest);
  std::string dir = root;
  bool searching = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = parts[i];
    if (searching && !Present(dir + name)) {
      std::string best;
      std::error_code ec;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        // A folder is listed in no fixed order; keeping the smallest match makes the choice the
        // same on each run.
        if (NameEqualsNoCase(candidate, name) && (best.empty() || candidate < best)) best = std::move(candidate);
      }
      if (best.empty()) {
        // Nothing can exist below a missing folder, so the remaining parts need no lookup.
        searching = false;
      } else {
        name = std::move(best);
      }
    }
    dir += name;
    if (i + 1 < parts.size()) dir += '/';
  }
  if (!rest.empty() && rest.back() == '/' && dir.back() != '/') dir += '/';
  return dir;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Empty on failure, which Within takes as a folder that contains nothing.
std::string CurrentFolder() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return {};
  return WithSlash(NormaliseAbsolute(cwd.string()));
}

// A usable folder name for the save area: no separators, not "." or "..".
std::string SafeFolderName(const char* name) {
  // The name becomes a single folder below the base, so a separator in it would move the save
  // area: "a/b:c" turns into "a_b_c". Null and empty names get the default.
  std::string s = name != nullptr ? name : "";
  for (char& c : s) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  if (s.empty() || s == "." || s == "..") s = "Lumenar";
  return s;
}

// Without a user data folder the system's temporary folder is used, and "/tmp" when that cannot be
// found either.
std::string BaseFolder(bool roaming) {
  const std::string folder = Platform_UserDataFolder(roaming);
  if (!folder.empty()) return NormaliseAbsolute(folder);
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  return NormaliseAbsolute(ec ? std::string("/tmp") : tmp.string());
}

std::vector<WhitelistEntry>& List(FileWhitelistKind kind) {
  return kind == FileWhitelistKind::Read ? State().readList : State().writeList;
}

void CopyOut(char* dest, int capacity, const std::string& text) {
  if (dest == nullptr || capacity <= 0) return;
  // A text that does not fit gives an empty result, because a path cut short could name another
  // file. The capacity includes the final zero: 10 characters need 11.
  if (text.size() + 1 > static_cast<size_t>(capacity)) {
    dest[0] = '\0';
    return;
  }
  std::memcpy(dest, text.c_str(), text.size() + 1);
}

// Buffers and byte streams read and write their whole files through the layer from now on.
void InstallBufferHooks() { BufferFile_UseFileLayer(true); }

}  // namespace

// ---- Settings ----

void LoadSave_SetGameName(const char* name) {
  State().gameName = SafeFolderName(name);
  // The root contains the game name, so the cached one is no longer valid.
  State().saveRoot.clear();
  InstallBufferHooks();
}

void LoadSave_SetProgramFolder(const char* folder) {
  std::string s = folder != nullptr ? Slashes(folder) : std::string();
  // A relative folder is fixed against the current folder now, so a later change of the current
  // folder does not move it. Null or empty clears the setting, and LoadSave_GetProgramDirectory
  // then falls back to the current folder.
  if (!s.empty() && s[0] != '/') {
    std::error_code ec;
    s = (fs::current_path(ec) / s).string();
  }
  State().programFolder = s.empty() ? std::string() : WithSlash(NormaliseAbsolute(s));
}

void LoadSave_SetRoamingSaveArea(bool roaming) {
  State().roaming = roaming;
  State().saveRoot.clear();
}

// The pointer belongs to the shared state and holds only until the game name or the roaming choice
// is set again, so callers that go on working with the root copy it. Leftover temporary files are
// swept each time the root is worked out, not on each call.
const char* LoadSave_GetSaveRoot() {
  LayerState& st = State();
  if (st.saveRoot.empty()) {
    st.saveRoot = WithSlash(BaseFolder(st.roaming)) + st.gameName + "/";
    StartupConsole.Output("SavePrePend = %s\n", st.saveRoot.c_str());
    InstallBufferHooks();
    LoadSave_RemoveStaleTemporaries(st.saveRoot.c_str());
  }
  return st.saveRoot.c_str();
}

bool LoadSave_IsStaleTemporaryName(const std::string& name) {
  // "<target>.tmp-" and the six letters or digits that the temporary-file maker fills in.
  constexpr size_t kTail = 11;
  // "save.ini.tmp-aB3x9Z" has 19 characters, so ".tmp-" is looked for at 8 and the six others
  // follow at 13. The name must be longer than the tail: ".tmp-aB3x9Z" alone has no target and is
  // kept.
  if (name.size() <= kTail || name.compare(name.size() - kTail, 5, ".tmp-") != 0) return false;
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

int32_t LoadSave_RemoveStaleTemporaries(const char* root) {
  if (root == nullptr || root[0] == '\0') return 0;
  int32_t removed = 0;
  std::error_code ec;
  // Links are not followed: only the save area's own folders are swept.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    // An error here skips just this entry, since the increment sets ec afresh; an error in the
    // increment itself ends the sweep with the count so far.
    const fs::file_status st = it->symlink_status(ec);
    if (ec || st.type() != fs::file_type::regular) continue;
    if (!LoadSave_IsStaleTemporaryName(it->path().filename().string())) continue;
    // A separate error code, so that a file that cannot be removed does not stop the walk.
    std::error_code removeEc;
    if (fs::remove(it->path(), removeEc) && !removeEc) ++removed;
  }
  return removed;
}

// Text alone cannot settle this: "<root>/link/x" reads as inside the save area while "link" may
// point elsewhere. Paths inside by their text therefore get a second check that looks at the
// folders on disk.
bool LoadSave_WriteStaysInSaveArea(const char* fullPath) {
  if (fullPath == nullptr || fullPath[0] == '\0') return false;
  const std::string path = Slashes(fullPath);
  const std::string root = LoadSave_GetSaveRoot();
  // Paths outside the save area are ones the player chose; they are the whitelist's business.
  if (!Within(NormaliseAbsolute(path), root, nullptr)) return true;
  if (FileIO_FolderStaysWithin(path.c_str(), root.c_str())) return true;
  DebugConsole.Output("Error! not allowing save with filename '%s'\n", fullPath);
  return false;
}

// When no folder was set, the current one is stored as the program folder on the first call. From
// then on LoadSave_GetWorkingDirectory returns it too, where it gave null before.
const char* LoadSave_GetProgramDirectory() {
  LayerState& st = State();
  if (st.programFolder.empty()) st.programFolder = CurrentFolder();
  return st.programFolder.c_str();
}

const char* LoadSave_GetWorkingDirectory() {
  return State().programFolder.empty() ? nullptr : State().programFolder.c_str();
}

// ---- Whitelists ----

bool FileWhitelist_Add(FileWhitelistKind list, const char* path, bool prefix) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string p = Slashes(path);
  // Absolute entries are stored folded, in the form the mapping functions compare against. Folding
  // drops a final "/", so it is noted first and put back. Relative and drive paths are kept as
  // given apart from their slashes.
  if (IsAbsolute(p) && !IsDriveAbsolute(p)) {
    const bool folder = p.back() == '/';
    p = NormaliseAbsolute(p);
    if (p.empty()) return false;
    if (folder && p != "/") p += '/';
  }
  if (list == FileWhitelistKind::Write && prefix) {
    // A write prefix may only widen writes within the save area.
    if (!IsAbsolute(p) || !Within(p, LoadSave_GetSaveRoot(), nullptr)) {
      DebugConsole.Output("Error! not allowing write access to '%s'\n", path);
      return false;
    }
    // Matched as a text prefix: without its final "/" the save root would also admit its siblings.
    if (p.back() != '/') p += '/';
  }
  // The lookups only ask whether some entry matches, so the order of the list does not change
  // their answer.
  List(list).insert(List(list).begin(), WhitelistEntry{p, prefix});
  return true;
}

// Answers for one full path. An empty list admits nothing.
bool FileWhitelist_Matches(FileWhitelistKind list, const char* fullPath) {
  if (fullPath == nullptr) return false;
  const std::string p = Slashes(fullPath);
  for (const WhitelistEntry& e : List(list)) {
    if (e.prefix) {
      // Compared over the entry's length only: "/home/u/out/" admits "/home/u/out/a.txt".
      if (Utf8_CompareN(p.c_str(), e.path.c_str(), Utf8_Length(e.path.c_str())) == 0) return true;
    } else if (Utf8_CompareNoCase(p.c_str(), e.path.c_str()) == 0) {
      return true;
    }
  }
  return false;
}

// Only prefix entries count here, so a single file added without prefix gives false although
// FileWhitelist_Matches accepts it.
bool FileWhitelist_Contains(FileWhitelistKind list, const char* path) {
  if (path == nullptr) return false;
  const std::string p = Slashes(path);
  for (const WhitelistEntry& e : List(list)) {
    if (e.prefix && Utf8_CompareN(p.c_str(), e.path.c_str(), Utf8_Length(e.path.c_str())) == 0) return true;
  }
  return false;
}

void FileWhitelist_Clear() {
  State().readList.clear();
  State().writeList.clear();
}

// ---- Mapping ----

std::string LoadSave_SavePath(const char* name) {
  if (name == nullptr || name[0] == '\0') return {};
  const std::string root = LoadSave_GetSaveRoot();
  const std::string given = Slashes(name);
  const std::vector<std::string> parts = Components(given);
  auto refuse = [&](const std::string& shown) {
    DebugConsole.Output("Error! not allowing save with filename '%s'\n", shown.c_str());
    return std::string();
  };
  // Refused even where folding would stay inside, unlike LoadSave_BundlePath: "a/../b.txt" cannot
  // be written. A refusal is an empty path plus a console message.
  if (HasDotDot(parts)) return refuse(given);
  // With the root "/s/G/", both "cfg/a.ini" and its backslash form give "/s/G/cfg/a.ini".
  if (!IsAbsolute(given)) return ResolveCase(root, Join(parts));
  if (IsDriveAbsolute(given)) {
    return FileWhitelist_Matches(FileWhitelistKind::Write, given.c_str()) ? given : refuse(given);
  }
  const std::string full = "/" + Join(parts);
  // Looked up before the folders are tried, but used in place only when the path lies in none of
  // them. If a folder matches, the redirection wins and the lookup merely causes the warning at
  // the end.
  const bool allowed = FileWhitelist_Matches(FileWhitelistKind::Write, full.c_str());
  std::string rest;
  std::string result;
  // A current folder of "/" is left out of the test below, because it contains each absolute path
  // and would redirect whitelisted ones as well.
  const std::string cwd = CurrentFolder();
  const char* work = LoadSave_GetWorkingDirectory();
  // A path below the program folder or the current folder keeps its tail and moves into the save
  // area: with "/opt/g/" as program folder, "/opt/g/cfg/a.ini" becomes "cfg/a.ini" below the save
  // root.
  if (Within(full, root, &rest)) {
    result = ResolveCase(root, rest);
  } else if (work != nullptr && Within(full, work, &rest)) {
    result = ResolveCase(root, rest);
  } else if (cwd != "/" && Within(full, cwd, &rest)) {
    result = ResolveCase(root, rest);
  } else if (allowed) {
    return full;  // a file the player chose in a save dialog
  } else {
    return refuse(full);
  }
  if (allowed) DebugConsole.Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
  return result;
}

std::string LoadSave_BundlePath(const char* name) {
  if (name == nullptr || name[0] == '\0') return {};
  const std::string bundle = LoadSave_GetProgramDirectory();
  const std::string given = Slashes(name);
  std::vector<std::string> parts = Components(given);
  if (!IsAbsolute(given)) {
    // Relative names may use ".." as long as they stay inside: "data/../a.png" gives "a.png" in
    // the program folder, while "../a.png" gives an empty path. Nothing is printed for that.
    if (!FoldDotDot(&parts)) return {};
    return ResolveCase(bundle, Join(parts));
  }
  if (IsDriveAbsolute(given)) {
    return FileWhitelist_Matches(FileWhitelistKind::Read, given.c_str()) ? given : std::string();
  }
  const std::string full = NormaliseAbsolute(given);
  if (full.empty()) return {};
  std::string rest;
  const std::string cwd = CurrentFolder();
  if (Within(full, bundle, &rest)) return ResolveCase(bundle, rest);
  // As in LoadSave_SavePath, a path below the current folder keeps only its tail, here placed
  // below the program folder.
  if (cwd != "/" && Within(full, cwd, &rest)) return ResolveCase(bundle, rest);
  if (FileWhitelist_Matches(FileWhitelistKind::Read, full.c_str())) return full;
  return {};
}

void LoadSave_GetSavePath(char* dest, int capacity, const char* name) {
  CopyOut(dest, capacity, LoadSave_SavePath(name));
}

void LoadSave_GetBundlePath(char* dest, int capacity, const char* name) {
  CopyOut(dest, capacity, LoadSave_BundlePath(name));
}

// The save area comes first, so a saved copy hides the file of the same name in the program
// folder. Testing for an actual open lets an unreadable copy fall through to the second place. A
// name the save side refuses, such as "data/../a.png", can still be found there.
std::string LoadSave_ReadPath(const char* name) {
  std::string save = LoadSave_SavePath(name);
  if (!save.empty() && LoadSave_CanOpen(save.c_str())) return save;
  std::string bundle = LoadSave_BundlePath(name);
  if (!bundle.empty() && LoadSave_CanOpen(bundle.c_str())) return bundle;
  return {};
}

std::string LoadSave_MapWritePath(const char* name) { return LoadSave_SavePath(name); }

// ---- Whole-file helpers ----

FILE* File_OpenUTF8(const char* path, const char* mode) {
  if (path == nullptr || path[0] == '\0' || mode == nullptr) return nullptr;
  return std::fopen(path, mode);
}

bool LoadSave_CanOpen(const char* fullPath) {
  if (fullPath == nullptr || fullPath[0] == '\0') return false;
  std::error_code ec;
  // Needed before the open, because on Linux opening a folder for reading succeeds.
  if (!fs::is_regular_file(fullPath, ec)) return false;
  FILE* f = std::fopen(fullPath, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The caller owns the block and gives it back with MemoryManager::Release. The size is stored only
// on success.
uint8_t* LoadSave_ReadWholeFile(const char* fullPath, int64_t* size) {
  if (!LoadSave_CanOpen(fullPath)) return nullptr;
  FILE* f = std::fopen(fullPath, "rb");
  if (f == nullptr) return nullptr;
  std::setvbuf(f, nullptr, _IOFBF, 32 * 1024);
  int64_t length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length < 0 || length > kMaxWholeFile || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  const size_t n = static_cast<size_t>(length);
  // An empty file still gets a one-byte block, so null stands for failure alone.
  auto* block = static_cast<uint8_t*>(MemoryManager::Allocate(n > 0 ? n : 1, __FILE__, __LINE__, true));
  if (block == nullptr) {
    std::fclose(f);
    return nullptr;
  }
  const size_t got = n > 0 ? std::fread(block, 1, n, f) : 0;
  std::fclose(f);
  // The count really read, which can be below the measured length if the file shrank or a read
  // failed.
  if (size != nullptr) *size = static_cast<int64_t>(got);
  return block;
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int64_t* size) {
  const std::string path = LoadSave_SavePath(name);
  return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int64_t* size) {
  const std::string path = LoadSave_BundlePath(name);
  return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

uint8_t* LoadSave_ReadFile(const char* name, int64_t* size) {
  const std::string path = LoadSave_ReadPath(name);
  return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

bool LoadSave_SaveFileExists(const char* name) {
  const std::string path = LoadSave_SavePath(name);
  return LoadSave_CanOpen(path.c_str());
}

bool LoadSave_BundleFileExists(const char* name) {
  const std::string path = LoadSave_BundlePath(name);
  return LoadSave_CanOpen(path.c_str());
}

// Takes a full path and does no mapping; names go through LoadSave_WriteSaveFile. The link check
// comes before the folders are made, so a refused write leaves the disk as it was.
bool LoadSave_WriteWholeFile(const char* fullPath, const void* data, int64_t size) {
  if (fullPath == nullptr || fullPath[0] == '\0') return false;
  if (!LoadSave_WriteStaysInSaveArea(fullPath)) return false;
  File_CreateParentDirectory(fullPath);
  return FileIO_WriteAtomic(fullPath, data, size);
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int64_t size) {
  const std::string path = LoadSave_SavePath(name);
  if (path.empty()) return false;
  return LoadSave_WriteWholeFile(path.c_str(), data, size);
}

// Removes only the save copy; a file of the same name in the program folder remains and is what
// later reads find. Folders are refused, and for a link the link itself goes.
bool LoadSave_DeleteSaveFile(const char* name) {
  const std::string path = LoadSave_SavePath(name);
  if (path.empty() || !LoadSave_WriteStaysInSaveArea(path.c_str())) return false;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::directory) return false;
  return fs::remove(path, ec) && !ec;
}

// ---- Folders and path texts ----

void Path_StripTrailingBackslash(char* text) {
  if (text == nullptr) return;
  const size_t n = std::strlen(text);
  // Takes off one backslash at most, never a "/", and leaves a lone backslash alone.
  if (n >= 2 && text[n - 1] == '\\') text[n - 1] = '\0';
}

bool File_ExistsOnDisk(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool Directory_Exists(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// "a/b.txt" gives "a". A name without a separator and one directly below the root, such as
// "/b.txt", both give an empty text.
std::string File_GetPath(const char* path) {
  if (path == nullptr) return {};
  const std::string_view s(path);
  const size_t at = s.find_last_of("\\/");
  if (at == std::string_view::npos || at == 0) return {};
  return std::string(s.substr(0, at));
}

// A text that ends in a separator has an empty name.
std::string File_GetName(const char* path) {
  if (path == nullptr) return {};
  const std::string_view s(path);
  const size_t at = s.find_last_of("\\/");
  return std::string(at == std::string_view::npos ? s : s.substr(at + 1));
}

// The dot is part of the result, and the last one counts: "a.tar.gz" gives ".gz".
std::string File_GetExtension(const char* path) {
  if (path == nullptr) return {};
  const std::string_view s(path);
  const size_t at = s.rfind('.');
  return at == std::string_view::npos ? std::string() : std::string(s.substr(at));
}

std::string File_GetDrive(const char* path) {
  if (path == nullptr) return {};
  const std::string s(path);
  return IsDriveAbsolute(s) ? s.substr(0, 2) : std::string();
}

// Makes one level only. A folder that is already there gives false, unlike in Directory_CreateAll.
bool Directory_Create(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::error_code ec;
  return fs::create_directory(Slashes(path), ec) && !ec;
}

bool Directory_CreateAll(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string p = Slashes(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // A bare drive such as "C:" is nothing to create and counts as present.
  if (p.size() <= 2 && IsDriveAbsolute(p)) return true;
  if (IsAbsolute(p) && !IsDriveAbsolute(p) && !LoadSave_WriteStaysInSaveArea((p + "/").c_str())) return false;
  std::error_code ec;
  if (fs::is_directory(p, ec)) return true;
  fs::create_directories(p, ec);
  // Judged by whether the folder is there afterwards, so one that something else made in the
  // meantime is a success too.
  return fs::is_directory(p, ec);
}

// Gives no result; a folder that could not be made shows up when the caller then writes the file.
void File_CreateParentDirectory(const char* path) {
  if (path == nullptr) return;
  const std::string p = Slashes(path);
  const size_t at = p.rfind('/');
  if (at == std::string::npos || at == 0) return;
  // Folders are never made through a link that leads out of the save area.
  if (!LoadSave_WriteStaysInSaveArea(p.c_str())) return;
  Directory_CreateAll(p.substr(0, at).c_str());
}

namespace {

// Works from the inside out, as a folder can only be removed once it is empty. The first failure
// stops it, and what was deleted by then stays deleted.
bool DeleteTree(const fs::path& dir) {
  std::error_code ec;
  // A folder without write permission cannot lose its entries.
  if ((fs::status(dir, ec).permissions() & fs::perms::owner_write) == fs::perms::none) {
    FileIO_MakeWritable(dir.c_str());
  }
  // The entries are collected first so that the folder is not changed while it is being listed.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return false;
  for (const fs::path& entry : entries) {
    // A link to a folder is seen as a link here, so it is removed below without entering its
    // target.
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (ec) return false;
    if (st.type() == fs::file_type::directory) {
      if (!DeleteTree(entry)) return false;
      continue;
    }
    if (st.type() != fs::file_type::symlink && FileIO_IsReadOnly(entry.c_str())) FileIO_MakeWritable(entry.c_str());
    if (!fs::remove(entry, ec) || ec) return false;
  }
  return fs::remove(dir, ec) && !ec;
}

}  // namespace

bool Directory_Delete(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  // Only an absolute path strictly below the save root passes. The first character of the given
  // text is tested because folding would turn "a/b" into "/a/b"; the save root itself leaves no
  // components and is refused.
  const std::string full = NormaliseAbsolute(Slashes(path));
  std::string rest;
  if (full.empty() || Slashes(path)[0] != '/' || !Within(full, LoadSave_GetSaveRoot(), &rest) ||
      Components(rest).empty()) {
    DebugConsole.Output("Error! not allowing delete of folder '%s'\n", path);
    return false;
  }
  // Never through a link: every folder on the way below the save root must be a real folder.
  const std::vector<std::string> parts = Components(rest);
  std::string at = LoadSave_GetSaveRoot();
  std::error_code ec;
  // For "a/b/c" this covers a and b. The last part is handled after the loop, since a link is
  // acceptable there and is removed itself.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    at += parts[i];
    if (fs::symlink_status(at, ec).type() != fs::file_type::directory) return false;
    at += '/';
  }
  at += parts.back();
  const fs::file_status st = fs::symlink_status(at, ec);
  if (st.type() == fs::file_type::symlink) return fs::remove(at, ec) && !ec;  // the link, not its target
  if (st.type() != fs::file_type::directory) return false;
  return DeleteTree(at);
}

std::string File_GetCurrentDirectory() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// The first variable with a value wins, and whether that folder exists is not tested. A further
// call reads the environment again, after which pointers from File_GetTempDirectory no longer
// hold.
void File_InitTempDirectory() {
  const char* names[] = {"TMPDIR", "temp", "tmp"};
  std::string dir;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (v != nullptr && v[0] != '\0') {
      dir = std::string(v).substr(0, 256);
      break;
    }
  }
  if (dir.empty()) dir = "/tmp";
  State().tempDir = dir;
  State().tempDirSet = true;
}

const char* File_GetTempDirectory() {
  if (!State().tempDirSet) File_InitTempDirectory();
  return State().tempDir.c_str();
}

namespace {

// Words of an argument text: white space (below "!") ends a word outside double quotes; the quotes
// themselves are dropped.
std::vector<std::string> SplitWords(const char* text) {
  std::vector<std::string> words;
  if (text == nullptr) return words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char* p = text; *p != '\0'; ++p) {
    // As a signed char, the bytes of non-ASCII UTF-8 letters could be negative and would pass for
    // white space.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      quoted = !quoted;
      // An opening quote alone starts a word, so a pair of quotes with nothing between gives an
      // empty argument, and x"y z"w is the single word xy zw. A quote left open runs to the end of
      // the text.
      inWord = true;
    } else if (c < '!' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += static_cast<char>(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

// The program is the first item of the list and is not split, so a path with blanks needs no
// quotes; words in the arguments that contain blanks do.
bool File_CreateProcess(const char* program, const char* arguments, const char* folder, bool wait) {
  if (program == nullptr || program[0] == '\0') return false;
  std::vector<std::string> argv{program};
  for (std::string& w : SplitWords(arguments)) argv.push_back(std::move(w));
  return Process_Spawn(argv, folder != nullptr ? folder : "", wait, ProcessMessages);
}

bool File_ShellExecute(const char* file, const char* parameters, const char* folder) {
  if (file == nullptr || file[0] == '\0') return false;
  std::vector<std::string> argv;
  const std::vector<std::string> params = SplitWords(parameters);
  // With parameters the file itself is started as the program; without them it is handed to the
  // desktop. Waiting is not offered in either case.
  if (params.empty()) {
    argv = {"xdg-open", file};  // the desktop's opener for documents and addresses
  } else {
    argv = {file};
    argv.insert(argv.end(), params.begin(), params.end());
  }
  return Process_Spawn(argv, folder != nullptr ? folder : "", false, nullptr);
}

void LoadSave_StartUp() { InstallBufferHooks(); }
void LoadSave_Shutdown() {}

// The path need not exist: it is completed with the current folder and folded as text. On an error
// it comes back as given.
std::string File_GetFullPath(const char* path) {
  if (path == nullptr) return {};
  std::error_code ec;
  const fs::path full = fs::absolute(fs::path(path), ec).lexically_normal();
  return ec ? std::string(path) : full.string();
}

namespace {

// An empty part, "." or ".." would put the unpacked file in a different folder than its name says,
// or above the base.
bool PlainName(const std::string& part) { return !part.empty() && part != "." && part != ".."; }

}  // namespace

int32_t File_UnpackAtNames(const char* folder) {
  std::error_code ec;
  const fs::path base(folder != nullptr && folder[0] != '\0' ? folder : ".");
  // Collected before anything is moved, since the moves add and remove entries in the folder being
  // listed.
  std::vector<std::string> names;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find('@') == std::string::npos || name.size() > 2048) continue;
    // Plain files only: no folder, no link, not hidden, not read-only.
    const fs::file_status status = fs::symlink_status(it->path(), ec);
    if (ec || !fs::is_regular_file(status) || name[0] == '.') continue;
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) continue;
    names.push_back(name);
  }
  int32_t moved = 0;
  for (const std::string& name : names) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = name.find('@', start)) != std::string::npos; start = at + 1) {
      parts.push_back(name.substr(start, at - start));
    }
    parts.push_back(name.substr(start));
    bool plain = true;
    for (const std::string& p : parts) plain = plain && PlainName(p);
    if (!plain) continue;
    // Each folder on the way is made, or must already be a real folder (never a link).
    fs::path target = base;
    bool ok = true;
    for (size_t i = 0; i + 1 < parts.size() && ok; ++i) {
      target /= parts[i];
      fs::create_directory(target, ec);
      // This status decides and replaces any error from the creation: an existing real folder
      // passes, while a file or a link of that name stops the move.
      const fs::file_status s = fs::symlink_status(target, ec);
      ok = !ec && fs::is_directory(s);
    }
    if (!ok) continue;
    target /= parts.back();
    // A rename would replace an existing file, so the source keeps its "@" name instead. A link
    // with a missing target also counts as existing.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::rename(base / name, target, ec);
    if (!ec) ++moved;
  }
  return moved;
}

// Writes directly into the target, with no mapping and no temporary file, so an interrupted write
// can leave a partial file. Size 0 makes an empty file and allows null data.
bool File_WritePlain(const char* path, const void* data, int64_t size) {
  if (path == nullptr || path[0] == '\0' || size < 0 || (size > 0 && data == nullptr)) return false;
  const fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  // The close comes first so that the file is closed after a failed write too. Its result matters
  // because buffered bytes may reach the disk only then, which is when a full disk shows.
  return std::fclose(f) == 0 && written;
}

bool File_RenameNoReplace(const char* source, const char* target) {
  if (source == nullptr || target == nullptr || source[0] == '\0' || target[0] == '\0') return false;
  std::error_code ec;
  // Equal texts skip the test, as the source would otherwise block itself. An existing target
  // gives false before any folder is made.
  if (std::strcmp(source, target) != 0 && fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    return false;
  }
  File_CreateParentDirectory(target);
  fs::rename(source, target, ec);
  return !ec;
}

// Sums 16 for a folder or 32 for anything else, 1 without owner write permission and 2 for a
// leading dot: a read-only folder ".cache" gives 19. Whatever exists gives at least 16, so 0 means
// missing or not readable. Links are followed.
int32_t File_AttributeBits(const char* fullPath) {
  std::error_code ec;
  const fs::file_status st = fs::status(fullPath, ec);
  if (ec || st.type() == fs::file_type::not_found) return 0;
  const std::string name = fs::path(fullPath).filename().string();
  int32_t bits = 0;
  if (st.type() == fs::file_type::directory) {
    bits |= 16;
  } else {
    bits |= 32;
  }
  if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) bits |= 1;
  if (!name.empty() && name[0] == '.') bits |= 2;
  return bits;
}

// The names come in no fixed order, without "." and "..", but with subfolders and hidden entries.
// A missing folder gives an empty list.
std::vector<std::string> File_ListFolder(const char* folder) {
  std::vector<std::string> names;
  if (folder == nullptr || folder[0] == '\0') return names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::string File_CanonicalFileInside(const char* path, const char* folder) {
  if (path == nullptr || path[0] == '\0' || folder == nullptr || folder[0] == '\0') return std::string();
  std::error_code ec;
  // Links are resolved on both sides before the texts are compared, so a link inside the folder
  // that leads out of it does not pass. The file must exist; the resolved path is the result.
  const fs::path file = fs::canonical(fs::path(path), ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::string();
  std::string root = fs::weakly_canonical(fs::path(folder), ec).string();
  if (ec || root.empty()) return std::string();
  // With the final "/", "/data2/x" is not taken to lie in "/data".
  if (root.back() != '/') root += '/';
  const std::string f = file.string();
  return f.compare(0, root.size(), root) == 0 ? f : std::string();
}
