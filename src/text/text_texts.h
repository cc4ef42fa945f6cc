// text_texts.h -- the face names the text styles look for, as Shift-JIS
// bytes beside their UTF-8 originals (a unit test converts each original
// and compares). Regenerate with scripts/sjis-literal.py.
#pragma once

namespace text {

struct TextText {
    const char* utf8;
    const char* sjis;
};

// The faces a new text style takes, the first one installed.
inline constexpr TextText kDefaultFaces[] = {
    {"ＭＳ ゴシック", "\x82l\x82r \x83S\x83V\x83""b\x83N"},
    {"標準ゴシック", "\x95W\x8F\x80\x83S\x83V\x83""b\x83N"},
    {"ＭＳ Ｐゴシック", "\x82l\x82r \x82o\x83S\x83V\x83""b\x83N"},
    {"ＭＳ 明朝", "\x82l\x82r \x96\xBE\x92\xA9"},
    {"標準明朝", "\x95W\x8F\x80\x96\xBE\x92\xA9"},
};

// The script name font enumeration gives the Japanese character set.
inline constexpr TextText kJapaneseScript = {"日本語", "\x93\xFA\x96{\x8C\xEA"};

}  // namespace text
