#pragma once
#include "res/text_marker.h"

// ファイル → 領域を書き出す... / 領域を読み込む...: regions to and from other tools' files.
namespace res {

inline constexpr const char kMenuExportRegions[] = OSTRANA_TEXT("領域を書き出す...");
inline constexpr const char kMenuImportRegions[] = OSTRANA_TEXT("領域を読み込む...");
inline constexpr const char kExportRegionsCaption[] = OSTRANA_TEXT("領域を書き出す");
inline constexpr const char kExportFilterRoiSet[] = OSTRANA_TEXT("ImageJ ROI セット (RoiSet.zip)");
inline constexpr const char kExportFilterGeoJson[] = OSTRANA_TEXT("GeoJSON (QuPath)");
// The name offered: NAME_RoiSet.zip or NAME.geojson.
inline constexpr const char kRoiSetSuffix[] = "_RoiSet";
inline constexpr const char kImportRegionsFilter[] =
    OSTRANA_TEXT("領域のファイル (*.zip *.roi *.geojson *.json *.tif *.tiff *.png)|*.zip;*.roi;*.geojson;*.json;*.tif;*.tiff;*.png|すべてのファイル (*.*)|*.*||");
inline constexpr const char kMsgRegionsNotRead[] = OSTRANA_TEXT("領域を読み込めませんでした。");
// The status bar after an import: how many regions, from which file.
inline constexpr const char kStatusRegionsRead[] = OSTRANA_TEXT("%d 個の領域を読み込みました: %s");
inline constexpr const char kStatusRegionsLeftOut[] = OSTRANA_TEXT("(%s)");
// A file of one polygon ROI: its regions or the search area.
inline constexpr const char kImportRegionsCaption[] = OSTRANA_TEXT("領域を読み込む");
inline constexpr const char kImportPolygonPrompt[] = OSTRANA_TEXT("このファイルは多角形の ROI ひとつです。どのように読み込みますか。");
inline constexpr const char kImportPolygonAsRegion[] = OSTRANA_TEXT("領域として");
inline constexpr const char kImportPolygonAsArea[] = OSTRANA_TEXT("探索領域として (点を制御点に)");
inline constexpr const char kAreaPointOutside[] =
    OSTRANA_TEXT("探索領域の制御点は画像の内側 (0 < X < 幅, 0 < Y < 高さ) になければなりません。");
inline constexpr const char kAreaPointCount[] =
    OSTRANA_TEXT("探索領域の制御点は 3 個以上 499 個以下です (この ROI は %d 個%s)。");
inline constexpr const char kStatusRegionsWritten[] = OSTRANA_TEXT("%d 個の領域を書き出しました: %s");

} // namespace res
