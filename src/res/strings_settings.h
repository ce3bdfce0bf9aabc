/*
 * Supplies the wording for reading and writing panel settings in two sets: plain English constants
 * ending in En, and Japanese ones marked for translation. The value forms exist in both sets and
 * state the same limits, so a changed limit has to be changed in both. The messages differ in
 * shape: the English ones are fixed fragments, while many Japanese ones are printf-style formats
 * that take the section, key or value as arguments. One set can therefore not simply be swapped
 * for the other at a call.
 */
#pragma once
// Texts of the settings file: its comments, the messages about a bad line (in English for
// ostrana-cli, in Japanese for the window program) and the menu items that save and read it;
// the list of recent files.

#include "res/text_marker.h"

namespace res {

// The file's own comments.
inline constexpr const char kSettingsFileHeader[] =
    "; Ostrana panel settings (UTF-8). Lines \"key = value\"; lines starting with ';' or '#' are comments.\n"
    "; A key left out keeps its start value.\n";

// The value forms, in English (ostrana-cli, and the file's comments).
inline constexpr const char kSettingsFormLowEn[] = "R,G,B with each offset -200 to 0";
// Low offsets end at 0 and high ones start there, so a pair that keeps both forms, such as -20 and
// 30, can never cross.
inline constexpr const char kSettingsFormHighEn[] = "R,G,B with each offset 0 to 200";
inline constexpr const char kSettingsFormCountEn[] = "a whole number 0 or more";
inline constexpr const char kSettingsFormColorEn[] = "R,G,B with each value 0 to 255";
inline constexpr const char kSettingsFormFlagEn[] = "0 or 1";
// A comma joins the two numbers of a point and a blank parts the points: "10,10 90,10 50,80" is
// the shortest list allowed, three points. Fewer would enclose no area.
inline constexpr const char kSettingsFormPointsEn[] =
    "control points \"X,Y X,Y ...\" with X, Y above 0, 3 to 499 of them (empty: no search area)";
// LOW must be strictly below HIGH: 500,500 is refused because a range of no width cannot be spread
// over 8 bits. 0,65535 is the widest pair and covers the same range as full.
inline constexpr const char kSettingsFormRange16En[] = "auto, full or LOW,HIGH with 0 <= LOW < HIGH <= 65535";
// An empty value is valid here and has its own meaning, so it must not be reported as a bad
// number.
inline constexpr const char kSettingsFormPixelSizeEn[] =
    "micrometres a pixel, a number from 0.000001 to 1000000 (empty: the size the image file states)";
inline constexpr const char kSettingsFormMaskEn[] = "window or threshold";
inline constexpr const char kSettingsFormChannelEn[] = "grey, red, green, blue, hematoxylin, dab or eosin";
// A name lets that method choose the threshold from the image, while a number fixes it; 0 to 255
// are the levels of an 8-bit channel.
inline constexpr const char kSettingsFormThresholdEn[] =
    "otsu, triangle, li, isodata, yen, mean, minimum or a whole number 0 to 255";
inline constexpr const char kSettingsFormObjectsEn[] = "dark or bright";
inline constexpr const char kSettingsFormSplitEn[] = "none, shape or intensity";
// 0 is a request for an estimate, not a distance of zero, so the smallest distance that can be set
// by hand is 1.
inline constexpr const char kSettingsFormDistanceEn[] = "a whole number 0 to 10000 (0: estimated from the image)";
// Both ends may be equal and both limits are included, so 0.8,1 and 1,1 are valid while 1,0.8 is
// not.
inline constexpr const char kSettingsFormCircularityEn[] =
    "MIN,MAX with 0 <= MIN <= MAX <= 1: only regions of that circularity (empty: no filter)";

// What is wrong, in English; the line's number and the key are put before it.
inline constexpr const char kSettingsFormClassesEn[] =
    "NAME:fill or NAME:R,G,B, 1 to 9 of them separated by ';', names distinct, without ':' or ';'";
// The upper limit depends on the class list: with three classes listed, 1 to 3 are valid and 4 is
// not. The list has to be known before this number can be checked.
inline constexpr const char kSettingsFormClassNumberEn[] = "a whole number 1 to the number of classes listed";
inline constexpr const char kSettingsCannotOpenEn[] = "cannot be opened or read";
inline constexpr const char kSettingsCannotWriteEn[] = "cannot be written";
inline constexpr const char kSettingsNotUtf8En[] = "not UTF-8 text";
inline constexpr const char kSettingsMalformedEn[] = "expected [section], key = value or a comment";
// Spells out the section names, so a section added or renamed must be changed here too; the
// Japanese message quotes the unknown name instead.
inline constexpr const char kSettingsUnknownSectionEn[] = "unknown section; expected operation, mode1, mode2, list, image or classes";
inline constexpr const char kSettingsOutsideSectionEn[] = "key before any [section]";
inline constexpr const char kSettingsUnknownKeyEn[] = "unknown key";
inline constexpr const char kSettingsDuplicateKeyEn[] = "given twice";
// The limit stands in the text as words, here and in kSettingsTooLarge, so both must follow if the
// limit changes.
inline constexpr const char kSettingsTooLargeEn[] = "larger than 1 MiB: not a settings file";

// The window program: menu items of ファイル and its messages.
inline constexpr const char kMenuExportSettings[] = OSTRANA_TEXT("設定を書き出す...");
inline constexpr const char kMenuImportSettings[] = OSTRANA_TEXT("設定を読み込む...");
// Pairs of label and pattern parted by bars, with a double bar at the end: the first label goes
// with *.ini, the second with *.*. A translation may change the labels but must keep the bars and
// patterns, or the pairs shift.
inline constexpr const char kSettingsFilter[] = OSTRANA_TEXT("設定ファイル (*.ini)|*.ini|すべてのファイル (*.*)|*.*||");
inline constexpr const char kSettingsDefaultExt[] = "ini";
inline constexpr const char kSettingsFileKind[] = OSTRANA_TEXT("設定ファイル");
// Not marked for translation, so the suggested name is the same in every language; its ending
// matches the filter's first pattern.
inline constexpr const char kSettingsInitialName[] = "ostrana.ini";
inline constexpr const char kMsgSettingsNotRead[] = OSTRANA_TEXT("設定ファイルを読み込めませんでした。");
inline constexpr const char kMsgSettingsNotWritten[] = OSTRANA_TEXT("設定ファイルを書き出せませんでした。");
// "%d 行目: " before what is wrong with that line.
inline constexpr const char kSettingsLine[] = OSTRANA_TEXT("%d 行目: ");
inline constexpr const char kSettingsCannotOpen[] = OSTRANA_TEXT("ファイルを開けないか、読み込めません。");
inline constexpr const char kSettingsCannotWrite[] = OSTRANA_TEXT("ファイルに書き込めません。");
inline constexpr const char kSettingsNotUtf8[] = OSTRANA_TEXT("UTF-8 のテキストではありません。");
// Takes one string argument, which its English counterpart does not.
inline constexpr const char kSettingsMalformed[] = OSTRANA_TEXT("[セクション]、キー = 値、コメントのどれでもありません: %s");
inline constexpr const char kSettingsUnknownSection[] = OSTRANA_TEXT("不明なセクションです: [%s]");
inline constexpr const char kSettingsOutsideSection[] = OSTRANA_TEXT("セクションの前にキーがあります: %s");
// The section comes first and the key second. The placeholders carry no position, so a translation
// must keep this order or the two names appear swapped.
inline constexpr const char kSettingsUnknownKey[] = OSTRANA_TEXT("[%s] に %s というキーはありません。");
inline constexpr const char kSettingsDuplicateKey[] = OSTRANA_TEXT("[%s] %s が2回あります。");
inline constexpr const char kSettingsTooLarge[] = OSTRANA_TEXT("1 MiB を超えるファイルは設定ファイルではありません。");
// section, key, the form, the value
inline constexpr const char kSettingsBadValue[] = OSTRANA_TEXT("[%s] %s の値が正しくありません (%s): \"%s\"");
// This and the Japanese forms below are put into the brackets of kSettingsBadValue as its third
// argument, hence no full stop at the end.
inline constexpr const char kSettingsFormLow[] = OSTRANA_TEXT("R,G,B、各 -200〜0");
inline constexpr const char kSettingsFormHigh[] = OSTRANA_TEXT("R,G,B、各 0〜200");
inline constexpr const char kSettingsFormCount[] = OSTRANA_TEXT("0 以上の整数");
inline constexpr const char kSettingsFormColor[] = OSTRANA_TEXT("R,G,B、各 0〜255");
inline constexpr const char kSettingsFormFlag[] = OSTRANA_TEXT("0 または 1");
inline constexpr const char kSettingsFormPoints[] = OSTRANA_TEXT("X,Y X,Y ...、X と Y は 1 以上、3〜499 点");
inline constexpr const char kSettingsFormRange16[] = OSTRANA_TEXT("auto、full、または 下限,上限 (0 ≦ 下限 < 上限 ≦ 65535)");
inline constexpr const char kSettingsFormPixelSize[] = OSTRANA_TEXT("1 画素の大きさ (µm)、0.000001 から 1000000 までの数 (空: 画像ファイルの値)");
// window and threshold are the words written in the file itself, so a translation must leave them
// as they are; the same holds for the other Latin keywords in these forms.
inline constexpr const char kSettingsFormMask[] = OSTRANA_TEXT("window または threshold");
inline constexpr const char kSettingsFormChannel[] = OSTRANA_TEXT("grey、red、green、blue、hematoxylin、dab、eosin のいずれか");
inline constexpr const char kSettingsFormThreshold[] =
    OSTRANA_TEXT("otsu、triangle、li、isodata、yen、mean、minimum のいずれか、または 0〜255 の整数");
inline constexpr const char kSettingsFormObjects[] = OSTRANA_TEXT("dark または bright");
inline constexpr const char kSettingsFormSplit[] = OSTRANA_TEXT("none、shape、intensity のいずれか");
inline constexpr const char kSettingsFormDistance[] = OSTRANA_TEXT("0〜10000 の整数 (0: 画像から推定)");
inline constexpr const char kSettingsFormCircularity[] = OSTRANA_TEXT("最小,最大 (0 ≦ 最小 ≦ 最大 ≦ 1、空: 円形度で選ばない)");
inline constexpr const char kSettingsFormClasses[] =
    OSTRANA_TEXT("名前:fill または 名前:R,G,B を ';' で区切って 1〜9 個、名前は重複せず ':' と ';' を含まない");
inline constexpr const char kSettingsFormClassNumber[] = OSTRANA_TEXT("1〜クラスの数 の整数");
// ファイル → 最近使ったファイル: "&1 PATH"; the first place while the list is empty.
inline constexpr const char kMenuRecentFiles[] = OSTRANA_TEXT("最近使ったファイル");
// The ampersand makes the character after it the access key, so the number has to come first. With
// 1 the key is 1; an entry numbered 10 would get the key 1 as well.
inline constexpr const char kMenuRecentItem[] = "&%d %s";
inline constexpr const char kMenuRecentNone[] = OSTRANA_TEXT("(なし)");
// Says that the entry has already been taken off the list, so it only fits once that has been
// done.
inline constexpr const char kMsgRecentMissing[] = OSTRANA_TEXT("ファイルが見つかりません。最近使ったファイルの一覧から外しました。");

// The search area of a settings file read without an image, or one that does not fit it.
inline constexpr const char kStatusSettingsAreaNoImage[] = OSTRANA_TEXT("探索領域は画像を開いてから設定を読み込むと設定されます");
// The arguments are the point's number, then its X and Y, as in 4 (700,20). One point outside is
// enough for the whole area to be left unset.
inline constexpr const char kStatusSettingsAreaOutside[] = OSTRANA_TEXT("探索領域の点 %d (%d,%d) が画像の外にあるため、探索領域は設定されませんでした");

} // namespace res
