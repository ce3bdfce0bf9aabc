/*
 * Saves the work to files: the results as three tables, the image as shown, and the label map as a
 * TIFF. The three commands take the same path: check that saving is possible, ask for a name,
 * complete its suffix, refuse to overwrite the open image, then write under a wait cursor. A
 * failure ends in a message box, a success in a status text with the file names. The name and path
 * helpers are shared with the region export, so a change to them shows there too.
 */
#include "app/save_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <new>
#include <system_error>

#include "app/ostrana_app.h"
#include "core/image/image_writer.h"
#include "core/measures/pixel_scale.h"
#include "core/results/measure_lines.h"
#include "core/state/message_reporter.h"
#include "platform/handlers.h"
#include "platform/wait_cursor.h"
#include "res/tr.h"
#include "res/strings.h"
#include "res/strings_measures.h"
#include "view/ostrana_view.h"

namespace savefiles {
namespace {

// Lower case and without the dot, as they are compared with suffixes put through toLower().
const QString kTsv = QStringLiteral("tsv");
const QString kCsv = QStringLiteral("csv");
const QString kPng = QStringLiteral("png");
const QString kTif = QStringLiteral("tif");

// The image's file name without its extension, for the name the dialog offers.
QString Stem(const COstranaApp& app)
{
    const QString name = QString::fromStdString(app.m_fileName);
    // Cuts at the last dot: "cells.ome.tif" gives "cells.ome". An empty name, or one like ".tif"
    // with nothing before the dot, falls back to "image".
    const QString stem = QFileInfo(name).completeBaseName();
    return stem.isEmpty() ? QStringLiteral("image") : stem;
}

// Writes all of `bytes` or nothing: an earlier file stays whole when the write fails.
bool WriteWhole(const QString& path, const std::string& bytes, QString& error)
{
    // The data goes to a temporary file that replaces the target on commit. Returning before that
    // lets the destructor discard it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // A short write is a failure too, so commit is not reached with part of the data.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

void ShowFailure(QWidget* owner, const QString& reason)
{
    platform::MessageBox(owner, res::Tr(res::kMsgSaveFailed), QString(), reason);
}

void ShowSaved(const QStringList& paths)
{
    QStringList names;
    for (const QString& p : paths)
        names << QFileInfo(p).fileName();
    // The joined names are an argument of the translated format, so a percent sign in a file name
    // does no harm.
    ReportStatus(QString::asprintf(res::Tr(res::kStatusSaved).toUtf8().constData(), names.join(QStringLiteral(", ")).toUtf8().constData())
                     .toStdString());
}

} // namespace

// Empty without an image path; Offered then gives a bare name without a folder.
QString ImageFolder(const COstranaApp& app)
{
    return app.ImagePath().isEmpty() ? QString() : QFileInfo(app.ImagePath()).absolutePath();
}

bool IsOpenImage(const COstranaApp& app, const QString& path)
{
    if (app.ImagePath().isEmpty() || path.isEmpty())
        return false;
    std::error_code error;
    // Compares the files themselves, not the spelling of the paths, so a link to the image or a
    // relative path to it is recognised. A target that does not exist yet yields false, and the
    // error code overload reports problems without throwing.
    return std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(app.ImagePath()).toStdString()),
                                       std::filesystem::path(QFile::encodeName(path).toStdString()), error) &&
           !error;
}

// For "cells.tif" in /data, the ending "_labels" and the suffix "tif" give
// "/data/cells_labels.tif".
QString Offered(const COstranaApp& app, const char* ending, const QString& suffix)
{
    const QString name = Stem(app) + QString::fromUtf8(ending) + QLatin1Char('.') + suffix;
    const QString folder = ImageFolder(app);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// Call it with the final paths and before writing. The message names the first path that is the
// open image, and true means the caller must stop.
bool RefusedAsTheImage(const COstranaApp& app, QWidget* owner, const QStringList& paths)
{
    for (const QString& path : paths) {
        if (!IsOpenImage(app, path))
            continue;
        platform::MessageBox(owner, res::Tr(res::kMsgSaveOverImage), QString(), path);
        return true;
    }
    return false;
}

// A suffix already there is kept, whatever the filter: "run1" with "tsv" becomes "run1.tsv", but
// "run1.csv" stays. What follows the last dot counts as a suffix, so "run.1" also stays as it is.
QString WithSuffix(const QString& path, const QString& suffix)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

// The suffix decides before the filter: "a.csv" is CSV even under the TSV filter. With another
// suffix, such as "a.txt", filter 1 gives CSV and any other gives TSV.
records::TableFormat ResultsFormat(const QString& path, int filter)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == kCsv)
        return records::TableFormat::Csv;
    if (suffix == kTsv)
        return records::TableFormat::Tsv;
    return filter == 1 ? records::TableFormat::Csv : records::TableFormat::Tsv;
}

namespace {
// Puts the tail before the last suffix and stays in the table's folder: "run.1.csv" with the tail
// "_x" gives "run.1_x.csv", and "run" gives "run_x". The suffix is carried over, so the companion
// files match the table's format.
QString BesidePath(const QString& tablePath, const char* tail)
{
    const QFileInfo info(tablePath);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    QString name = base + QString::fromUtf8(tail);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}
} // namespace

QString SummaryPath(const QString& tablePath)
{
    return BesidePath(tablePath, res::kSummarySuffix);
}

QString MeasuresPath(const QString& tablePath)
{
    return BesidePath(tablePath, res::kMeasuresSuffix);
}

// Results belong to the mode that made them; after a switch to the other mode they cannot be saved
// until their own is shown again.
bool CanSaveResults(const COstranaApp& app)
{
    return CanSaveImage(app) && app.m_resultMode == app.m_mode;
}

// The run is asked about because an automatic run pumps messages, so a command can arrive in the
// middle of one.
bool CanSaveImage(const COstranaApp& app)
{
    return app.m_imageLoaded && app.m_width > 0 && app.m_height > 0 && !app.IsRunActive() &&
           app.FindImageView() != nullptr;
}

// True once all three files are written. Cancelling, a refusal or a failure gives false and does
// not mark the results as saved.
bool SaveResultsCommand(COstranaApp& app, QWidget* owner)
{
    if (!CanSaveResults(app))
        return false;
    platform::SaveFileRequest request;
    request.caption = res::Tr(res::kSaveResultsCaption);
    request.filters = {{res::Tr(res::kSaveFilterTsv), kTsv}, {res::Tr(res::kSaveFilterCsv), kCsv}};
    request.initialName = Offered(app, res::kResultsNameEnding, kTsv);
    const std::optional<platform::SaveFileResult> chosen = platform::GetSaveFileName(owner, request);
    if (!chosen || chosen->path.isEmpty())
        return false;
    const int filter = chosen->filter == 1 ? 1 : 0;
    const QString tablePath = WithSuffix(chosen->path, filter == 1 ? kCsv : kTsv);
    const records::TableFormat format = ResultsFormat(tablePath, filter);
    const QString summaryPath = SummaryPath(tablePath);
    const QString measuresPath = MeasuresPath(tablePath);
    // The two derived names are tested along with the chosen one, as they too could be the open
    // image.
    if (RefusedAsTheImage(app, owner, {tablePath, summaryPath, measuresPath}))
        return false;
    const platform::WaitCursor busy;

    // The file column holds the image's name as the window shows it: ostrana-cli run on that
    // name in the image's folder writes the same lines.
    const std::string& file = app.m_fileName;
    // All three texts are built before the first file is opened, so running out of memory here
    // leaves the disk untouched.
    std::string table;
    std::string summary;
    std::string measured;
    try {
        table = records::RegionHeader(format) + records::RegionLines(file, records::RegionsOf(app), format);
        summary = records::SummaryHeader(format) + records::SummaryLine(file, records::SummaryOf(app), format);
        // An area of 0 is passed when no pixel size is known.
        const measures::PixelScale scale = measures::PixelScaleOf(app);
        measured = records::MeasuresHeader(format) +
                   records::MeasureLines(file, records::MeasuresOf(app), scale.Known() ? scale.Area() : 0, format);
    } catch (const std::bad_alloc&) {
        ShowFailure(owner, res::Tr(res::kMsgMemoryAllocFailed));
        return false;
    }
    QString error;
    // Stops at the first file that fails, so `error` holds the reason for that one.
    if (!WriteWhole(tablePath, table, error) || !WriteWhole(summaryPath, summary, error) ||
        !WriteWhole(measuresPath, measured, error)) {
        ShowFailure(owner, error);
        return false;
    }
    ShowSaved({tablePath, summaryPath, measuresPath});
    // Comes after the last write: it records the current results version as saved.
    app.ResultsSaved();
    return true;
}

bool SaveImageCommand(COstranaApp& app, QWidget* owner)
{
    COstranaView* view = app.FindImageView();
    // The view is tested here as well because it is dereferenced below.
    if (!CanSaveImage(app) || !view)
        return false;
    platform::SaveFileRequest request;
    request.caption = res::Tr(res::kSaveImageCaption);
    request.filters = {{res::Tr(res::kSaveFilterPng), kPng}, {res::Tr(res::kSaveFilterTiff), kTif}};
    request.initialName = Offered(app, res::kOverlayNameEnding, kPng);
    const std::optional<platform::SaveFileResult> chosen = platform::GetSaveFileName(owner, request);
    if (!chosen || chosen->path.isEmpty())
        return false;
    const int filter = chosen->filter == 1 ? 1 : 0;
    const QString path = WithSuffix(chosen->path, filter == 1 ? kTif : kPng);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // As with the tables, a known suffix wins: "a.tif" under the PNG filter is a TIFF and "a.png"
    // under the TIFF filter a PNG. Any other suffix keeps its name and takes the filter's format.
    const bool tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff") ||
                      (suffix != kPng && filter == 1);
    if (RefusedAsTheImage(app, owner, {path}))
        return false;

    const platform::WaitCursor busy;
    // What the window shows, over the whole image even where the window does not reach.
    const QImage& frame = view->PresentedFrame();
    // The surface below claims the image's full size, so a smaller frame would have the writer
    // read beyond its pixels.
    if (frame.width() < app.m_width || frame.height() < app.m_height) {
        ShowFailure(owner, res::Tr(res::kMsgMemoryAllocFailed));
        return false;
    }
    PixelSurface shown;
    // The surface borrows the frame's pixels, so the frame must stay unchanged until the file is
    // written. constBits() avoids the deep copy that bits() can cause; the cast is there because
    // the surface's pointer is not const.
    shown.bits = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(frame.constBits()));
    shown.width = app.m_width;
    shown.height = app.m_height;
    // Counted in 32-bit pixels, not bytes: 4096 bytes per line give 1024. It comes from the frame,
    // which may be wider than the image, so it can exceed the width.
    shown.stride = frame.bytesPerLine() / 4;
    // The name as the file system spells it, whatever its encoding.
    const std::string target = QFile::encodeName(path).toStdString();
    std::string error;
    const bool written = tiff ? image::WriteTiffFile(target, shown, error) : image::WritePngFile(target, shown, error);
    if (!written) {
        ShowFailure(owner, QString::fromStdString(error));
        return false;
    }
    ShowSaved({path});
    return true;
}

// Writes the regions' label map with the region count and pixel scale. Unlike the tables, this
// does not mark the results as saved.
bool SaveLabelsCommand(COstranaApp& app, QWidget* owner)
{
    if (!CanSaveResults(app))
        return false;
    platform::SaveFileRequest request;
    request.caption = res::Tr(res::kSaveLabelsCaption);
    request.filters = {{res::Tr(res::kSaveFilterLabels), kTif}};
    request.initialName = Offered(app, "_labels", kTif);
    const std::optional<platform::SaveFileResult> chosen = platform::GetSaveFileName(owner, request);
    if (!chosen || chosen->path.isEmpty())
        return false;
    const QString path = WithSuffix(chosen->path, kTif);
    if (RefusedAsTheImage(app, owner, {path}))
        return false;
    const platform::WaitCursor busy;
    const RegionSet& set = app.ActiveSet();
    // Declared outside the block that fills it, because `labels` points into it until the file is
    // written.
    std::vector<int> none;
    const int* labels = set.labelMap.get();
    // Results can be present without a label map. The file is then still written, with -1 for
    // every pixel.
    if (!labels) {
        try {
            none.assign(app.PixelCount(), -1);
        } catch (const std::bad_alloc&) {
            ShowFailure(owner, res::Tr(res::kMsgMemoryAllocFailed));
            return false;
        }
        labels = none.data();
    }
    const measures::PixelScale scale = measures::PixelScaleOf(app);
    std::string error;
    if (!image::WriteLabelTiffFile(QFile::encodeName(path).toStdString(), labels, app.m_width, app.m_height,
                                   set.count, scale.width, scale.height, error)) {
        ShowFailure(owner, QString::fromStdString(error));
        return false;
    }
    ShowSaved({path});
    return true;
}

} // namespace savefiles
