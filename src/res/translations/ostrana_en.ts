<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>res</name>
    <message>
        <source>領域探索中</source>
        <translation>Searching regions</translation>
    </message>
    <message>
        <source>レディ</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>プログラム情報、バージョン、著作権を表示します。
バージョン情報</source>
        <translation>Display program information, version number and copyright
About</translation>
    </message>
    <message>
        <source>OLE の初期化に失敗しました。</source>
        <translation>OLE initialization failed.</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>開く	Ctrl+O</source>
        <translation>Open	Ctrl+O</translation>
    </message>
    <message>
        <source>アプリケーションの終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>ツール バー(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>ステータス バー(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>操作パネル</source>
        <translation>Operation Panel</translation>
    </message>
    <message>
        <source>結果表示パネル</source>
        <translation>Result Panel</translation>
    </message>
    <message>
        <source>16ビット画像の変換</source>
        <translation>16-bit Image Conversion</translation>
    </message>
    <message>
        <source>自動 (最小〜最大)</source>
        <translation>Automatic (Minimum to Maximum)</translation>
    </message>
    <message>
        <source>全範囲 (0〜65535)</source>
        <translation>Full Range (0 to 65535)</translation>
    </message>
    <message>
        <source>範囲を指定...</source>
        <translation>Custom Range...</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>バージョン情報 Ostrana(&amp;A)...</source>
        <translation>&amp;About Ostrana...</translation>
    </message>
    <message>
        <source>バージョン情報 Ostrana</source>
        <translation>About Ostrana</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>画像ファイル (*.bmp *.dib *.tif *.tiff *.png *.jpg *.jpeg)|*.bmp;*.dib;*.tif;*.tiff;*.png;*.jpg;*.jpeg|すべてのファイル (*.*)|*.*||</source>
        <translation>Image files (*.bmp *.dib *.tif *.tiff *.png *.jpg *.jpeg)|*.bmp;*.dib;*.tif;*.tiff;*.png;*.jpg;*.jpeg|All files (*.*)|*.*||</translation>
    </message>
    <message>
        <source>メモリ確保に失敗しました</source>
        <translation>Failed to allocate memory</translation>
    </message>
    <message>
        <source>bitmapハンドル取得に失敗しました</source>
        <translation>Failed to get the bitmap handle</translation>
    </message>
    <message>
        <source>マスク領域は0でした</source>
        <translation>The mask region was 0</translation>
    </message>
    <message>
        <source>領域数が上限(1000)に達しました</source>
        <translation>The number of regions reached the limit (1000)</translation>
    </message>
    <message>
        <source>クリックした領域は %d 画素で、最大 (%d) を超えています</source>
        <translation>The clicked region has %d pixels, more than the maximum (%d)</translation>
    </message>
    <message>
        <source>クリックした領域は %d 画素で、最小 (%d) に足りません</source>
        <translation>The clicked region has %d pixels, fewer than the minimum (%d)</translation>
    </message>
    <message>
        <source>クリックした点は探索領域の外です</source>
        <translation>The clicked point is outside the search area</translation>
    </message>
    <message>
        <source>クリックした点は画像の端か外です</source>
        <translation>The clicked point is on the edge of the image or outside it</translation>
    </message>
    <message>
        <source>探索領域を閉じるには制御点が3点以上必要です</source>
        <translation>A search area closes only through three control points or more</translation>
    </message>
    <message>
        <source>整数を入力してください。</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>ファイルが見つかりません。</source>
        <translation>The file was not found.</translation>
    </message>
    <message>
        <source>ファイルを読み込めません。</source>
        <translation>The file cannot be read.</translation>
    </message>
    <message>
        <source>この形式の画像は読み込めません。</source>
        <translation>Images of this format cannot be read.</translation>
    </message>
    <message>
        <source>この種類の画像には対応していません。</source>
        <translation>This kind of image is not supported.</translation>
    </message>
    <message>
        <source>ファイルが途中で切れています。</source>
        <translation>The file is cut short.</translation>
    </message>
    <message>
        <source>画像のデータが壊れています。</source>
        <translation>The image data is corrupt.</translation>
    </message>
    <message>
        <source>画像の大きさが不正です。</source>
        <translation>The image size is invalid.</translation>
    </message>
    <message>
        <source>画素数が多すぎてメモリに収まりません。</source>
        <translation>The image has too many pixels to fit in memory.</translation>
    </message>
    <message>
        <source>指定されたページがありません。</source>
        <translation>The requested page does not exist.</translation>
    </message>
    <message>
        <source>ファイルの大きさに比べて画素数が多すぎます (展開爆弾)。</source>
        <translation>The file claims far more pixels than its size can hold (a decompression bomb).</translation>
    </message>
    <message>
        <source>65535 ページ目より後のページは読み込みません。</source>
        <translation>Pages after page 65535 are not read.</translation>
    </message>
    <message>
        <source>ページの選択</source>
        <translation>Choose a Page</translation>
    </message>
    <message>
        <source>%s には %d ページあります。開くページを選んでください。</source>
        <translation>%s has %d pages. Choose the page to open.</translation>
    </message>
    <message>
        <source>ページ %d: 高さ %d × 幅 %d, %s, %d ビット</source>
        <translation>Page %d: height %d × width %d, %s, %d bits</translation>
    </message>
    <message>
        <source>16ビット画像の変換範囲</source>
        <translation>16-bit Conversion Range</translation>
    </message>
    <message>
        <source>下限 (0 にする値):</source>
        <translation>Low (becomes 0):</translation>
    </message>
    <message>
        <source>上限 (255 にする値):</source>
        <translation>High (becomes 255):</translation>
    </message>
    <message>
        <source>ページ %d / %d</source>
        <translation>Page %d / %d</translation>
    </message>
    <message>
        <source>16ビット → 8ビット: 自動 (最小〜最大)</source>
        <translation>16-bit → 8-bit: automatic (minimum to maximum)</translation>
    </message>
    <message>
        <source>16ビット → 8ビット: 全範囲 (0〜65535)</source>
        <translation>16-bit → 8-bit: full range (0 to 65535)</translation>
    </message>
    <message>
        <source>16ビット → 8ビット: 範囲 %d〜%d</source>
        <translation>16-bit → 8-bit: range %d to %d</translation>
    </message>
    <message>
        <source>警告: %s</source>
        <translation>Warning: %s</translation>
    </message>
    <message>
        <source>グレー</source>
        <translation>Gray</translation>
    </message>
    <message>
        <source>グレー+アルファ</source>
        <translation>Gray+Alpha</translation>
    </message>
    <message>
        <source>パレット</source>
        <translation>Palette</translation>
    </message>
    <message>
        <source>クリア</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>マスクピクセル数</source>
        <translation>Mask pixels</translation>
    </message>
    <message>
        <source>モード1</source>
        <translation>Mode 1</translation>
    </message>
    <message>
        <source>モード2</source>
        <translation>Mode 2</translation>
    </message>
    <message>
        <source>探索領域</source>
        <translation>Search area</translation>
    </message>
    <message>
        <source>閾値</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>-100～100</source>
        <translation>-100 to 100</translation>
    </message>
    <message>
        <source>%d ～ %d</source>
        <translation>%d to %d</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>塗りつぶし色設定</source>
        <translation>Set Fill Color</translation>
    </message>
    <message>
        <source>オールクリア</source>
        <translation>Clear All</translation>
    </message>
    <message>
        <source>塗りつぶし色</source>
        <translation>Fill color</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>ターゲット色設定</source>
        <translation>Set Target Color</translation>
    </message>
    <message>
        <source>ターゲット色</source>
        <translation>Target color</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>リスト</source>
        <translation>List</translation>
    </message>
    <message>
        <source>グラフ</source>
        <translation>Graph</translation>
    </message>
    <message>
        <source>高さ %d × 幅 %d</source>
        <translation>height %d × width %d</translation>
    </message>
    <message>
        <source>画像情報</source>
        <translation>Image Info</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>画像サイズ(縦×横)</source>
        <translation>Size (H × W)</translation>
    </message>
    <message>
        <source>マウスカーソル</source>
        <translation>Mouse cursor</translation>
    </message>
    <message>
        <source>位置(X,Y)</source>
        <translation>Position (X,Y)</translation>
    </message>
    <message>
        <source>RGB値(R,G,B)</source>
        <translation>RGB (R,G,B)</translation>
    </message>
    <message>
        <source>グレースケール値</source>
        <translation>Gray value</translation>
    </message>
    <message>
        <source>探索ピクセル数</source>
        <translation>Search pixels</translation>
    </message>
    <message>
        <source>マスク割合(%)</source>
        <translation>Mask ratio (%)</translation>
    </message>
    <message>
        <source>陽性割合</source>
        <translation>Positive ratio</translation>
    </message>
    <message>
        <source>クリップボード</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>コピー</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>ラベル</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>選択時の塗りつぶし色</source>
        <translation>Fill color when selected</translation>
    </message>
    <message>
        <source>クリップボードに追加</source>
        <translation>Add to Clipboard</translation>
    </message>
    <message>
        <source>平均グレースケール値</source>
        <translation>Mean gray value</translation>
    </message>
    <message>
        <source>縦軸；度数</source>
        <translation>Vertical axis: frequency</translation>
    </message>
    <message>
        <source>横軸；マスクピクセル数 [ 0～%d ]</source>
        <translation>Horizontal axis: mask pixels [ 0 to %d ]</translation>
    </message>
    <message>
        <source>マスク領域数:%d</source>
        <translation>Mask regions: %d</translation>
    </message>
    <message>
        <source>結果を保存...</source>
        <translation>Save Results...</translation>
    </message>
    <message>
        <source>画像を保存...</source>
        <translation>Save Image...</translation>
    </message>
    <message>
        <source>結果を保存</source>
        <translation>Save Results</translation>
    </message>
    <message>
        <source>画像を保存</source>
        <translation>Save Image</translation>
    </message>
    <message>
        <source>TSV (タブ区切り)</source>
        <translation>TSV (tab-separated)</translation>
    </message>
    <message>
        <source>CSV (カンマ区切り)</source>
        <translation>CSV (comma-separated)</translation>
    </message>
    <message>
        <source>PNG 画像</source>
        <translation>PNG image</translation>
    </message>
    <message>
        <source>TIFF 画像</source>
        <translation>TIFF image</translation>
    </message>
    <message>
        <source>ファイルを保存できませんでした。</source>
        <translation>The file could not be saved.</translation>
    </message>
    <message>
        <source>保存しました: %s</source>
        <translation>Saved: %s</translation>
    </message>
    <message>
        <source>開いている画像には上書きできません。</source>
        <translation>The open image cannot be written over.</translation>
    </message>
    <message>
        <source>保存していない結果があります。終了する前に保存しますか?</source>
        <translation>Some results have not been saved. Save them before quitting?</translation>
    </message>
    <message>
        <source>新規</source>
        <translation>New</translation>
    </message>
    <message>
        <source>設定を書き出す...</source>
        <translation>Export Settings...</translation>
    </message>
    <message>
        <source>設定を読み込む...</source>
        <translation>Import Settings...</translation>
    </message>
    <message>
        <source>設定ファイル (*.ini)|*.ini|すべてのファイル (*.*)|*.*||</source>
        <translation>Settings files (*.ini)|*.ini|All files (*.*)|*.*||</translation>
    </message>
    <message>
        <source>設定ファイル</source>
        <translation>Settings file</translation>
    </message>
    <message>
        <source>設定ファイルを読み込めませんでした。</source>
        <translation>The settings file could not be read.</translation>
    </message>
    <message>
        <source>設定ファイルを書き出せませんでした。</source>
        <translation>The settings file could not be written.</translation>
    </message>
    <message>
        <source>%d 行目: </source>
        <translation>Line %d: </translation>
    </message>
    <message>
        <source>ファイルを開けないか、読み込めません。</source>
        <translation>The file cannot be opened or read.</translation>
    </message>
    <message>
        <source>ファイルに書き込めません。</source>
        <translation>The file cannot be written.</translation>
    </message>
    <message>
        <source>UTF-8 のテキストではありません。</source>
        <translation>The file is not UTF-8 text.</translation>
    </message>
    <message>
        <source>[セクション]、キー = 値、コメントのどれでもありません: %s</source>
        <translation>Neither a [section], a key = value nor a comment: %s</translation>
    </message>
    <message>
        <source>不明なセクションです: [%s]</source>
        <translation>Unknown section: [%s]</translation>
    </message>
    <message>
        <source>セクションの前にキーがあります: %s</source>
        <translation>A key before any [section]: %s</translation>
    </message>
    <message>
        <source>[%s] に %s というキーはありません。</source>
        <translation>[%s] has no key %s.</translation>
    </message>
    <message>
        <source>[%s] %s が2回あります。</source>
        <translation>[%s] %s is given twice.</translation>
    </message>
    <message>
        <source>1 MiB を超えるファイルは設定ファイルではありません。</source>
        <translation>A file larger than 1 MiB is not a settings file.</translation>
    </message>
    <message>
        <source>[%s] %s の値が正しくありません (%s): "%s"</source>
        <translation>[%s] %s has a wrong value (%s): "%s"</translation>
    </message>
    <message>
        <source>R,G,B、各 -200〜0</source>
        <translation>R,G,B, each -200 to 0</translation>
    </message>
    <message>
        <source>R,G,B、各 0〜200</source>
        <translation>R,G,B, each 0 to 200</translation>
    </message>
    <message>
        <source>0 以上の整数</source>
        <translation>a whole number 0 or more</translation>
    </message>
    <message>
        <source>R,G,B、各 0〜255</source>
        <translation>R,G,B, each 0 to 255</translation>
    </message>
    <message>
        <source>0 または 1</source>
        <translation>0 or 1</translation>
    </message>
    <message>
        <source>X,Y X,Y ...、X と Y は 1 以上、3〜499 点</source>
        <translation>X,Y X,Y ..., X and Y 1 or more, 3 to 499 points</translation>
    </message>
    <message>
        <source>auto、full、または 下限,上限 (0 ≦ 下限 &lt; 上限 ≦ 65535)</source>
        <translation>auto, full or LOW,HIGH (0 ≤ LOW &lt; HIGH ≤ 65535)</translation>
    </message>
    <message>
        <source>1 画素の大きさ (µm)、0.000001 から 1000000 までの数 (空: 画像ファイルの値)</source>
        <translation>the size of a pixel (µm), a number from 0.000001 to 1000000 (empty: the image file's value)</translation>
    </message>
    <message>
        <source>window または threshold</source>
        <translation>window or threshold</translation>
    </message>
    <message>
        <source>grey、red、green、blue、hematoxylin、dab、eosin のいずれか</source>
        <translation>one of grey, red, green, blue, hematoxylin, dab, eosin</translation>
    </message>
    <message>
        <source>otsu、triangle、li、isodata、yen、mean、minimum のいずれか、または 0〜255 の整数</source>
        <translation>one of otsu, triangle, li, isodata, yen, mean, minimum, or a whole number 0 to 255</translation>
    </message>
    <message>
        <source>dark または bright</source>
        <translation>dark or bright</translation>
    </message>
    <message>
        <source>none、shape、intensity のいずれか</source>
        <translation>one of none, shape, intensity</translation>
    </message>
    <message>
        <source>0〜10000 の整数 (0: 画像から推定)</source>
        <translation>a whole number 0 to 10000 (0: estimated from the image)</translation>
    </message>
    <message>
        <source>最小,最大 (0 ≦ 最小 ≦ 最大 ≦ 1、空: 円形度で選ばない)</source>
        <translation>MIN,MAX (0 ≤ MIN ≤ MAX ≤ 1, empty: no choice by circularity)</translation>
    </message>
    <message>
        <source>名前:fill または 名前:R,G,B を ';' で区切って 1〜9 個、名前は重複せず ':' と ';' を含まない</source>
        <translation>1 to 9 of NAME:fill or NAME:R,G,B separated by ';', the names distinct and without ':' or ';'</translation>
    </message>
    <message>
        <source>1〜クラスの数 の整数</source>
        <translation>a whole number 1 to the number of classes</translation>
    </message>
    <message>
        <source>探索領域の点 %d (%d,%d) が画像の外にあるため、探索領域は設定されませんでした</source>
        <translation>The search area was not set: its point %d (%d,%d) lies outside the image</translation>
    </message>
    <message>
        <source>最近使ったファイル</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>(なし)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>ファイルが見つかりません。最近使ったファイルの一覧から外しました。</source>
        <translation>The file was not found; it has been taken off the recent files.</translation>
    </message>
    <message>
        <source>探索領域は画像を開いてから設定を読み込むと設定されます</source>
        <translation>The search area is set when the settings are read with an image open</translation>
    </message>
    <message>
        <source>拡大	Ctrl++</source>
        <translation>Zoom In	Ctrl++</translation>
    </message>
    <message>
        <source>縮小	Ctrl+-</source>
        <translation>Zoom Out	Ctrl+-</translation>
    </message>
    <message>
        <source>等倍	Ctrl+0</source>
        <translation>Actual Size	Ctrl+0</translation>
    </message>
    <message>
        <source>ウィンドウに合わせる</source>
        <translation>Fit to Window</translation>
    </message>
    <message>
        <source>領域を書き出す...</source>
        <translation>Export Regions...</translation>
    </message>
    <message>
        <source>領域を読み込む...</source>
        <translation>Import Regions...</translation>
    </message>
    <message>
        <source>領域を書き出す</source>
        <translation>Export Regions</translation>
    </message>
    <message>
        <source>ImageJ ROI セット (RoiSet.zip)</source>
        <translation>ImageJ ROI set (RoiSet.zip)</translation>
    </message>
    <message>
        <source>GeoJSON (QuPath)</source>
        <translation>GeoJSON (QuPath)</translation>
    </message>
    <message>
        <source>領域のファイル (*.zip *.roi *.geojson *.json *.tif *.tiff *.png)|*.zip;*.roi;*.geojson;*.json;*.tif;*.tiff;*.png|すべてのファイル (*.*)|*.*||</source>
        <translation>Region files (*.zip *.roi *.geojson *.json *.tif *.tiff *.png)|*.zip;*.roi;*.geojson;*.json;*.tif;*.tiff;*.png|All files (*.*)|*.*||</translation>
    </message>
    <message>
        <source>領域を読み込めませんでした。</source>
        <translation>The regions could not be read.</translation>
    </message>
    <message>
        <source>%d 個の領域を読み込みました: %s</source>
        <translation>Read %d regions: %s</translation>
    </message>
    <message>
        <source>(%s)</source>
        <translation>(%s)</translation>
    </message>
    <message>
        <source>%d 個の領域を書き出しました: %s</source>
        <translation>Wrote %d regions: %s</translation>
    </message>
    <message>
        <source>しきい値を求める画素がありません</source>
        <translation>There are no pixels to take the threshold from</translation>
    </message>
    <message>
        <source>この方法ではしきい値が求まりませんでした</source>
        <translation>This method found no threshold</translation>
    </message>
    <message>
        <source>端の領域を %d 個除きました</source>
        <translation>Left out %d regions at the edge</translation>
    </message>
    <message>
        <source>分離</source>
        <translation>Split</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>形状</source>
        <translation>Shape</translation>
    </message>
    <message>
        <source>輝度</source>
        <translation>Intensity</translation>
    </message>
    <message>
        <source>中心間の最小距離 (0: 自動)</source>
        <translation>Least center distance (0: auto)</translation>
    </message>
    <message>
        <source>穴を埋める</source>
        <translation>Fill holes</translation>
    </message>
    <message>
        <source>端の領域を除く</source>
        <translation>Exclude regions at the edge</translation>
    </message>
    <message>
        <source>列...</source>
        <translation>Columns...</translation>
    </message>
    <message>
        <source>面積 (µm²)</source>
        <translation>Area (µm²)</translation>
    </message>
    <message>
        <source>重心 X</source>
        <translation>Centroid X</translation>
    </message>
    <message>
        <source>重心 Y</source>
        <translation>Centroid Y</translation>
    </message>
    <message>
        <source>外接矩形 X</source>
        <translation>Box X</translation>
    </message>
    <message>
        <source>外接矩形 Y</source>
        <translation>Box Y</translation>
    </message>
    <message>
        <source>外接矩形 幅</source>
        <translation>Box width</translation>
    </message>
    <message>
        <source>外接矩形 高さ</source>
        <translation>Box height</translation>
    </message>
    <message>
        <source>周囲長</source>
        <translation>Perimeter</translation>
    </message>
    <message>
        <source>円形度</source>
        <translation>Circularity</translation>
    </message>
    <message>
        <source>等価直径</source>
        <translation>Equivalent diameter</translation>
    </message>
    <message>
        <source>長軸</source>
        <translation>Major axis</translation>
    </message>
    <message>
        <source>短軸</source>
        <translation>Minor axis</translation>
    </message>
    <message>
        <source>向き (rad)</source>
        <translation>Orientation (rad)</translation>
    </message>
    <message>
        <source>最大フェレ径</source>
        <translation>Max Feret</translation>
    </message>
    <message>
        <source>最小フェレ径</source>
        <translation>Min Feret</translation>
    </message>
    <message>
        <source>充実度</source>
        <translation>Solidity</translation>
    </message>
    <message>
        <source>平均 R</source>
        <translation>Mean R</translation>
    </message>
    <message>
        <source>平均 G</source>
        <translation>Mean G</translation>
    </message>
    <message>
        <source>平均 B</source>
        <translation>Mean B</translation>
    </message>
    <message>
        <source>最小グレースケール値</source>
        <translation>Min gray value</translation>
    </message>
    <message>
        <source>最大グレースケール値</source>
        <translation>Max gray value</translation>
    </message>
    <message>
        <source>積算濃度</source>
        <translation>Integrated density</translation>
    </message>
    <message>
        <source>画像端に接する</source>
        <translation>Touches edge</translation>
    </message>
    <message>
        <source>はい</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>ラベル画像を保存...</source>
        <translation>Save Label Image...</translation>
    </message>
    <message>
        <source>ラベル画像を保存</source>
        <translation>Save Label Image</translation>
    </message>
    <message>
        <source>ラベル画像 TIFF (*.tif)</source>
        <translation>Label image TIFF (*.tif)</translation>
    </message>
    <message>
        <source>画素の大きさ (µm)</source>
        <translation>Pixel size (µm)</translation>
    </message>
    <message>
        <source>ファイルの値: %1 × %2 µm</source>
        <translation>From the file: %1 × %2 µm</translation>
    </message>
    <message>
        <source>設定の値: %1 µm</source>
        <translation>From the setting: %1 µm</translation>
    </message>
    <message>
        <source>画素の大きさは不明です</source>
        <translation>The pixel size is unknown</translation>
    </message>
    <message>
        <source>領域を読み込む</source>
        <translation>Import Regions</translation>
    </message>
    <message>
        <source>このファイルは多角形の ROI ひとつです。どのように読み込みますか。</source>
        <translation>This file holds one polygon ROI. How should it be read?</translation>
    </message>
    <message>
        <source>領域として</source>
        <translation>As a region</translation>
    </message>
    <message>
        <source>探索領域として (点を制御点に)</source>
        <translation>As the search area (its points as control points)</translation>
    </message>
    <message>
        <source>探索領域の制御点は画像の内側 (0 &lt; X &lt; 幅, 0 &lt; Y &lt; 高さ) になければなりません。</source>
        <translation>The search area's control points must lie inside the image (0 &lt; X &lt; width, 0 &lt; Y &lt; height).</translation>
    </message>
    <message>
        <source>探索領域の制御点は 3 個以上 499 個以下です (この ROI は %d 個%s)。</source>
        <translation>A search area has 3 to 499 control points (this ROI has %d%s).</translation>
    </message>
    <message>
        <source>画像ファイルを開きます。
開く (Ctrl+O)</source>
        <translation>Opens an image file.
Open (Ctrl+O)</translation>
    </message>
    <message>
        <source>アプリケーションを終了します。</source>
        <translation>Quits the application.</translation>
    </message>
    <message>
        <source>領域の表と集計をファイルに保存します。
結果を保存</source>
        <translation>Saves the region table and the summary to a file.
Save Results</translation>
    </message>
    <message>
        <source>表示中の画像を、塗りつぶし・番号・探索領域ごとファイルに保存します。</source>
        <translation>Saves the image shown, with its fills, numbers and search area, to a file.</translation>
    </message>
    <message>
        <source>パネルの設定をファイルに書き出します。</source>
        <translation>Writes the panels&apos; settings to a file.</translation>
    </message>
    <message>
        <source>ファイルからパネルの設定を読み込みます。</source>
        <translation>Reads the panels&apos; settings from a file.</translation>
    </message>
    <message>
        <source>この画像ファイルをもう一度開きます。</source>
        <translation>Opens this image file again.</translation>
    </message>
    <message>
        <source>領域をほかのツールのファイルに書き出します。</source>
        <translation>Writes the regions to a file for other tools.</translation>
    </message>
    <message>
        <source>ほかのツールのファイルから領域を読み込みます。</source>
        <translation>Reads regions from another tool&apos;s file.</translation>
    </message>
    <message>
        <source>ツール バーの表示と非表示を切り替えます。</source>
        <translation>Shows or hides the toolbar.</translation>
    </message>
    <message>
        <source>ステータス バーの表示と非表示を切り替えます。</source>
        <translation>Shows or hides the status bar.</translation>
    </message>
    <message>
        <source>操作パネルの表示と非表示を切り替えます。</source>
        <translation>Shows or hides the operation panel.</translation>
    </message>
    <message>
        <source>結果表示パネルの表示と非表示を切り替えます。</source>
        <translation>Shows or hides the result panel.</translation>
    </message>
    <message>
        <source>次に開く16ビット画像を、その最小〜最大の範囲で8ビットにします。</source>
        <translation>Maps the 16-bit images opened next to 8 bits from their minimum to their maximum.</translation>
    </message>
    <message>
        <source>次に開く16ビット画像を、0〜65535 の全範囲で8ビットにします。</source>
        <translation>Maps the 16-bit images opened next to 8 bits over the full range 0 to 65535.</translation>
    </message>
    <message>
        <source>次に開く16ビット画像を8ビットにする範囲を指定します。</source>
        <translation>Sets the range from which the 16-bit images opened next are mapped to 8 bits.</translation>
    </message>
    <message>
        <source>画像を拡大します。
拡大 (Ctrl++)</source>
        <translation>Zooms the image in.
Zoom In (Ctrl++)</translation>
    </message>
    <message>
        <source>画像を縮小します。
縮小 (Ctrl+-)</source>
        <translation>Zooms the image out.
Zoom Out (Ctrl+-)</translation>
    </message>
    <message>
        <source>画像を等倍 (1:1) で表示します。
等倍 (Ctrl+0)</source>
        <translation>Shows the image at its actual size (1:1).
Actual Size (Ctrl+0)</translation>
    </message>
    <message>
        <source>画像全体がウィンドウに収まる倍率にします。
ウィンドウに合わせる</source>
        <translation>Zooms so that the whole image fits the window.
Fit to Window</translation>
    </message>
    <message>
        <source>次の起動から日本語で表示します。</source>
        <translation>Shows the program in Japanese from the next start.</translation>
    </message>
    <message>
        <source>次の起動から英語で表示します。</source>
        <translation>Shows the program in English from the next start.</translation>
    </message>
    <message>
        <source>Ostrana のヘルプを表示します。</source>
        <translation>Shows the Ostrana help.</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>しきい値 %d (%s、%s)</source>
        <translation>Threshold %d (%s, %s)</translation>
    </message>
    <message>
        <source>モード2のマスク</source>
        <translation>Mode 2 mask</translation>
    </message>
    <message>
        <source>マスクの設定...</source>
        <translation>Mask options...</translation>
    </message>
    <message>
        <source>マスク</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>色の範囲</source>
        <translation>Color window</translation>
    </message>
    <message>
        <source>しきい値</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>チャンネル</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>方法</source>
        <translation>Method</translation>
    </message>
    <message>
        <source>値</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>対象</source>
        <translation>Objects</translation>
    </message>
    <message>
        <source>暗い</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>明るい</source>
        <translation>Bright</translation>
    </message>
    <message>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>T = %d</source>
        <translation>T = %d</translation>
    </message>
    <message>
        <source>画像がありません</source>
        <translation>No image</translation>
    </message>
    <message>
        <source>赤</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>緑</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>青</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>ヘマトキシリン</source>
        <translation>Hematoxylin</translation>
    </message>
    <message>
        <source>エオジン</source>
        <translation>Eosin</translation>
    </message>
    <message>
        <source>固定値</source>
        <translation>Fixed value</translation>
    </message>
    <message>
        <source>円形度 (最小, 最大)</source>
        <translation>Circularity (min, max)</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>元に戻す(&amp;U)	Ctrl+Z</source>
        <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>やり直し(&amp;R)	Ctrl+Y</source>
        <translation>&amp;Redo	Ctrl+Y</translation>
    </message>
    <message>
        <source>削除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>結合(&amp;M)</source>
        <translation>&amp;Merge</translation>
    </message>
    <message>
        <source>クリックで削除(&amp;C)</source>
        <translation>Delete by &amp;Click</translation>
    </message>
    <message>
        <source>線で分割(&amp;S)</source>
        <translation>&amp;Split along a Line</translation>
    </message>
    <message>
        <source>クリック・囲みで追加(&amp;A)</source>
        <translation>&amp;Add by Click or Outline</translation>
    </message>
    <message>
        <source>番号を振り直す(&amp;N)</source>
        <translation>Re&amp;number</translation>
    </message>
    <message>
        <source>最後の操作を元に戻します。</source>
        <translation>Undoes the last step.</translation>
    </message>
    <message>
        <source>元に戻した操作をやり直します。</source>
        <translation>Redoes the step undone.</translation>
    </message>
    <message>
        <source>リストで選択した領域を削除します。</source>
        <translation>Deletes the regions selected in the list.</translation>
    </message>
    <message>
        <source>リストで選択した接する領域を一つにします。</source>
        <translation>Merges the touching regions selected in the list into one.</translation>
    </message>
    <message>
        <source>画像上でクリックした領域を削除します。</source>
        <translation>Deletes the region clicked on the image.</translation>
    </message>
    <message>
        <source>画像上に引いた線で領域を切り分けます。</source>
        <translation>Cuts regions along a line drawn on the image.</translation>
    </message>
    <message>
        <source>クリックした部分、または囲んだ部分を領域として加えます。</source>
        <translation>Adds the patch clicked, or the part outlined, as a region.</translation>
    </message>
    <message>
        <source>領域の番号を左上から順に振り直します。</source>
        <translation>Numbers the regions again from the top left.</translation>
    </message>
    <message>
        <source>接していない領域は結合できません</source>
        <translation>Regions that do not touch cannot be merged</translation>
    </message>
    <message>
        <source>領域数が上限に達しました</source>
        <translation>The number of regions has reached its limit</translation>
    </message>
    <message>
        <source>クラスの設定...</source>
        <translation>Cell Classes...</translation>
    </message>
    <message>
        <source>細胞のクラスの名前と色を設定し、新しい領域のクラスを選びます (キー 1〜9)。</source>
        <translation>Sets the names and colors of the classes of cells and chooses the class of new regions (keys 1 to 9).</translation>
    </message>
    <message>
        <source>クラスの設定</source>
        <translation>Cell Classes</translation>
    </message>
    <message>
        <source>クラス</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>色...</source>
        <translation>Color...</translation>
    </message>
    <message>
        <source>塗りつぶし色で描く</source>
        <translation>Draw in the fill color</translation>
    </message>
    <message>
        <source>クラスを追加</source>
        <translation>Add Class</translation>
    </message>
    <message>
        <source>クラスを削除</source>
        <translation>Remove Class</translation>
    </message>
    <message>
        <source>名前は空にできず、ほかのクラスと同じ名前や &apos;:&apos; &apos;;&apos; は使えません。</source>
        <translation>A name must not be empty, another class&apos;s name, or hold &apos;:&apos; or &apos;;&apos;.</translation>
    </message>
    <message>
        <source>クラスは 9 個までです。</source>
        <translation>There are at most 9 classes.</translation>
    </message>
    <message>
        <source>新しい領域のクラス: %1</source>
        <translation>Class of new regions: %1</translation>
    </message>
    <message>
        <source>%1 個の領域をクラス %2 にしました</source>
        <translation>%1 regions are now of class %2</translation>
    </message>
    <message>
        <source>クラス %1 はありません</source>
        <translation>There is no class %1</translation>
    </message>
    <message>
        <source>クラス別の数</source>
        <translation>Count per class</translation>
    </message>
    <message>
        <source>陽性率(%)</source>
        <translation>Positive (%)</translation>
    </message>
</context>
</TS>
