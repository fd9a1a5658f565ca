#pragma once
// Just enough JSON output for the tool: one object per call, or a list of
// objects, with strings, numbers and booleans.
#include <string>
#include <string_view>
#include <vector>

namespace kolvat::cli {

class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view value);
  JsonObject& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
  JsonObject& Add(std::string_view key, long value);
  JsonObject& Add(std::string_view key, int value) { return Add(key, static_cast<long>(value)); }
  JsonObject& Add(std::string_view key, double value);  // shortest exact form; null if not finite
  JsonObject& Add(std::string_view key, bool value);
  // A value that is already JSON (a nested object or list).
  JsonObject& AddRaw(std::string_view key, std::string_view json);
  // The object on one line.
  std::string Text() const;

 private:
  void Key(std::string_view key);
  std::string body;
};

std::string JsonString(std::string_view text);
// A list of objects on one line, for nesting.
std::string JsonInlineList(const std::vector<JsonObject>& objects);
// A list of objects, one per line.
std::string JsonList(const std::vector<JsonObject>& objects);

}  // namespace kolvat::cli
