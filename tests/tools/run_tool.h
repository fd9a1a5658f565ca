#pragma once
// Runs the built kolvat-wmv (or another command) and collects what it did:
// exit status, standard output as bytes, standard error as text.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"

namespace kolvat::test {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `program` with `args`; standard error goes to a file beside the output.
inline ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
  static int serial = 0;
  const std::string errFile = TempDir("tool-stderr-" + std::to_string(serial++)) + "/stderr";
  std::string command = ShellQuote(program);
  for (const auto& a : args) command += " " + ShellQuote(a);
  command += " 2>" + ShellQuote(errFile) + " </dev/null";
  ToolRun run;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.err = ReadFileBytes(errFile);
  return run;
}

inline std::string ToolPath() { return BinaryPath("tools/kolvat-wmv/kolvat-wmv"); }

inline ToolRun RunTool(const std::vector<std::string>& args) { return RunProgram(ToolPath(), args); }

// The number after "key": in a one-line JSON object (NaN when missing).
inline double JsonNumber(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return 0.0 / 0.0;
  return std::stod(json.substr(at + key.size() + 4));
}
inline std::string JsonRaw(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return "<missing>";
  at += key.size() + 4;
  std::size_t end = at;
  if (json[at] == '"') {
    for (++end; end < json.size() && json[end] != '"'; ++end)
      if (json[end] == '\\') ++end;
    ++end;
  } else {
    end = json.find_first_of(",}", at);
  }
  return json.substr(at, end - at);
}

}  // namespace kolvat::test
