/*
 * Moves regions between the program and files of other tools. Export traces the active set's label
 * map into outlines and writes them, with their class tags, as GeoJSON or as a ROI set. Import
 * reads a file against the image's size and colour planes, shows Mode 2, merges the file's classes
 * into the list and hands the regions to the workflow. A file holding a single polygon can instead
 * become the search area, by the user's choice. Checks and dialogs come first, and the program's
 * state changes once the file has been read and accepted.
 */
#include "app/region_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <cmath>
#include <new>

#include "app/class_commands.h"
#include "app/main_frame.h"
#include "app/ostrana_app.h"
#include "app/save_files.h"
#include "core/exchange/feature_measures.h"
#include "core/exchange/geojson.h"
#include "core/exchange/outlines.h"
#include "core/exchange/region_classes.h"
#include "core/exchange/region_import.h"
#include "core/exchange/roi_set.h"
#include "core/measures/pixel_scale.h"
#include "core/results/measure_lines.h"
#include "panels/operation/function_dlg.h"
#include "platform/handlers.h"
#include "platform/wait_cursor.h"
#include "res/strings.h"
#include "res/strings_exchange.h"
#include "res/tr.h"

namespace regionfiles {
namespace {

// Lower case and without the dot, since they are compared with QFileInfo's suffix after toLower().
const QString kZip = QStringLiteral("zip");
const QString kGeoJson = QStringLiteral("geojson");

// The text is translated first and then used as a printf format, so every translation needs the
// same placeholders. The argument goes in as UTF-8, and a percent sign in a file name stays plain
// text.
QString Formatted(const char* text, const QString& arg)
{
    return QString::asprintf(res::Tr(text).toUtf8().constData(), arg.toUtf8().constData());
}

// The number is passed before the string; a translation must keep that order.
QString Formatted(const char* text, int n, const QString& arg)
{
    return QString::asprintf(res::Tr(text).toUtf8().constData(), n, arg.toUtf8().constData());
}

} // namespace

// The label map is asked for as well as the count, because TraceOutlines works from the map.
bool CanExportRegions(const COstranaApp& app)
{
    return savefiles::CanSaveResults(app) && app.ActiveSet().count > 0 && app.ActiveSet().labelMap;
}

// No results are needed, just the image: its size and planes are what the file's regions are read
// against.
bool CanImportRegions(const COstranaApp& app)
{
    return savefiles::CanSaveImage(app);
}

void ExportRegionsCommand(COstranaApp& app, QWidget* owner)
{
    if (!CanExportRegions(app))
        return;
    platform::SaveFileRequest request;
    request.caption = res::Tr(res::kExportRegionsCaption);
    request.filters = {{res::Tr(res::kExportFilterRoiSet), kZip}, {res::Tr(res::kExportFilterGeoJson), kGeoJson}};
    request.initialName = savefiles::Offered(app, res::kRoiSetSuffix, kZip);
    const std::optional<platform::SaveFileResult> chosen = platform::GetSaveFileName(owner, request);
    if (!chosen || chosen->path.isEmpty())
        return;
    // Any answer other than 1 counts as the first filter, the ROI set.
    const int filter = chosen->filter == 1 ? 1 : 0;
    const QString path = savefiles::WithSuffix(chosen->path, filter == 1 ? kGeoJson : kZip);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A known suffix typed by the user beats the filter. With the GeoJSON filter "a" becomes
    // "a.geojson", while "a.zip" is written as a ROI set; "a.json" is GeoJSON under either filter.
    // An unknown suffix such as "a.txt" keeps its name and takes the filter's format.
    const bool geojson = suffix == kGeoJson || suffix == QLatin1String("json") || (suffix != kZip && filter == 1);
    // Tested on the path with its suffix added, since that is the file to be written.
    if (savefiles::RefusedAsTheImage(app, owner, {path}))
        return;
    const platform::WaitCursor busy;
    const RegionSet& set = app.ActiveSet();
    std::string error;
    // Stays false when an exception leaves the block below, so memory failures and write failures
    // meet at the same message box.
    bool written = false;
    try {
        const auto outlines = exchange::TraceOutlines(set.labelMap.get(), app.m_width, app.m_height, set.count);
        const exchange::RegionClassTags tags = exchange::ClassTagsOf(app, app.Flow().ActiveFillColor());
        const std::string target = QFile::encodeName(path).toStdString();
        if (geojson) {
            // QSaveFile collects the data in a temporary file and replaces the target on commit,
            // so an existing file survives a failure before that.
            QSaveFile file(path);
            const measures::PixelScale scale = measures::PixelScaleOf(app);
            const std::string text = exchange::GeoJsonOf(
                outlines, tags.names,
                exchange::MeasurementProperties(records::MeasuresOf(app), scale.Known() ? scale.Area() : 0), tags.colors);
            // The chain stops at the first failing step, and a short write counts as a failure, so
            // commit is reached with the whole text written.
            written = file.open(QIODevice::WriteOnly) &&
                      file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                      file.commit();
            if (!written)
                error = (path + QStringLiteral(": ") + file.errorString()).toStdString();
        } else {
            written = exchange::WriteRoiSet(target, outlines, error, tags.groups, tags.colors);
            if (!written)
                error = path.toStdString() + ": " + error;
        }
    } catch (const std::bad_alloc&) {
        error = res::Tr(res::kMsgMemoryAllocFailed).toStdString();
    }
    if (!written) {
        platform::MessageBox(owner, res::Tr(res::kMsgSaveFailed), QString(), QString::fromStdString(error));
        return;
    }
    app.ShowStatusText(Formatted(res::kStatusRegionsWritten, set.Held(), QFileInfo(path).fileName()));
}

void ImportRegionsCommand(COstranaApp& app, QWidget* owner)
{
    if (!CanImportRegions(app))
        return;
    platform::OpenFileRequest request;
    request.filter = res::Tr(res::kImportRegionsFilter);
    if (const std::optional<platform::OpenFileResult> chosen = platform::GetOpenFileName(owner, request))
        ImportRegions(app, owner, chosen->path);
}

namespace {

// The one polygon of a file of ImageJ ROIs that holds nothing else, as control points; empty
// for any other file.
std::vector<exchange::PointD> SinglePolygon(const std::string& path)
{
    // Asked first, so that label images and GeoJSON files are not parsed as ROIs.
    if (exchange::KindOfRegionFile(path) != exchange::RegionFileKind::Roi)
        return {};
    exchange::ShapeFile file;
    std::string error;
    // An unreadable file also gives an empty result and its error is dropped here: the ordinary
    // import then reads the file itself and reports. A file with parts left out does not count as
    // holding one polygon.
    if (!exchange::ReadRoiFile(path, file, error) || file.regions.size() != 1 || file.leftOut != 0)
        return {};
    const exchange::ShapeRegion& region = file.regions.front();
    // Exactly one ring is accepted: a region with spans or with further rings could not be entered
    // as one line of control points without losing a part of its shape.
    if (!region.spans.empty() || region.polygons.size() != 1 || region.polygons.front().size() != 1)
        return {};
    return region.polygons.front().front();
}

// The polygon's points entered as the search area's control points and the area closed, as the
// user enters them; false with a message when they cannot be.
bool EnterAsSearchArea(COstranaApp& app, QWidget* owner, const QString& path, const std::vector<exchange::PointD>& ring)
{
    // The points are gathered and tested in full before the workflow is touched, so a refused
    // polygon leaves the held search area as it was.
    std::vector<Point> points;
    for (const exchange::PointD& p : ring) {
        // lround takes the nearest pixel, halves away from zero: 10.4 gives 10 and 10.5 gives 11.
        const Point q{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
        // Tested after rounding, and 0 is refused too. In an image 640 wide x may be 1 to 639:
        // 639.4 becomes 639 and passes, 639.5 becomes 640 and is refused.
        if (q.x <= 0 || q.y <= 0 || q.x >= app.m_width || q.y >= app.m_height) {
            platform::MessageBox(owner, res::Tr(res::kMsgRegionsNotRead), QString(),
                                 path + QStringLiteral("\n") + res::Tr(res::kAreaPointOutside));
            return false;
        }
        // Neighbours that round to the same pixel are entered once: (10.2, 5.1) and (9.8, 4.9)
        // both become (10, 5). Equal points further apart in the ring are kept.
        if (points.empty() || !(points.back() == q))
            points.push_back(q);
    }
    // Counted after the merging above, so a tiny polygon can fall below 3 points. The capacity
    // itself is already too many; one less is the most that passes.
    if (points.size() < 3 || points.size() >= static_cast<std::size_t>(kAreaPointCapacity)) {
        platform::MessageBox(owner, res::Tr(res::kMsgRegionsNotRead), QString(),
                             path + QStringLiteral("\n") + Formatted(res::kAreaPointCount, static_cast<int>(points.size()), QString()));
        return false;
    }
    Workflow& flow = app.Flow();
    flow.ClearSearchArea();
    for (const Point& p : points)
        flow.AddAreaPoint(p.x, p.y);
    return flow.CloseSearchArea();
}

} // namespace

bool ImportRegions(COstranaApp& app, QWidget* owner, const QString& path)
{
    // Repeated here because a path can arrive without passing through ImportRegionsCommand.
    if (!CanImportRegions(app) || path.isEmpty())
        return false;
    // A single polygon may also be meant as the search area.
    const std::vector<exchange::PointD> polygon = SinglePolygon(QFile::encodeName(path).toStdString());
    // Answer 0 means a region, 1 the search area. Cancelling returns before anything has changed,
    // and answer 0 falls through to the ordinary import, which reads the file again.
    if (!polygon.empty()) {
        platform::ListChoiceRequest request;
        request.caption = res::Tr(res::kImportRegionsCaption);
        request.prompt = res::Tr(res::kImportPolygonPrompt);
        request.items = {res::Tr(res::kImportPolygonAsRegion), res::Tr(res::kImportPolygonAsArea)};
        const std::optional<int> choice = platform::ChooseFromList(owner, request);
        if (!choice)
            return false;
        if (*choice == 1)
            return EnterAsSearchArea(app, owner, path, polygon);
    }
    // Set after the question above, so that the dialog is not shown under the wait cursor.
    const platform::WaitCursor busy;
    // The file is read into this local object; the mode, classes and results are touched after a
    // successful read, which is why a failed one leaves them as they were.
    exchange::ImportedRegions regions;
    std::string error;
    bool read = false;
    try {
        read = exchange::ImportRegionFile(QFile::encodeName(path).toStdString(), app.m_width, app.m_height,
                                          app.m_red.get(), app.m_green.get(), app.m_blue.get(), regions, error);
    } catch (const std::bad_alloc&) {
        error = res::Tr(res::kMsgMemoryAllocFailed).toStdString();
    }
    if (!read) {
        platform::MessageBox(owner, res::Tr(res::kMsgRegionsNotRead), QString(),
                             path + QStringLiteral("\n") + QString::fromStdString(error));
        return false;
    }
    // The regions are Mode 2's: its page is shown, as a click on its tab shows it.
    FunctionDlg* panel = app.MainFrame() ? app.MainFrame()->findChild<FunctionDlg*>() : nullptr;
    // Without the panel there is no tab to select, so the mode is set directly.
    if (panel)
        panel->SelectModeTab(MODE_AUTO);
    else
        app.m_mode = MODE_AUTO;
    // The file's classes: those of the list by name, new names added to it.
    std::vector<CellClass> classes = app.m_classes;
    // Works on the copy `classes`, which may grow. The list goes to the workflow when it differs
    // from the one held, and before the regions are installed, so that their class numbers meet a
    // list that has the new names.
    const std::vector<std::uint8_t> regionClasses =
        exchange::ResolveImportedClasses(regions, classes, app.m_currentClass);
    if (classes != app.m_classes) {
        app.Flow().SetCellClasses(classes);
        classcommands::RefreshClassesDialog(app);
    }
    if (!app.Flow().InstallAutoRegions(regions.labels.data(), regions.count, regions.pixelCount.data(),
                                       regions.position.data(), regions.meanGray.data(), regionClasses.data()))
        return false;
    // Written once the workflow has accepted the regions; the note on what was left out is added
    // when there is one.
    QString status = Formatted(res::kStatusRegionsRead, regions.count, QFileInfo(path).fileName());
    if (!regions.note.empty())
        status += QLatin1Char(' ') + Formatted(res::kStatusRegionsLeftOut, QString::fromStdString(regions.note));
    app.ShowStatusText(status);
    return true;
}

} // namespace regionfiles
