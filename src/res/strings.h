#pragma once
#include "res/text_marker.h"
// Every text the program shows, in UTF-8, each once. Code refers to them by these names.

namespace res {

// The language of these texts, which Qt's own dialogs and buttons are made to speak too.
inline constexpr const char kQtLanguage[] = "ja";

// Application shell
inline constexpr const char kAppTitle[] = "Ostrana";                      // string 128
inline constexpr const char kDocString[] =
    "\nOstrana\nOstrana\n\n\nOstrana.Document\nOstrana.Document";           // string 129
inline constexpr const char kAppName[] = "Ostrana";                       // string 57344
inline constexpr const char kStatusReady[] = OSTRANA_TEXT("レディ");                     // string 57345
inline constexpr const char kIndicatorCaps[] = "CAP";                     // string 59137
inline constexpr const char kIndicatorNum[] = "NUM";                      // string 59138
inline constexpr const char kIndicatorScroll[] = "SCRL";                  // string 59139
inline constexpr const char kAboutPrompt[] =
    OSTRANA_TEXT("プログラム情報、バージョン、著作権を表示します。\nバージョン情報");       // string 57664
inline constexpr const char kOleInitFailed[] = OSTRANA_TEXT("OLE の初期化に失敗しました。"); // string 100

inline constexpr const char kMenuFile[] = OSTRANA_TEXT("ファイル(&F)");
inline constexpr const char kMenuOpen[] = OSTRANA_TEXT("開く\tCtrl+O");
inline constexpr const char kMenuExit[] = OSTRANA_TEXT("アプリケーションの終了(&X)");
inline constexpr const char kMenuView[] = OSTRANA_TEXT("表示(&V)");
inline constexpr const char kMenuToolbar[] = OSTRANA_TEXT("ツール バー(&T)");
inline constexpr const char kMenuStatusBar[] = OSTRANA_TEXT("ステータス バー(&S)");
inline constexpr const char kMenuOperationPanel[] = OSTRANA_TEXT("操作パネル");
inline constexpr const char kMenuResultPanel[] = OSTRANA_TEXT("結果表示パネル");
inline constexpr const char kMenuRange16[] = OSTRANA_TEXT("16ビット画像の変換");
inline constexpr const char kMenuRange16Auto[] = OSTRANA_TEXT("自動 (最小〜最大)");
inline constexpr const char kMenuRange16Full[] = OSTRANA_TEXT("全範囲 (0〜65535)");
inline constexpr const char kMenuRange16Fixed[] = OSTRANA_TEXT("範囲を指定...");
// The zoom items; the key after the tab shows at the item's right.
inline constexpr const char kMenuZoomIn[] = OSTRANA_TEXT("拡大\tCtrl++");
inline constexpr const char kMenuZoomOut[] = OSTRANA_TEXT("縮小\tCtrl+-");
inline constexpr const char kMenuZoomActual[] = OSTRANA_TEXT("等倍\tCtrl+0");
inline constexpr const char kMenuZoomFit[] = OSTRANA_TEXT("ウィンドウに合わせる");
inline constexpr const char kMenuHelp[] = OSTRANA_TEXT("ヘルプ(&H)");
inline constexpr const char kMenuAbout[] = OSTRANA_TEXT("バージョン情報 Ostrana(&A)...");
inline constexpr const char kMenuHelpTopics[] = "Ostrana Help";

inline constexpr const char kAboutCaption[] = OSTRANA_TEXT("バージョン情報 Ostrana");
inline constexpr const char kAboutText[] = "Ostrana Version 1.1.7";
inline constexpr const char kOk[] = "OK";
inline constexpr const char kCancel[] = OSTRANA_TEXT("キャンセル");
inline constexpr const char kVersion[] = "1.1.7.0";
inline constexpr const char kInternalName[] = "Ostrana.exe";

inline constexpr const char kOpenFilter[] =
    OSTRANA_TEXT("画像ファイル (*.bmp *.dib *.tif *.tiff *.png *.jpg *.jpeg)|*.bmp;*.dib;*.tif;*.tiff;*.png;*.jpg;*.jpeg|"
    "すべてのファイル (*.*)|*.*||");
inline constexpr const char kOpenDefaultExt[] = "bmp";
inline constexpr const char kOpenInitialName[] = "*.bmp";
inline constexpr const char kHelpFile[] = "Ostrana.html";

// Messages
inline constexpr const char kMsgMemoryAllocFailed[] = OSTRANA_TEXT("メモリ確保に失敗しました");
inline constexpr const char kMsgBitmapHandleFailed[] = OSTRANA_TEXT("bitmapハンドル取得に失敗しました");
inline constexpr const char kMsgMaskRegionZero[] = OSTRANA_TEXT("マスク領域は0でした");
inline constexpr const char kMsgRegionLimit[] = OSTRANA_TEXT("領域数が上限(1000)に達しました");
// Why "マスク領域は0でした": shown in the status bar beside the message box.
inline constexpr const char kStatusTooLarge[] = OSTRANA_TEXT("クリックした領域は %d 画素で、最大 (%d) を超えています");
inline constexpr const char kStatusTooSmall[] = OSTRANA_TEXT("クリックした領域は %d 画素で、最小 (%d) に足りません");
inline constexpr const char kStatusOutsideArea[] = OSTRANA_TEXT("クリックした点は探索領域の外です");
inline constexpr const char kStatusOutsideImage[] = OSTRANA_TEXT("クリックした点は画像の端か外です");
// A double click that closes no search area: fewer control points than a closed curve needs.
inline constexpr const char kStatusAreaTooFewPoints[] = OSTRANA_TEXT("探索領域を閉じるには制御点が3点以上必要です");
inline constexpr const char kMsgEnterInteger[] = OSTRANA_TEXT("整数を入力してください。");
inline constexpr const char kCaptionError[] = "ERROR";
inline constexpr const char kCaptionClipboardError[] = "CLIP_BOARD_ERROR";

// Why an image file was not read (image::ReasonText); running out of memory while decoding is
// kMsgMemoryAllocFailed.
inline constexpr const char kReasonNotFound[] = OSTRANA_TEXT("ファイルが見つかりません。");
inline constexpr const char kReasonUnreadable[] = OSTRANA_TEXT("ファイルを読み込めません。");
inline constexpr const char kReasonUnknownFormat[] = OSTRANA_TEXT("この形式の画像は読み込めません。");
inline constexpr const char kReasonUnsupported[] = OSTRANA_TEXT("この種類の画像には対応していません。");
inline constexpr const char kReasonCutShort[] = OSTRANA_TEXT("ファイルが途中で切れています。");
inline constexpr const char kReasonCorrupt[] = OSTRANA_TEXT("画像のデータが壊れています。");
inline constexpr const char kReasonBadDimensions[] = OSTRANA_TEXT("画像の大きさが不正です。");
inline constexpr const char kReasonTooLarge[] = OSTRANA_TEXT("画素数が多すぎてメモリに収まりません。");
inline constexpr const char kReasonNoPage[] = OSTRANA_TEXT("指定されたページがありません。");
inline constexpr const char kReasonBomb[] =
    OSTRANA_TEXT("ファイルの大きさに比べて画素数が多すぎます (展開爆弾)。");
// A file of more pages than are read (image::kMaxPages): the reason for such a page, and the
// note of the page list.
inline constexpr const char kReasonPagePastLimit[] = OSTRANA_TEXT("65535 ページ目より後のページは読み込みません。");

// Opening a file of several pages, and how 16-bit samples became the planes
inline constexpr const char kPageChoiceCaption[] = OSTRANA_TEXT("ページの選択");
inline constexpr const char kPageChoicePrompt[] = OSTRANA_TEXT("%s には %d ページあります。開くページを選んでください。");
// page number, width, height, kind, bits per sample
inline constexpr const char kPageChoiceItem[] = OSTRANA_TEXT("ページ %d: 高さ %d × 幅 %d, %s, %d ビット");
inline constexpr const char kRange16Caption[] = OSTRANA_TEXT("16ビット画像の変換範囲");
inline constexpr const char kRange16Low[] = OSTRANA_TEXT("下限 (0 にする値):");
inline constexpr const char kRange16High[] = OSTRANA_TEXT("上限 (255 にする値):");
// The status bar after an open ("FILE: " and these, comma separated): the page of several,
// the rule of a 16-bit page, a library's warning.
inline constexpr const char kStatusPage[] = OSTRANA_TEXT("ページ %d / %d");
inline constexpr const char kStatusRange16Auto[] = OSTRANA_TEXT("16ビット → 8ビット: 自動 (最小〜最大)");
inline constexpr const char kStatusRange16Full[] = OSTRANA_TEXT("16ビット → 8ビット: 全範囲 (0〜65535)");
inline constexpr const char kStatusRange16Fixed[] = OSTRANA_TEXT("16ビット → 8ビット: 範囲 %d〜%d");
inline constexpr const char kStatusWarning[] = OSTRANA_TEXT("警告: %s");

// How the pages of an image file store their colours (image::PageInfo::kind)
inline constexpr const char kPageKindRgb[] = "RGB";
inline constexpr const char kPageKindRgba[] = "RGBA";
inline constexpr const char kPageKindGrey[] = OSTRANA_TEXT("グレー");
inline constexpr const char kPageKindGreyAlpha[] = OSTRANA_TEXT("グレー+アルファ");
inline constexpr const char kPageKindPalette[] = OSTRANA_TEXT("パレット");
inline constexpr const char kPageKindCmyk[] = "CMYK";

// Texts both panels show
inline constexpr const char kTemplateCaption[] = "Dialog"; // dialog templates; replaced when shown
inline constexpr const char kClear[] = OSTRANA_TEXT("クリア");
inline constexpr const char kSet[] = OSTRANA_TEXT("設定");
inline constexpr const char kMaskPixelCount[] = OSTRANA_TEXT("マスクピクセル数");

// 表示 → 言語 / Language. Each language's name is written in that language, and the submenu and
// its message speak both, so they read the same whichever language is shown (not translated).
inline constexpr const char kMenuLanguage[] = "言語 / Language";
inline constexpr const char kMenuLanguageJapanese[] = "日本語";
inline constexpr const char kMenuLanguageEnglish[] = "English";
inline constexpr const char kMsgLanguageNextStart[] =
    "表示言語は次回の起動時に切り替わります。\nThe new language is used from the next start of Ostrana.";
// The help document of the English texts, beside kHelpFile.
inline constexpr const char kHelpFileEnglish[] = "Ostrana_en.html";

// ファイル → 結果を保存 / 画像を保存
inline constexpr const char kMenuSaveResults[] = OSTRANA_TEXT("結果を保存...");
inline constexpr const char kMenuSaveImage[] = OSTRANA_TEXT("画像を保存...");
inline constexpr const char kSaveResultsCaption[] = OSTRANA_TEXT("結果を保存");
inline constexpr const char kSaveImageCaption[] = OSTRANA_TEXT("画像を保存");
inline constexpr const char kSaveFilterTsv[] = OSTRANA_TEXT("TSV (タブ区切り)");
inline constexpr const char kSaveFilterCsv[] = OSTRANA_TEXT("CSV (カンマ区切り)");
inline constexpr const char kSaveFilterPng[] = OSTRANA_TEXT("PNG 画像");
inline constexpr const char kSaveFilterTiff[] = OSTRANA_TEXT("TIFF 画像");
// The summary goes beside the region table, under the table's name with this before the suffix.
inline constexpr const char kSummarySuffix[] = "_summary";
inline constexpr const char kMsgSaveFailed[] = OSTRANA_TEXT("ファイルを保存できませんでした。");
// The status bar after a save: the files written.
inline constexpr const char kStatusSaved[] = OSTRANA_TEXT("保存しました: %s");
// What the save dialogs offer: the image's name with these before the suffix.
inline constexpr const char kResultsNameEnding[] = "_results";
inline constexpr const char kOverlayNameEnding[] = "_overlay";
inline constexpr const char kMsgSaveOverImage[] = OSTRANA_TEXT("開いている画像には上書きできません。");
// Asked when the program ends with results not saved.
inline constexpr const char kMsgQuitUnsaved[] = OSTRANA_TEXT("保存していない結果があります。終了する前に保存しますか?");
// The caption of the framework's choice of a document for 新規 (platform/handlers.cpp shows it
// through UiText); here so that the translations hold it.
inline constexpr const char kNewDocumentCaption[] = OSTRANA_TEXT("新規");

} // namespace res
