#pragma once
#include <QString>

class COstranaApp;
class QWidget;

// ファイル → 領域を書き出す... and 領域を読み込む...: the shown mode's regions as an ImageJ ROI
// set or GeoJSON for Fiji and QuPath, and regions of other tools (label images, ROI sets,
// GeoJSON) as Mode 2's results.
namespace regionfiles {

// An image with results of the shown mode, no run.
bool CanExportRegions(const COstranaApp& app);
// An image, no run.
bool CanImportRegions(const COstranaApp& app);

void ExportRegionsCommand(COstranaApp& app, QWidget* owner);
void ImportRegionsCommand(COstranaApp& app, QWidget* owner);
// The import of a chosen file; false with a message box when it cannot be read (the results
// held stay).
bool ImportRegions(COstranaApp& app, QWidget* owner, const QString& path);

} // namespace regionfiles
