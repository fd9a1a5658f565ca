/*
 * Builds JSON by appending to strings. A JsonObject keeps its members without the braces, which
 * Text adds on a copy, so more can be added afterwards. Repeated keys are not detected.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kolvat::cli {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void JsonObject::Key(std::string_view key) {
  // An empty body marks the first member, which takes no comma before it.
  if (!body.empty()) body += ", ";
  body += JsonString(key) + ": ";
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
  Key(key);
  body += JsonString(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, long value) {
  Key(key);
  body += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, double value) {
  Key(key);
  // JSON has no way to write NaN or infinity.
  if (!std::isfinite(value)) {
    body += "null";
    return *this;
  }
  char text[64];
  // to_chars ignores the locale, so the decimal sign stays a point. It adds no terminator, hence
  // the append up to result.ptr.
  auto result = std::to_chars(text, text + sizeof text, value);
  body.append(text, result.ptr);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
  Key(key);
  body += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
  Key(key);
  // Nothing is escaped or checked here, so the caller must pass complete JSON.
  body += json;
  return *this;
}

std::string JsonInlineList(const std::vector<JsonObject>& objects) {
  std::string out = "[";
  for (std::size_t i = 0; i < objects.size(); ++i) out += (i ? ", " : "") + objects[i].Text();
  return out + "]";
}

std::string JsonObject::Text() const { return "{" + body + "}"; }

std::string JsonList(const std::vector<JsonObject>& objects) {
  if (objects.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < objects.size(); ++i) out += "  " + objects[i].Text() + (i + 1 < objects.size() ? ",\n" : "\n");
  return out + "]";
}

}  // namespace kolvat::cli
