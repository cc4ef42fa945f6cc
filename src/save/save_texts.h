// save_texts.h -- the fixed texts the save subsystem shows, as Shift-JIS
// bytes beside their UTF-8 originals (a unit test converts each original to
// code page 932 and compares). Regenerate a literal with
// scripts/sjis-literal.py.
#pragma once

namespace save {

// Each pair holds one text twice, utf8 for reading and comparing and sjis for showing; the %d and
// %s in both are filled by the caller's format arguments.
struct SaveText {
    const char* utf8;
    const char* sjis;
};

inline constexpr SaveText kTextCompressError = {"圧縮エラー.", "\x88\xB3\x8Fk\x83G\x83\x89\x81[."};
// The literal is cut as "\xC8""DNO" because a C++ hex escape takes every hex digit that follows
// it, so without the cut D would join the escape; the same cut stands before B, C, A, b and f in
// these texts.
inline constexpr SaveText kTextBadDno = {"( DNO = %d ) 不正なDNO番号を検出しました。",
    "( DNO = %d ) \x95s\x90\xB3\x82\xC8""DNO\x94\xD4\x8D\x86\x82\xF0\x8C\x9F\x8Fo\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81""B"};
inline constexpr SaveText kTextBadStringLength = {
    "※不正セーブファイルの可能性※\r\n\r\n[%s]\r\n\r\nこのままこのセーブファイルを読み込むと、予期せぬ動作をおこなう恐れがあります。\r\n読み込みを強制的に中断します。",
    "\x81\xA6\x95s\x90\xB3\x83Z\x81[\x83u\x83t\x83@\x83""C\x83\x8B\x82\xCC\x89\xC2\x94\\\x90\xAB\x81\xA6\r\n\r\n[%s]\r\n\r\n"
    "\x82\xB1\x82\xCC\x82\xDC\x82\xDC\x82\xB1\x82\xCC\x83Z\x81[\x83u\x83t\x83@\x83""C\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDE"
    "\x82\xC6\x81""A\x97\\\x8A\xFA\x82\xB9\x82\xCA\x93\xAE\x8D\xEC\x82\xF0\x82\xA8\x82\xB1\x82\xC8\x82\xA4\x8B\xB0\x82\xEA\x82\xAA"
    "\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81""B\r\n\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xF0\x8B\xAD\x90\xA7\x93I\x82\xC9\x92\x86\x92""f"
    "\x82\xB5\x82\xDC\x82\xB7\x81""B"};
inline constexpr SaveText kTextImageTooLarge = {"ＣＧサイズが大きすぎます。X=%d, Y=%d",
    "\x82""b\x82""f\x83T\x83""C\x83Y\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81""BX=%d, Y=%d"};
// These three are plain ASCII with no Shift-JIS twin, so they are bare strings and stay out of
// kAllSaveTexts.
inline constexpr const char kTextUncompressError[] = "Uncompress Error.";
inline constexpr const char kTextSnpUncompressError[] = "Snp Uncompress Error.";
inline constexpr const char kTextBundleLoadError[] = "Load Error.";

// Holds only the four SaveText pairs; a pair added above is not in this list unless it is added
// here too.
inline constexpr const SaveText* kAllSaveTexts[] = {&kTextCompressError, &kTextBadDno, &kTextBadStringLength,
                                                    &kTextImageTooLarge};

}  // namespace save
