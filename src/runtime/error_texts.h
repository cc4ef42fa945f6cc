// error_texts.h -- the fixed texts of error reporting as Shift-JIS bytes: the
// built-in error texts, the default text, the position header and the
// labels of the error dialog. Each keeps its UTF-8 original beside the bytes;
// a unit test converts the original to code page 932 and compares.
// Regenerate a literal with scripts/sjis-literal.py.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "runtime/error_codes.h"

namespace runtime {

struct ErrorFixedText {
    const char* utf8;
    const char* sjis;
};

struct BuiltinErrorText {
    ErrorCode code;
    ErrorFixedText text;
};

// Codes whose text is built in. These take precedence over the game's
// error-text file. Sorted by code; 100000, the library notices, is kept
// apart in kLicenseNotices.
inline constexpr BuiltinErrorText kBuiltinErrorTexts[] = {
    /* 100010 out of memory */ {kErrOutOfMemory, {"メモリ不足です。",
        "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC5\x82\xB7\x81""B"}},
    /* 104010 file cannot be read */ {kErrFileUnreadable, {"[%s]ファイルを\n読み込めませんでした。",
        "[%s]\x83t\x83@\x83""C\x83\x8B\x82\xF0\n\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81""B"}},
    /* 104030 no memory to read the file */ {kErrFileNoMemory, {"メモリ不足のため[%s]ファイルを\n読み込めませんでした。",
        "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xCC\x82\xBD\x82\xDF[%s]\x83t\x83@\x83""C\x83\x8B\x82\xF0\n\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81""B"}},
    /* 104060 file does not exist */ {kErrFileMissing, {"[%s]ファイルが\n存在しません。",
        "[%s]\x83t\x83@\x83""C\x83\x8B\x82\xAA\n\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81""B"}},
    /* 104100 damaged file in a pack */ {kErrPackEntryDamaged, {"パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s",
        "\x83p\x83""b\x83N\x83t\x83@\x83""C\x83\x8B\x92\x86\x82\xC9\x94j\x91\xB9\x83t\x83@\x83""C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB5\x82\xBD\x81""B\n\nPacFile = %s\nFile = %s"}},
    /* 104110 too many folders */ {kErrTooManyFolders, {"フォルダの数が多すぎます。",
        "\x83t\x83H\x83\x8B\x83_\x82\xCC\x90\x94\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81""B"}},
    /* 104111 folders nested too deep */ {kErrFoldersTooDeep, {"フォルダの階層が深すぎます。",
        "\x83t\x83H\x83\x8B\x83_\x82\xCC\x8AK\x91w\x82\xAA\x90[\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81""B"}},
    /* 104120 pack format mismatch */ {kErrPackVersion, {"パックファイル仕様が現在の仕様と一致しません。\n\n[%s]",
        "\x83p\x83""b\x83N\x83t\x83@\x83""C\x83\x8B\x8E""d\x97l\x82\xAA\x8C\xBB\x8D\xDD\x82\xCC\x8E""d\x97l\x82\xC6\x88\xEA\x92v\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81""B\n\n[%s]"}},
    /* 104130 too many packs */ {kErrTooManyPacks, {"パックファイルを同時に扱えるのは %d 個までです。",
        "\x83p\x83""b\x83N\x83t\x83@\x83""C\x83\x8B\x82\xF0\x93\xAF\x8E\x9E\x82\xC9\x88\xB5\x82\xA6\x82\xE9\x82\xCC\x82\xCD %d \x8C\xC2\x82\xDC\x82\xC5\x82\xC5\x82\xB7\x81""B"}},
    /* 104140 too many packed files */ {kErrTooManyPackedFiles, {"パックファイル内に含まれるファイルが、合計 %d 個を超えました。",
        "\x83p\x83""b\x83N\x83t\x83@\x83""C\x83\x8B\x93\xE0\x82\xC9\x8A\xDC\x82\xDC\x82\xEA\x82\xE9\x83t\x83@\x83""C\x83\x8B\x82\xAA\x81""A\x8D\x87\x8Cv %d \x8C\xC2\x82\xF0\x92\xB4\x82\xA6\x82\xDC\x82\xB5\x82\xBD\x81""B"}},
    /* 104150 duplicate packed file */ {kErrDuplicatePackedFile, {"パックファイル内のファイル\n[%s]が\n重複しています。",
        "\x83p\x83""b\x83N\x83t\x83@\x83""C\x83\x8B\x93\xE0\x82\xCC\x83t\x83@\x83""C\x83\x8B\n[%s]\x82\xAA\n\x8F""d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81""B"}},
    /* 106010 no memory to expand */ {kErrExpandNoMemory, {"メモリ不足により\n[%s]ファイルを展開出来ませんでした。",
        "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC9\x82\xE6\x82\xE8\n[%s]\x83t\x83@\x83""C\x83\x8B\x82\xF0\x93W\x8AJ\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81""B"}},
    /* 900040 expansion buffer too small */ {kErrExpandBuffer, {"[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。",
        "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83o\x83""b\x83t\x83@\x95s\x91\xAB\x82\xC9\x82\xE6\x82\xE8\n[%s]\x83t\x83@\x83""C\x83\x8B\x82\xF0\x93W\x8AJ\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81""B"}},
    /* 901040 pack cannot be opened */ {kErrPackOpen, {"[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。",
        "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83p\x83""b\x83N\x83t\x83@\x83""C\x83\x8B[%s]\x82\xAA\n\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81""B"}},
};

// The text of a code found neither in the file nor built in.
inline constexpr ErrorFixedText kTextDefaultError = {
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。",
    "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83G\x83\x89\x81[\x95\xB6\x8E\x9A\x97\xF1\x82\xCC\x8Ew\x92\xE8\x83~\x83X\x82\xC5\x82\xB7\x81""B\n\x83V\x83X\x83""e\x83\x80\x8AJ\x94\xAD\x8E\xD2\x82\xDC\x82\xC5\x82\xA8\x96\xE2\x82\xA2\x8D\x87\x82\xED\x82\xB9\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81""B"};
// Put before the text of a report about a script command: source name, line.
inline constexpr ErrorFixedText kTextPositionHeader = {
    "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n",
    "[\x91\xCE\x8F\xDB\x83t\x83@\x83""C\x83\x8B]\n%s\n\n[\x8F\xEA\x8F\x8A]\n%d \x8Ds\x96\xDA\n\n[\x93\xE0\x97""e]\n\n"};
// The error dialog's buttons and font (the dialog resource holds the same texts).
inline constexpr ErrorFixedText kTextEditButton = {"編集(&E)", "\x95\xD2\x8FW(&E)"};
inline constexpr ErrorFixedText kTextQuitButton = {"終了(&X)", "\x8FI\x97\xB9(&X)"};
inline constexpr ErrorFixedText kTextDialogFont = {"ＭＳ Ｐゴシック",
    "\x82l\x82r \x82o\x83S\x83V\x83""b\x83N"};
// First line of the library notices.
inline constexpr ErrorFixedText kTextNoticeHeading = {
    "このソフトウェアは次のオープンソースライブラリを使用しています。",
    "\x82\xB1\x82\xCC\x83\\\x83t\x83g\x83""E\x83""F\x83""A\x82\xCD\x8E\x9F\x82\xCC"
    "\x83I\x81[\x83v\x83\x93\x83\\\x81[\x83X\x83\x89\x83""C\x83u\x83\x89\x83\x8A\x82\xF0"
    "\x8Eg\x97p\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81""B"};

inline constexpr const ErrorFixedText* kAllErrorTexts[] = {
    &kBuiltinErrorTexts[0].text,  &kBuiltinErrorTexts[1].text,  &kBuiltinErrorTexts[2].text,
    &kBuiltinErrorTexts[3].text,  &kBuiltinErrorTexts[4].text,  &kBuiltinErrorTexts[5].text,
    &kBuiltinErrorTexts[6].text,  &kBuiltinErrorTexts[7].text,  &kBuiltinErrorTexts[8].text,
    &kBuiltinErrorTexts[9].text,  &kBuiltinErrorTexts[10].text, &kBuiltinErrorTexts[11].text,
    &kBuiltinErrorTexts[12].text, &kBuiltinErrorTexts[13].text, &kTextDefaultError,
    &kTextPositionHeader,         &kTextEditButton,             &kTextQuitButton,
    &kTextDialogFont,             &kTextNoticeHeading,
};
static_assert(std::size(kBuiltinErrorTexts) == 14, "kAllErrorTexts lists every built-in text");

// ErrorCode 100000: the notices of the open-source libraries (error_notices.cpp).
extern const char kLicenseNotices[];

// Title of the error dialog at start, and the one the notices are shown under.
inline constexpr const char kErrorDialogTitle[] = "ORVANE Debug Info.";
inline constexpr const char kLicenseTitle[] = "License Information";

}  // namespace runtime
