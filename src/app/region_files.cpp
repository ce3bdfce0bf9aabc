#include "app/region_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <new>

#include "app/main_frame.h"
#include "app/ostrana_app.h"
#include "app/save_files.h"
#include "core/exchange/feature_measures.h"
#include "core/exchange/geojson.h"
#include "core/exchange/outlines.h"
#include "core/exchange/region_import.h"
#include "core/exchange/roi_set.h"
#include "core/measures/pixel_scale.h"
#include "core/results/measure_lines.h"
#include "panels/operation/function_dlg.h"
#include "platform/handlers.h"
#include "res/strings.h"
#include "res/strings_exchange.h"
#include "res/tr.h"

namespace regionfiles {
namespace {

const QString kZip = QStringLiteral("zip");
const QString kGeoJson = QStringLiteral("geojson");

QString Stem(const COstranaApp& app)
{
    const QString stem = QFileInfo(QString::fromStdString(app.m_fileName)).completeBaseName();
    return stem.isEmpty() ? QStringLiteral("image") : stem;
}

QString Formatted(const char* text, const QString& arg)
{
    return QString::asprintf(res::Tr(text).toUtf8().constData(), arg.toUtf8().constData());
}

QString Formatted(const char* text, int n, const QString& arg)
{
    return QString::asprintf(res::Tr(text).toUtf8().constData(), n, arg.toUtf8().constData());
}

} // namespace

bool CanExportRegions(const COstranaApp& app)
{
    return savefiles::CanSaveResults(app) && app.ActiveSet().count > 0 && app.ActiveSet().labelMap;
}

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
    request.initialName = Stem(app) + QString::fromUtf8(res::kRoiSetSuffix) + QLatin1Char('.') + kZip;
    const std::optional<platform::SaveFileResult> chosen = platform::GetSaveFileName(owner, request);
    if (!chosen || chosen->path.isEmpty())
        return;
    const int filter = chosen->filter == 1 ? 1 : 0;
    const QString path = savefiles::WithSuffix(chosen->path, filter == 1 ? kGeoJson : kZip);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool geojson = suffix == kGeoJson || suffix == QLatin1String("json") || (suffix != kZip && filter == 1);
    const RegionSet& set = app.ActiveSet();
    std::string error;
    bool written = false;
    try {
        const auto outlines = exchange::TraceOutlines(set.labelMap.get(), app.m_width, app.m_height, set.count);
        const std::string target = QFile::encodeName(path).toStdString();
        if (geojson) {
            QSaveFile file(path);
            const measures::PixelScale scale = measures::PixelScaleOf(app);
            const std::string text = exchange::GeoJsonOf(
                outlines, {}, exchange::MeasurementProperties(records::MeasuresOf(app), scale.Known() ? scale.Area() : 0));
            written = file.open(QIODevice::WriteOnly) &&
                      file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                      file.commit();
            if (!written)
                error = (path + QStringLiteral(": ") + file.errorString()).toStdString();
        } else {
            written = exchange::WriteRoiSet(target, outlines, error);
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
    app.ShowStatusText(Formatted(res::kStatusRegionsWritten, set.count, QFileInfo(path).fileName()));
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

bool ImportRegions(COstranaApp& app, QWidget* owner, const QString& path)
{
    if (!CanImportRegions(app) || path.isEmpty())
        return false;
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
    if (panel)
        panel->SelectModeTab(MODE_AUTO);
    else
        app.m_mode = MODE_AUTO;
    if (!app.Flow().InstallAutoRegions(regions.labels.data(), regions.count, regions.pixelCount.data(),
                                       regions.position.data(), regions.meanGray.data()))
        return false;
    QString status = Formatted(res::kStatusRegionsRead, regions.count, QFileInfo(path).fileName());
    if (!regions.note.empty())
        status += QLatin1Char(' ') + Formatted(res::kStatusRegionsLeftOut, QString::fromStdString(regions.note));
    app.ShowStatusText(status);
    return true;
}

} // namespace regionfiles
