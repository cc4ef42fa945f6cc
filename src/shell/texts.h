// texts.h -- the fixed texts the shell shows, as Shift-JIS bytes.
// Each entry keeps its UTF-8 original beside the bytes; a unit test converts
// the original to code page 932 and compares. Regenerate a literal with
// scripts/sjis-literal.py.
#pragma once

namespace shell {

// Each shown text comes in two forms. utf8 is the readable original kept for checking, and sjis is
// what the shell passes on, as the DLL messages in support_dlls.cpp do with .sjis. The two must
// say the same thing, so changing one without the other breaks the comparison.
struct FixedText {
    const char* utf8;
    // In a C++ literal a hex escape runs on over every hex digit that follows it. So where a plain
    // character follows an escape, the literal is split, as in "\x81""B", to keep that character
    // out of the escape.
    const char* sjis;
};

inline constexpr FixedText kTextInfoCaption = {"情報",
    "\x8F\xEE\x95\xF1"};
inline constexpr FixedText kTextScreenSaverInfo = {"スクリーンセーバー\n\nVersion 1.00",
    "\x83X\x83N\x83\x8A\x81[\x83\x93\x83Z\x81[\x83o\x81[\n\nVersion 1.00"};
inline constexpr FixedText kTextErrorCaption = {"エラー",
    "\x83G\x83\x89\x81["};
inline constexpr FixedText kTextOldWindows = {"Windows95/NT3.5/NT4 では起動できません。",
    "Windows95/NT3.5/NT4 \x82\xC5\x82\xCD\x8BN\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr FixedText kTextSettingsProgram = {"エンジン設定.exe",
    "\x83G\x83\x93\x83W\x83\x93\x90\xDD\x92\xE8.exe"};
// This is a printf-style format for LoadWithMessage, as are kTextPngLoadError and
// kTextSnpLoadError. %d takes the platform's error number and %s its system error text, so both
// placeholders must stay in that order in both forms.
inline constexpr FixedText kTextZlbLoadError = {"QVZLB.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s",
    "QVZLB.DLL \x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81""B\r\n\r\n\x83G\x83\x89\x81[\x94\xD4\x8D\x86 = %d\r\n\r\n%s"};
// This text is shown through a "%s" format, so it carries no placeholders. QVZLB reports this same
// text for either of its two entry points.
inline constexpr FixedText kTextZlbMissing = {"QVZLB_PRELOAD が見つかりません。",
    "QVZLB_PRELOAD \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr FixedText kTextPngLoadError = {"QVPNG.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s",
    "QVPNG.DLL \x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81""B\r\n\r\n\x83G\x83\x89\x81[\x94\xD4\x8D\x86 = %d\r\n\r\n%s"};
inline constexpr FixedText kTextPngPreloadMissing = {"QVPNG_PRELOAD が見つかりません。",
    "QVPNG_PRELOAD \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr FixedText kTextPngLoadMissing = {"QVPNG_LOAD が見つかりません。",
    "QVPNG_LOAD \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr FixedText kTextPngEndMissing = {"QVPNG_END が見つかりません。",
    "QVPNG_END \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr FixedText kTextSnpLoadError = {"QVSNP.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s",
    "QVSNP.DLL \x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81""B\r\n\r\n\x83G\x83\x89\x81[\x94\xD4\x8D\x86 = %d\r\n\r\n%s"};
inline constexpr FixedText kTextSnpUncompressMissing = {"QVSnp_Uncompress が見つかりません。",
    "QVSnp_Uncompress \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr FixedText kTextSnpCompressMissing = {"QVSnp_Compress が見つかりません。",
    "QVSnp_Compress \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr FixedText kTextSnpUncompressedLengthMissing = {"QVSnp_UncompressedLength が見つかりません。",
    "QVSnp_UncompressedLength \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81""B"};
// The format has two %d placeholders, filled X first, then Y.
inline constexpr FixedText kTextFrameBufferTooLarge = {"ＣＧサイズが大きすぎます。X=%d, Y=%d",
    "\x82""b\x82""f\x83T\x83""C\x83Y\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81""BX=%d, Y=%d"};
inline constexpr FixedText kTextWindowNotCreated = {"ウィンドウが生成できませんでした。",
    "\x83""E\x83""B\x83\x93\x83h\x83""E\x82\xAA\x90\xB6\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81""B"};
inline constexpr FixedText kTextGpuFallback = {"GPU描画が出来ませんでした。CPU描画に移行します。",
    "GPU\x95`\x89\xE6\x82\xAA\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81""BCPU\x95`\x89\xE6\x82\xC9\x88\xDA\x8Ds\x82\xB5\x82\xDC\x82\xB7\x81""B"};
inline constexpr FixedText kTextCornerEscape = {"マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？",
    "\x83}\x83""E\x83X\x82\xC9\x82\xE6\x82\xE9\x89\xE6\x96\xCA\x8El\x8B\xF7\x82\xD6\x82\xCC\x88\xDA\x93\xAE\x82\xF0\x8C\x9F\x8Fo\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81""B\n\n\x8B\xAD\x90\xA7\x93I\x82\xC9\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81""B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H"};
inline constexpr FixedText kTextConfirmQuit = {"終了します。よろしいですか？",
    "\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81""B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H"};
inline constexpr FixedText kTextResetWindowSize = {"ウィンドウサイズ初期化",
    "\x83""E\x83""B\x83\x93\x83h\x83""E\x83T\x83""C\x83Y\x8F\x89\x8A\xFA\x89\xBB"};
// The format has two %d placeholders, a width and then a height, on either side of the x.
inline constexpr FixedText kTextNoFullScreenMode = {"PC環境が %d x %d 解像度でのフルスクリーンに対応していません。",
    "PC\x8A\xC2\x8B\xAB\x82\xAA %d x %d \x89\xF0\x91\x9C\x93x\x82\xC5\x82\xCC\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x82\xC9\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81""B"};
// In the sjis form, "\\" is the single byte 0x5C, which Shift-JIS allows as the second byte of a
// character. It is written escaped because a lone backslash would start an escape.
inline constexpr FixedText kTextDebugCaption = {"[デバッグ機能]",
    "[\x83""f\x83o\x83""b\x83O\x8B@\x94\\]"};

// This lists each of the 23 entries declared above once, in an order of its own: kTextDebugCaption
// comes before kTextConfirmQuit. Nothing ties this list to the declarations, so a new text has to
// be added here by hand.
inline constexpr const FixedText* kAllTexts[] = {
    &kTextInfoCaption,
    &kTextScreenSaverInfo,
    &kTextErrorCaption,
    &kTextOldWindows,
    &kTextSettingsProgram,
    &kTextZlbLoadError,
    &kTextZlbMissing,
    &kTextPngLoadError,
    &kTextPngPreloadMissing,
    &kTextPngLoadMissing,
    &kTextPngEndMissing,
    &kTextSnpLoadError,
    &kTextSnpUncompressMissing,
    &kTextSnpCompressMissing,
    &kTextSnpUncompressedLengthMissing,
    &kTextFrameBufferTooLarge,
    &kTextWindowNotCreated,
    &kTextGpuFallback,
    &kTextCornerEscape,
    &kTextDebugCaption,
    &kTextConfirmQuit,
    &kTextResetWindowSize,
    &kTextNoFullScreenMode,
};

}  // namespace shell
