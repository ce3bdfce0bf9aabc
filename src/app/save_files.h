#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

#include "core/results/record_lines.h"

class COstranaApp;
class QWidget;

// ファイル → 結果を保存 and 画像を保存: the results of the image on screen in ostrana-cli's
// record formats, and what the image window shows, at the image's full size.
namespace savefiles {

// The format of a results file: the name's own suffix when it names one (.tsv, .csv), else
// the filter chosen in the dialog.
records::TableFormat ResultsFormat(const QString& path, int filter);
// The summary's file beside the region table: NAME_summary.EXT for NAME.EXT.
QString SummaryPath(const QString& tablePath);
// The measures' file beside it: NAME_measures.EXT.
QString MeasuresPath(const QString& tablePath);
// A chosen name without a suffix gets the chosen filter's.
QString WithSuffix(const QString& path, const QString& suffix);

// Whether there is anything to save: an image with results of the active mode (results), an
// image at all (picture); never during a run.
bool CanSaveResults(const COstranaApp& app);
bool CanSaveImage(const COstranaApp& app);

// The open image's folder (empty while none is open), where the save dialogs start.
QString ImageFolder(const COstranaApp& app);
// Whether `path` is the open image's file, under whatever name (a link included).
bool IsOpenImage(const COstranaApp& app, const QString& path);
// What a save dialog offers: the image's name with `ending` and `suffix`, in the image's folder
// ("…/cells_results.tsv").
QString Offered(const COstranaApp& app, const char* ending, const QString& suffix);
// Refuses, with a message, when one of `paths` is the open image itself; true then.
bool RefusedAsTheImage(const COstranaApp& app, QWidget* owner, const QStringList& paths);

// Ask for a name (offered: NAME_results.tsv, NAME_overlay.png in the image's folder) and write;
// a failed write shows a message with the reason and leaves any earlier file of that name as it
// was; the open image itself is never written over. True when the files were written.
bool SaveResultsCommand(COstranaApp& app, QWidget* owner);
bool SaveImageCommand(COstranaApp& app, QWidget* owner);
// ファイル → ラベル画像を保存...: the shown mode's label map as ostrana-cli --labels writes it.
bool SaveLabelsCommand(COstranaApp& app, QWidget* owner);

} // namespace savefiles
