#pragma once
// Every text the program shows, in UTF-8, each once. Code refers to them by these names.

namespace res {

// The language of these texts, which Qt's own dialogs and buttons are made to speak too.
inline constexpr const char kQtLanguage[] = "ja";

// Application shell
inline constexpr const char kAppTitle[] = "Ostrana";                      // string 128
inline constexpr const char kDocString[] =
    "\nOstrana\nOstrana\n\n\nOstrana.Document\nOstrana.Document";           // string 129
inline constexpr const char kAppName[] = "Ostrana";                       // string 57344
inline constexpr const char kStatusReady[] = "レディ";                     // string 57345
inline constexpr const char kIndicatorCaps[] = "CAP";                     // string 59137
inline constexpr const char kIndicatorNum[] = "NUM";                      // string 59138
inline constexpr const char kIndicatorScroll[] = "SCRL";                  // string 59139
inline constexpr const char kAboutPrompt[] =
    "プログラム情報、バージョン、著作権を表示します。\nバージョン情報";       // string 57664
inline constexpr const char kOleInitFailed[] = "OLE の初期化に失敗しました。"; // string 100

inline constexpr const char kMenuFile[] = "ファイル(&F)";
inline constexpr const char kMenuOpen[] = "開く";
inline constexpr const char kMenuExit[] = "アプリケーションの終了(&X)";
inline constexpr const char kMenuView[] = "表示(&V)";
inline constexpr const char kMenuToolbar[] = "ツール バー(&T)";
inline constexpr const char kMenuStatusBar[] = "ステータス バー(&S)";
inline constexpr const char kMenuOperationPanel[] = "操作パネル";
inline constexpr const char kMenuResultPanel[] = "結果表示パネル";
inline constexpr const char kMenuRange16[] = "16ビット画像の変換";
inline constexpr const char kMenuRange16Auto[] = "自動 (最小〜最大)";
inline constexpr const char kMenuRange16Full[] = "全範囲 (0〜65535)";
inline constexpr const char kMenuRange16Fixed[] = "範囲を指定...";
// The zoom items; the key after the tab shows at the item's right.
inline constexpr const char kMenuZoomIn[] = "拡大\tCtrl++";
inline constexpr const char kMenuZoomOut[] = "縮小\tCtrl+-";
inline constexpr const char kMenuZoomActual[] = "等倍\tCtrl+0";
inline constexpr const char kMenuZoomFit[] = "ウィンドウに合わせる";
inline constexpr const char kMenuHelp[] = "ヘルプ(&H)";
inline constexpr const char kMenuAbout[] = "バージョン情報 Ostrana(&A)...";
inline constexpr const char kMenuHelpTopics[] = "Ostrana Help";

inline constexpr const char kAboutCaption[] = "バージョン情報 Ostrana";
inline constexpr const char kAboutText[] = "Ostrana Version 1.1.7";
inline constexpr const char kOk[] = "OK";
inline constexpr const char kCancel[] = "キャンセル";
inline constexpr const char kVersion[] = "1.1.7.0";
inline constexpr const char kInternalName[] = "Ostrana.exe";

inline constexpr const char kOpenFilter[] =
    "画像ファイル (*.bmp *.dib *.tif *.tiff *.png *.jpg *.jpeg)|*.bmp;*.dib;*.tif;*.tiff;*.png;*.jpg;*.jpeg|"
    "すべてのファイル (*.*)|*.*||";
inline constexpr const char kOpenDefaultExt[] = "bmp";
inline constexpr const char kOpenInitialName[] = "*.bmp";
inline constexpr const char kHelpFile[] = "Ostrana.html";

// Messages
inline constexpr const char kMsgMemoryAllocFailed[] = "メモリ確保に失敗しました";
inline constexpr const char kMsgBitmapHandleFailed[] = "bitmapハンドル取得に失敗しました";
inline constexpr const char kMsgMaskRegionZero[] = "マスク領域は0でした";
inline constexpr const char kMsgRegionLimit[] = "領域数が上限(1000)に達しました";
// Why "マスク領域は0でした": shown in the status bar beside the message box.
inline constexpr const char kStatusTooLarge[] = "クリックした領域は %d 画素で、最大 (%d) を超えています";
inline constexpr const char kStatusTooSmall[] = "クリックした領域は %d 画素で、最小 (%d) に足りません";
inline constexpr const char kStatusOutsideArea[] = "クリックした点は探索領域の外です";
inline constexpr const char kStatusOutsideImage[] = "クリックした点は画像の端か外です";
inline constexpr const char kMsgEnterInteger[] = "整数を入力してください。";
inline constexpr const char kCaptionError[] = "ERROR";
inline constexpr const char kCaptionClipboardError[] = "CLIP_BOARD_ERROR";

// Why an image file was not read (image::ReasonText); running out of memory while decoding is
// kMsgMemoryAllocFailed.
inline constexpr const char kReasonNotFound[] = "ファイルが見つかりません。";
inline constexpr const char kReasonUnreadable[] = "ファイルを読み込めません。";
inline constexpr const char kReasonUnknownFormat[] = "この形式の画像は読み込めません。";
inline constexpr const char kReasonUnsupported[] = "この種類の画像には対応していません。";
inline constexpr const char kReasonCutShort[] = "ファイルが途中で切れています。";
inline constexpr const char kReasonCorrupt[] = "画像のデータが壊れています。";
inline constexpr const char kReasonBadDimensions[] = "画像の大きさが不正です。";
inline constexpr const char kReasonTooLarge[] = "画素数が多すぎてメモリに収まりません。";
inline constexpr const char kReasonNoPage[] = "指定されたページがありません。";

// Opening a file of several pages, and how 16-bit samples became the planes
inline constexpr const char kPageChoiceCaption[] = "ページの選択";
inline constexpr const char kPageChoicePrompt[] = "%s には %d ページあります。開くページを選んでください。";
// page number, width, height, kind, bits per sample
inline constexpr const char kPageChoiceItem[] = "ページ %d: %d × %d, %s, %d ビット";
inline constexpr const char kRange16Caption[] = "16ビット画像の変換範囲";
inline constexpr const char kRange16Low[] = "下限 (0 にする値):";
inline constexpr const char kRange16High[] = "上限 (255 にする値):";
// The status bar after an open ("FILE: " and these, comma separated): the page of several,
// the rule of a 16-bit page, a library's warning.
inline constexpr const char kStatusPage[] = "ページ %d / %d";
inline constexpr const char kStatusRange16Auto[] = "16ビット → 8ビット: 自動 (最小〜最大)";
inline constexpr const char kStatusRange16Full[] = "16ビット → 8ビット: 全範囲 (0〜65535)";
inline constexpr const char kStatusRange16Fixed[] = "16ビット → 8ビット: 範囲 %d〜%d";
inline constexpr const char kStatusWarning[] = "警告: %s";

// How the pages of an image file store their colours (image::PageInfo::kind)
inline constexpr const char kPageKindRgb[] = "RGB";
inline constexpr const char kPageKindRgba[] = "RGBA";
inline constexpr const char kPageKindGrey[] = "グレー";
inline constexpr const char kPageKindGreyAlpha[] = "グレー+アルファ";
inline constexpr const char kPageKindPalette[] = "パレット";
inline constexpr const char kPageKindCmyk[] = "CMYK";

// Texts both panels show
inline constexpr const char kTemplateCaption[] = "Dialog"; // dialog templates; replaced when shown
inline constexpr const char kClear[] = "クリア";
inline constexpr const char kSet[] = "設定";
inline constexpr const char kMaskPixelCount[] = "マスクピクセル数";

// ファイル → 結果を保存 / 画像を保存
inline constexpr const char kMenuSaveResults[] = "結果を保存...";
inline constexpr const char kMenuSaveImage[] = "画像を保存...";
inline constexpr const char kSaveResultsCaption[] = "結果を保存";
inline constexpr const char kSaveImageCaption[] = "画像を保存";
inline constexpr const char kSaveFilterTsv[] = "TSV (タブ区切り)";
inline constexpr const char kSaveFilterCsv[] = "CSV (カンマ区切り)";
inline constexpr const char kSaveFilterPng[] = "PNG 画像";
inline constexpr const char kSaveFilterTiff[] = "TIFF 画像";
// The summary goes beside the region table, under the table's name with this before the suffix.
inline constexpr const char kSummarySuffix[] = "_summary";
inline constexpr const char kMsgSaveFailed[] = "ファイルを保存できませんでした。";
// The status bar after a save: the files written.
inline constexpr const char kStatusSaved[] = "保存しました: %s";

} // namespace res
