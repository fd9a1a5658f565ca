/*
 * Draws evenly spaced frames of a video into a grid, each with its time below, and saves the
 * picture. WriteContactSheet works out the tile sizes, has the library scale frames to them, then
 * seeks, reads, copies and labels one tile at a time. TimeLabel serves both to measure the space
 * for labels and to write them.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bitmap_font.h"
#include "failure.h"
#include "image_file.h"
#include "library.h"
#include "picture.h"
#include "progress.h"

namespace kolvat::cli {
namespace {

constexpr int kGap = kTileGap;

// Hours appear from 3600 seconds on: 83450 ms gives 01:23.450 and 3723004 ms gives 1:02:03.004.
std::string TimeLabel(long ms) {
  char text[32];
  const long s = ms / 1000;
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%03ld", s / 3600, s / 60 % 60, s % 60, ms % 1000);
  else
    std::snprintf(text, sizeof text, "%02ld:%02ld.%03ld", s / 60, s % 60, ms % 1000);
  return text;
}

}  // namespace

int WriteContactSheet(const std::string& path, const std::string& output, const SheetLayout& layout) {
  ComPtr<WMVFile> media = NewWMVFile(path);
  OpenForReading(media.Get(), path);
  if (!GetBool(media.Get(), &WMVFile::get_hasVideo)) ThrowToolFailure(path, "no video stream");
  const long frames = GetLong(media.Get(), &WMVFile::get_videoFramesCount);
  const long fileWidth = GetLong(media.Get(), &WMVFile::get_videoWidth);
  const long fileHeight = GetLong(media.Get(), &WMVFile::get_videoHeight);
  const double rate = GetDouble(media.Get(), &WMVFile::get_videoFrameRate);
  if (frames < 1 || fileWidth < 1 || fileHeight < 1) ThrowToolFailure(path, "no video frames");

  const int columns = layout.columns, rows = layout.rows;
  // There is a gap on both sides of every column: 960 pixels and 4 columns give (960 - 5 * 8) / 4
  // = 230. The division drops any remainder, so the finished sheet may be a little narrower than
  // asked.
  const int thumbWidth = (layout.width - kGap * (columns + 1)) / columns;
  // Labels are drawn large when the tiles leave room, else at the font's
  // own size, which a tile is never narrower than (SheetLayout checks).
  const int longest = TextWidth(TimeLabel(GetLong(media.Get(), &WMVFile::get_videoDuration)), 1);
  const int textScale = thumbWidth >= 2 * longest + 4 ? 2 : 1;
  const int labelHeight = kGlyphHeight * textScale + 6;
  // Keeps the file's proportions: 230 wide from 320x240 is 172.5, rounded to 173. Very wide video
  // still gets one row.
  const int thumbHeight = std::max(
      1, static_cast<int>(std::lround(static_cast<double>(thumbWidth) * fileHeight / fileWidth)));
  // The library scales each frame to the thumbnail size as it reads it.
  media->put_ResizingMode(1);
  Check(media->SetVideoArrayFormat(thumbWidth, thumbHeight, rate), path);

  Picture sheet;
  sheet.Resize(kGap + columns * (thumbWidth + kGap), kGap + rows * (thumbHeight + labelHeight + kGap));
  std::fill(sheet.rgb.begin(), sheet.rgb.end(), BYTE{32});
  SafeArrayPtr array = NewVideoArray(thumbWidth, thumbHeight);
  Picture thumb;
  thumb.Resize(thumbWidth, thumbHeight);

  const int cells = columns * rows;
  const int planned = static_cast<int>(std::min<long>(cells, frames));
  Progress progress("contact sheet", planned);
  int placed = 0;
  for (int i = 0; i < planned; ++i) {
    // Centres of equal stretches of the file.
    const long frame = static_cast<long>((static_cast<double>(i) + 0.5) * frames / planned);
    Check(media->SeekToFrame(frame), path);
    // Asked before the read, which moves the file on to the next frame.
    const long ms = GetLong(media.Get(), &WMVFile::get_videoCurrentTime);
    VARIANT_BOOL got = VARIANT_FALSE;
    Check(media->ReadVideoFast(reinterpret_cast<BYTE*>(array.get()), &got), path);
    if (got == VARIANT_FALSE) break;
    PictureFromVideoArray(ArrayBytes(array.get()), &thumb);
    const int left = kGap + (i % columns) * (thumbWidth + kGap);
    const int top = kGap + (i / columns) * (thumbHeight + labelHeight + kGap);
    for (int y = 0; y < thumbHeight; ++y)
      std::copy_n(thumb.Row(y), 3 * thumbWidth, sheet.Row(top + y) + 3 * left);
    const std::string label = TimeLabel(ms);
    DrawText(&sheet, left + (thumbWidth - TextWidth(label, textScale)) / 2, top + thumbHeight + 4, label,
             textScale, 230, 230, 230);
    progress.Update(++placed);
  }
  progress.Finish();
  media->CloseFile();
  WriteImageFile(output, sheet, layout.format);
  return placed;
}

}  // namespace kolvat::cli
