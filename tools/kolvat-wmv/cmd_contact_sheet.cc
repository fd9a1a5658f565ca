// kolvat-wmv contact-sheet: a grid of evenly spaced frames with their times.
#include <cstdio>

#include "command.h"
#include "contact_sheet.h"

namespace kolvat::cli {
namespace {

int RunContactSheet(const Options& options) {
  options.ExpectPositionals(2, 2, "FILE and OUT.png");
  SheetLayout layout;
  layout.columns = static_cast<int>(options.Integer("columns", 1, 64).value_or(layout.columns));
  layout.rows = static_cast<int>(options.Integer("rows", 1, 64).value_or(layout.rows));
  layout.width = static_cast<int>(options.Integer("width", 64, 16384).value_or(layout.width));
  const std::string& path = options.Positionals()[0];
  const std::string& output = options.Positionals()[1];
  int placed = WriteContactSheet(path, output, layout);
  std::printf("%d frames placed in %s\n", placed, output.c_str());
  return 0;
}

}  // namespace

const Command& ContactSheetCommand() {
  static const Command command{
      "contact-sheet", "a grid of frames with their times, as PNG",
      "usage: kolvat-wmv contact-sheet FILE OUT.png [--columns C] [--rows R] [--width PX]\n\n"
      "Places C x R evenly spaced frames of FILE in a grid, each labelled with its time.\n\n"
      "  --columns C   default 4\n"
      "  --rows R      default 4\n"
      "  --width PX    width of the sheet, default 960\n",
      {{"columns", true}, {"rows", true}, {"width", true}},
      RunContactSheet};
  return command;
}

}  // namespace kolvat::cli
