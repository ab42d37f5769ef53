// Writes the host's call tables as JSON (core/command_table_json.h) to the
// file named by its one argument, or to standard output without one. The
// build's `command-table` target runs it to refresh e2e/command-table.json.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "core/command_table_json.h"

namespace {

// One line per call, so that a change to the tables reads as a short diff.
std::string layout(const nlohmann::json& tables) {
  std::string text = "{";
  const char* sep = "\n";
  for (const auto& [table, calls] : tables.items()) {
    text += sep + std::string("  ") + nlohmann::json(table).dump() + ": {";
    const char* row = "\n";
    for (const auto& [name, args] : calls.items()) {
      text += row + std::string("    ") + nlohmann::json(name).dump() + ": " + args.dump();
      row = ",\n";
    }
    text += "\n  }";
    sep = ",\n";
  }
  return text + "\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [FILE]\n", argv[0]);
    return 2;
  }
  const std::string text = layout(zt::command_table_json());
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
