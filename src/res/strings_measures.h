#pragma once
#include "res/text_marker.h"

// The region measures in the window program: the list page's further columns, the label
// image, the pixel size on the information page.
namespace res {

// The list page's button that offers the measures as columns.
inline constexpr const char kListColumns[] = OSTRANA_TEXT("列...");
// The titles of the further columns, in the order of the measures table (its names beside).
inline constexpr const char kColumnAreaUm2[] = OSTRANA_TEXT("面積 (µm²)");
inline constexpr const char kColumnCentroidX[] = OSTRANA_TEXT("重心 X");
inline constexpr const char kColumnCentroidY[] = OSTRANA_TEXT("重心 Y");
inline constexpr const char kColumnBboxX[] = OSTRANA_TEXT("外接矩形 X");
inline constexpr const char kColumnBboxY[] = OSTRANA_TEXT("外接矩形 Y");
inline constexpr const char kColumnBboxW[] = OSTRANA_TEXT("外接矩形 幅");
inline constexpr const char kColumnBboxH[] = OSTRANA_TEXT("外接矩形 高さ");
inline constexpr const char kColumnPerimeter[] = OSTRANA_TEXT("周囲長");
inline constexpr const char kColumnCircularity[] = OSTRANA_TEXT("円形度");
inline constexpr const char kColumnEquivalentDiameter[] = OSTRANA_TEXT("等価直径");
inline constexpr const char kColumnMajorAxis[] = OSTRANA_TEXT("長軸");
inline constexpr const char kColumnMinorAxis[] = OSTRANA_TEXT("短軸");
inline constexpr const char kColumnOrientation[] = OSTRANA_TEXT("向き (rad)");
inline constexpr const char kColumnFeretMax[] = OSTRANA_TEXT("最大フェレ径");
inline constexpr const char kColumnFeretMin[] = OSTRANA_TEXT("最小フェレ径");
inline constexpr const char kColumnSolidity[] = OSTRANA_TEXT("充実度");
inline constexpr const char kColumnMeanR[] = OSTRANA_TEXT("平均 R");
inline constexpr const char kColumnMeanG[] = OSTRANA_TEXT("平均 G");
inline constexpr const char kColumnMeanB[] = OSTRANA_TEXT("平均 B");
inline constexpr const char kColumnMinGray[] = OSTRANA_TEXT("最小グレースケール値");
inline constexpr const char kColumnMaxGray[] = OSTRANA_TEXT("最大グレースケール値");
inline constexpr const char kColumnIntegratedDensity[] = OSTRANA_TEXT("積算濃度");
inline constexpr const char kColumnTouchesEdge[] = OSTRANA_TEXT("画像端に接する");
inline constexpr const char kColumnClass[] = OSTRANA_TEXT("クラス");
// A yes of 画像端に接する; a no is empty.
inline constexpr const char kTouchesEdgeYes[] = OSTRANA_TEXT("はい");

// ファイル → ラベル画像を保存...
inline constexpr const char kMenuSaveLabels[] = OSTRANA_TEXT("ラベル画像を保存...");
inline constexpr const char kSaveLabelsCaption[] = OSTRANA_TEXT("ラベル画像を保存");
inline constexpr const char kSaveFilterLabels[] = OSTRANA_TEXT("ラベル画像 TIFF (*.tif)");
// The measures table's file beside the region table: NAME_measures.EXT.
inline constexpr const char kMeasuresSuffix[] = "_measures";

// The information page: the setting and which pixel size applies.
inline constexpr const char kInfoPixelSize[] = OSTRANA_TEXT("画素の大きさ (µm)");
inline constexpr const char kPixelSizeFromFile[] = OSTRANA_TEXT("ファイルの値: %1 × %2 µm");
inline constexpr const char kPixelSizeFromSetting[] = OSTRANA_TEXT("設定の値: %1 µm");
inline constexpr const char kPixelSizeUnknown[] = OSTRANA_TEXT("画素の大きさは不明です");

// Mode 2's options dialog: the circularity filter's row (least, greatest).
inline constexpr const char kCircularityFilter[] = OSTRANA_TEXT("円形度 (最小, 最大)");

} // namespace res
