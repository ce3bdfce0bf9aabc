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
inline constexpr const char kStatusRegionsWritten[] = OSTRANA_TEXT("%d 個の領域を書き出しました: %s");

} // namespace res
