// kolvat-wmv contact-sheet: a grid of evenly spaced frames with their times.
#include <algorithm>
#include <cstdio>

#include "command.h"
#include "contact_sheet.h"
#include "files.h"
#include "output_names.h"

namespace kolvat::cli {
namespace {

// Checks the layout and both names first, so WriteContactSheet starts only with a grid that fits
// its width.
int RunContactSheet(const Options& options) {
  options.ExpectPositionals(2, 2, "FILE and OUT.png");
  SheetLayout layout;
  // An option not given keeps the value SheetLayout starts with, here and for the rows and width.
  layout.columns = static_cast<int>(options.Integer("columns", 1, 64).value_or(layout.columns));
  layout.rows = static_cast<int>(options.Integer("rows", 1, 64).value_or(layout.rows));
  layout.width = static_cast<int>(options.Integer("width", 64, 16384).value_or(layout.width));
  const std::string& path = options.Positionals()[0];
  const std::string& output = options.Positionals()[1];
  RequireExtension(output, {".png", ".bmp"}, "the format written");
  // Only .bmp changes the format; for .png the layout's initial one stands.
  if (ExtensionOf(output) == ".bmp") layout.format = ImageFormat::Bmp;
  // A row of n tiles has n + 1 gaps, so one gap is taken off before dividing by a tile with its
  // gap. With 64-pixel tiles and a gap of, say, 8, a width of 960 gives 952 / 72 = 13 columns.
  const int widest = (layout.width - kTileGap) / (kMinTileWidth + kTileGap);
  if (layout.columns > widest)
    throw UsageError("at most " + std::to_string(std::max(widest, 1)) + " columns fit in --width " +
                     std::to_string(layout.width) + " with readable labels; give fewer columns or a wider sheet");
  RequireInputFile(path);
  // Refused before the frames are read, so an existing sheet costs no decoding.
  RefuseToReplace(output, options.Has("overwrite"));
  int placed = WriteContactSheet(path, output, layout);
  std::printf("%d frame%s placed in %s\n", placed, placed == 1 ? "" : "s", output.c_str());
  return 0;
}

}  // namespace

const Command& ContactSheetCommand() {
  // The defaults told in this text are those of SheetLayout, which RunContactSheet falls back on;
  // a change there has to be repeated here.
  static const Command command{
      "contact-sheet", "a grid of frames with their times, as PNG or BMP",
      "usage: kolvat-wmv contact-sheet FILE OUT.png|OUT.bmp [-y] [--columns C] [--rows R]\n"
      "                                [--width PX]\n\n"
      "Places C x R evenly spaced frames of FILE in a grid, each labelled with its time,\n"
      "in the format OUT's name asks for. Tiles are at least 64 pixels wide, so that\n"
      "their labels stay readable.\n\n"
      "  -y, --overwrite   replace OUT if it exists (otherwise an existing file is refused)\n"
      "  --columns C   default 4\n"
      "  --rows R      default 4\n"
      "  --width PX    width of the sheet, default 960\n",
      {{"overwrite", false, 'y'}, {"columns", true}, {"rows", true}, {"width", true}},
      RunContactSheet};
  return command;
}

}  // namespace kolvat::cli
