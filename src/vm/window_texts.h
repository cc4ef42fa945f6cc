// window_texts.h -- the fixed texts of the window, menu, cursor and tray
// commands, as Shift-JIS bytes beside their UTF-8 originals (a unit test
// converts each original and compares). Regenerate with scripts/sjis-literal.py.
#pragma once

namespace vm {

struct WindowText {
    const char* utf8;
    const char* sjis;
};

inline constexpr WindowText kTextEmptyDisplaySet = {
    "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。",
    "\x83T\x83""C\x83Y\x82\xAA 0x0 \x82\xCC\x83\x8C\x83""C\x83\x84\x83Z\x83""b\x83g\x82\xF0\x95\\\x8E\xA6\x91\xCE"
    "\x8F\xDB\x82\xC9\x8Ew\x92\xE8\x82\xB7\x82\xE9\x82\xB1\x82\xC6\x82\xCD\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr WindowText kTextCursorPictureFailed = {"CURSOR CreateDIBSection エラー",
                                                        "CURSOR CreateDIBSection \x83G\x83\x89\x81["};
inline constexpr WindowText kTextCursorMakeFailed = {"CURSOR CreateIconIndirect エラー",
                                                     "CURSOR CreateIconIndirect \x83G\x83\x89\x81["};
// Formatted with the size the icon needs (16 and 16).
inline constexpr WindowText kTextIconSize = {
    "ICON ERR.\r\nレイヤサイズが %dx%d ではありません。",
    "ICON ERR.\r\n\x83\x8C\x83""C\x83\x84\x83T\x83""C\x83Y\x82\xAA %dx%d \x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1\x81""B"};
inline constexpr WindowText kTextIconPictureFailed = {"ICON CreateDIBSection エラー",
                                                      "ICON CreateDIBSection \x83G\x83\x89\x81["};
inline constexpr WindowText kTextIconMakeFailed = {"ICON CreateIconIndirect エラー",
                                                   "ICON CreateIconIndirect \x83G\x83\x89\x81["};

inline constexpr WindowText kWindowTexts[] = {kTextEmptyDisplaySet,  kTextCursorPictureFailed, kTextCursorMakeFailed,
                                              kTextIconSize,         kTextIconPictureFailed,   kTextIconMakeFailed};

}  // namespace vm
