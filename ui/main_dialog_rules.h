// The main window's decisions as plain functions: output-path rules, list
// moves, duplicates, the drop filter, enabled states, the scale-factor
// exchange and the keys. The dialog only reads its controls, calls these and
// writes the answers back.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "settings/conversion_settings.h"
#include "settings/page_size_catalog.h"
#include "ui/base/dialog_layout.h"

namespace tessaly::ui {

// The output path fitted to a newly chosen output type. Merged (row 0): a
// file path ending in ".pdf" (compared without regard to case; the path keeps
// its own letters); a folder path ("/" at the end) gets a file name from the
// first row of the list, or "Qorva.pdf" when the list is empty. One PDF per
// image (row 1): the folder part of the path, "/" included. An empty path
// stays empty. `firstRow` is null when the list is empty.
QString OutputPathForType(const QString& outputPath, int outputType, const QString* firstRow);

// The output path that the first file added to an empty list suggests: the
// file's path with its extension replaced by "PDF" ("/img/a.jpg" gives
// "/img/a.PDF"; a file name without a dot gets ".PDF" appended).
QString FirstFileOutputPath(const QString& imagePath);

// The folder picker's answer as an output folder: trailing white space
// removed, "/" appended when missing.
QString FolderAsOutputPath(const QString& folder);

// One Up or Down: take row `from` out of the list, then insert its path at
// `to` (an index counted after the removal).
struct RowMove {
  int from = 0;
  int to = 0;
  bool operator==(const RowMove&) const = default;
};

// `selected` holds the selected rows in ascending order. Up moves the row
// above the first selected row to below the selection's extent; Down moves
// the row below the block that starts at the first selected row to above it.
// No move when nothing is selected, or nothing is above / below.
std::optional<RowMove> MoveUpPlan(const std::vector<int>& selected, int rowCount);
std::optional<RowMove> MoveDownPlan(const std::vector<int>& selected, int rowCount);
// The plan applied to a list of paths.
void ApplyMove(QStringList& rows, const RowMove& move);

// The list's new order as indices of its old rows, for an order that moves
// rows otherwise than Up and Down do. Empty when the order stays as it is.
//  - DragOrder: the rows `moved` (ascending) are taken out and put back in
//    their order at `gap`, a gap between rows counted before the drag (0:
//    above row 0, rowCount: below the last row).
//  - NaturalNameOrder: by path in natural order (as tessaly-cli --sort
//    natural), stable.
//  - ReversedOrder: last row first.
std::vector<int> DragOrder(int rowCount, const std::vector<int>& moved, int gap);
std::vector<int> NaturalNameOrder(const QStringList& paths);
std::vector<int> ReversedOrder(int rowCount);

// The name extensions (lower case, without the dot) of every picture format
// a run reads, in the order the Add dialog's filter lists them. A run
// recognises a file by its content; these only name the usual files.
const QStringList& ImageExtensions();
// The Add dialog's patterns for them ("*.bmp", "*.jpg", ...).
QStringList ImagePatterns();

// The pictures in `folder` and the folders under it (links to folders not
// followed), in natural order of their paths: regular files whose first
// bytes are of a format a run reads, whatever their names. At most `limit`
// pictures; the walk stops after 100000 entries.
QStringList PicturesInFolder(const QString& folder, int limit = 10000);

// A dropped file is taken when its path, in lower case, contains one of the
// image extensions (or ".pix") anywhere; a dropped folder stands for its
// pictures (PicturesInFolder).
bool DropAccepted(const QString& path);

// What makes two rows the same file: the device and inode when the file
// exists, else its absolute path with "." and ".." resolved.
struct FileKey {
  QString path;  // canonical when the file exists (links resolved)
  bool hasInode = false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
};
FileKey FileKeyOf(const QString& path);
// Same file: the same canonical path, or the same device and inode. Letter
// case matters (a.jpg and A.JPG are two files).
bool SameFile(const FileKey& a, const FileKey& b);
// The key as strings for a lookup table: the path, and the device and inode
// when known. Two keys name the same file exactly when they share a string.
QStringList KeyStrings(const FileKey& key);

// Enabled states of the controls that change.
bool ConvertEnabled(int rowCount);
// The orientation radios and the image-scale list follow the page-size row.
bool OrientationEnabled(int pageSizeRow);
// The scale-factor edit: a named page size and the "图像比例" row.
bool ScaleFactorEnabled(int pageSizeRow, int scaleRow);
// The preview goes back to its empty pane once no row is left.
bool PreviewShowsEmpty(int rowCount);

// The band the banner fills, in pixels: from the window's top left corner
// across its whole width, down to the top of the first horizontal sunken
// line within the banner's place in the table (the separator under it); the
// banner's own height in the table when there is none. Empty when the table
// has no banner (an unnamed picture).
QRect BannerBand(const DialogLayout& layout, const DialogUnits& units, int windowWidth);

// The window's smallest size: the written one, each side bounded by the
// screen's available size when that is smaller (and known: not empty).
QSize SmallestWindowSize(const QSize& written, const QSize& available);

// The scale-factor edit as a number: "." as the decimal point whatever the
// process locale, blanks around allowed.
enum class ScaleFactorCheck { Ok, NotNumber, OutOfRange };
// On NotNumber `value` is left unchanged; on OutOfRange it holds the number
// typed (stored before the range check fails).
ScaleFactorCheck ReadScaleFactor(const QString& text, double& value);
// The number as the edit shows it: up to 15 significant digits, "." as the
// decimal point whatever the process locale (2.5 -> "2.5", 1e-05).
QString FormatScaleFactor(double value);
// The message for a failed check (empty for Ok), in the running language.
QString ScaleFactorMessage(ScaleFactorCheck check);

// Why PageSize.txt was not used, for the window (empty for None), in the
// running language; `path` is the file.
QString CatalogProblemMessage(CatalogFileProblem problem, const QString& path);

// Where the keyboard focus is when Delete or Enter is pressed.
enum class FocusPlace {
  ImageList,     // the image list
  TextEditor,    // a control that edits text (line edit, spin box, editable list)
  PushButton,    // a push button of the main window
  OtherControl,  // any other control of the main window
  OtherWindow,   // a control of another window (settings, About, pickers, ...)
};
// Delete removes the selected rows only from the list or a main-window
// control that does not edit text.
bool DeleteKeyRemovesRows(FocusPlace focus);
// Enter presses a focused push button and otherwise does nothing: it never
// closes the main window.
bool EnterPressesButton(FocusPlace focus);

// Closing the window (Escape, Cancel, the close box) drops the list: with
// rows in it the user is asked first; an empty list closes at once.
bool QuitAsks(int rowCount);
// "Quit and discard the N images in the list?" in the running language.
QString QuitQuestion(int rowCount);

// ---- the end of a run ----

// What the progress dialog counts: pages written of the pages the run can
// still reach (a row that fails to load, a frame without a picture or a
// declined output gives no page and leaves the total).
struct PageCount {
  int done = 0;
  int total = 0;
  bool operator==(const PageCount&) const = default;
};
// From the run's report: pages written, frames dealt with and frames
// expected (dealt with plus what remains).
PageCount ProgressPages(int pagesWritten, int framesDone, int framesExpected);

// How far a run that stopped early (Cancel, a failure) got with one row.
enum class RowReach {
  NotReached,  // the run stopped before this row
  Failed,      // the row could not be loaded
  Converting,  // decoded; stopped before its last frame was dealt with
  Done,        // decoded and every frame dealt with
};
// True when a run that stopped early leaves a row reading "成功" that no
// PDF holds: merged output writes nothing, so no decoded row was
// converted; separate files keep the rows whose every frame was dealt with.
// Such a row reads "已取消" after Cancel, "未写入" after a failure.
bool RowLeftWithoutPdf(int outputType, RowReach reach);
// The status text of such a row after Cancel.
QString CancelledRowText();
// What the window says after Cancel. Merged: nothing was written, and the
// file that was already at the output was kept when there is one (`kept`).
// Separate files: how many files were written into `folder`.
QString CancelMessage(int outputType, int filesWritten, const QString& folder, bool kept);

// A row that could not be loaded, with why.
struct RowFailure {
  QString path;
  QString cause;
};
// How many failures the end-of-run message names one by one.
inline constexpr int kFailuresNamed = 5;
// The end-of-run message for rows that failed: how many of `rowCount`, then
// one line per failure (file name and cause) for the first kFailuresNamed,
// then how many more. Empty when nothing failed.
QString FailedRowsMessage(const std::vector<RowFailure>& failures, int rowCount);

}  // namespace tessaly::ui
