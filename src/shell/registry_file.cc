/*
 * Reads the registry into a list of lines, changes it in memory and writes it back whole. Each
 * line keeps its text beside the parsed value, and saving joins only the texts, so lines nobody
 * changed come back byte for byte. Load must come first, because it sets the path that Save writes
 * to.
 */
#include "shell/registry_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kolvat {

namespace {

// Folds only A to Z, whatever the locale, so other bytes, such as those of accented UTF-8 letters,
// must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Works in one pass from left to right, so two backslashes and a t give a backslash and a t, not a
// tab. A backslash at the very end stays, and an unknown escape gives the bare character.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    switch (text[++i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: out += text[i];
    }
  }
  return out;
}

// A value line has exactly two tabs and a key; anything else is foreign.
std::optional<RegistryValue> ParseLine(std::string_view line) {
  std::size_t first = line.find('\t');
  if (first == 0 || first == std::string_view::npos) return std::nullopt;
  std::size_t second = line.find('\t', first + 1);
  // An empty name is refused too, since a default value is written as "@".
  if (second == std::string_view::npos || second == first + 1) return std::nullopt;
  if (line.find('\t', second + 1) != std::string_view::npos) return std::nullopt;
  return RegistryValue{std::string(line.substr(0, first)), std::string(line.substr(first + 1, second - first - 1)),
                       Unescape(line.substr(second + 1))};
}

// Key and name go in unescaped, so they must hold no tab or line break.
std::string FormatLine(const RegistryValue& v) { return v.key + '\t' + v.name + '\t' + Escape(v.value); }

}  // namespace

std::string RegistryFile::DefaultPath() {
  // An empty variable counts as unset.
  if (const char* explicitPath = std::getenv("KOLVAT_REGISTRY"); explicitPath && *explicitPath)
    return explicitPath;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/kolvatwmv/registry";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/kolvatwmv/registry";
}

HRESULT RegistryFile::Load(const std::string& fileName) {
  path = fileName;
  lines.clear();
  endsWithNewline = true;
  std::error_code ec;
  // Only a file known to be missing is an empty registry; a failed check is an error. After an
  // error the object has no lines but keeps the path, so callers must not go on to Save.
  if (!std::filesystem::exists(fileName, ec)) return ec ? REGDB_E_READREGDB : S_OK;
  if (!std::filesystem::is_regular_file(fileName, ec)) return REGDB_E_READREGDB;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return REGDB_E_READREGDB;
  std::ostringstream whole;
  whole << in.rdbuf();
  if (in.bad()) return REGDB_E_READREGDB;
  const std::string text = whole.str();
  if (text.empty()) return S_OK;
  endsWithNewline = text.back() == '\n';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::optional<RegistryValue> value = ParseLine(line);
    lines.push_back({std::move(line), std::move(value)});
    start = end + 1;
  }
  return S_OK;
}

HRESULT RegistryFile::Save() const {
  namespace fs = std::filesystem;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i].text;
    if (i + 1 < lines.size() || endsWithNewline) text += '\n';
  }
  std::error_code ec;
  fs::path target(path);
  // If the folder cannot be made, mkstemp fails below and reports it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return REGDB_E_WRITEREGDB;
  bool ok = true;
  // write may take fewer bytes than asked, so the loop goes on from done.
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The call stands before ok in both tests so that the file is flushed and closed even after a
  // failed write. The flush precedes the rename, so the new file does not take over before its
  // data is written out.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  // mkstemp makes the file private; a registry is as readable as any config file.
  if (ok) fs::permissions(temp, fs::perms(0644), ec);
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

RegistryFile::Line* RegistryFile::FindLine(std::string_view key, std::string_view name) {
  for (Line& line : lines)
    if (line.value && SameText(line.value->key, key) && SameText(line.value->name, name)) return &line;
  return nullptr;
}

std::optional<std::string> RegistryFile::Find(std::string_view key, std::string_view name) const {
  if (Line* line = const_cast<RegistryFile*>(this)->FindLine(key, name)) return line->value->value;
  return std::nullopt;
}

// With duplicate lines only the first match is replaced, the one Find returns; Remove erases them
// all.
void RegistryFile::Set(const RegistryValue& value) {
  Line line{FormatLine(value), value};
  if (Line* existing = FindLine(value.key, value.name)) {
    *existing = std::move(line);
    return;
  }
  // A last line without its line break gets one before the new line.
  if (!endsWithNewline && !lines.empty()) endsWithNewline = true;
  lines.push_back(std::move(line));
}

bool RegistryFile::Remove(std::string_view key, std::string_view name) {
  bool removed = false;
  for (auto it = lines.begin(); it != lines.end();) {
    if (it->value && SameText(it->value->key, key) && SameText(it->value->name, name)) {
      it = lines.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace kolvat
