// graphics_texts.h -- the fixed texts the layer commands and the image
// decoders show, as Shift-JIS bytes beside their UTF-8 originals (a unit test
// converts each original and compares). Regenerate with scripts/sjis-literal.py.
#pragma once

namespace graphics {

// Code that shows one of these messages passes the sjis member; for example, DecodeWebp shows
// kTextWebpUnavailable.sjis. The utf8 member is the readable form kept beside it.
struct GraphicsText {
    const char* utf8;
    const char* sjis;
};

// Both %d markers appear in each form, so the same format arguments fit whichever member is
// passed.
inline constexpr GraphicsText kTextBufferTooLarge = {"ＣＧサイズが大きすぎます。X=%d, Y=%d",
    "\x82""b\x82""f\x83T\x83""C\x83Y\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81""BX=%d, Y=%d"};
inline constexpr GraphicsText kTextMaskSizeDiffers = {"レイヤ画像とマスクレイヤ画像のサイズが異なります。",
    "\x83\x8C\x83""C\x83\x84\x89\xE6\x91\x9C\x82\xC6\x83}\x83X\x83N\x83\x8C\x83""C\x83\x84\x89\xE6\x91\x9C\x82\xCC\x83T\x83""C\x83Y\x82\xAA\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7\x81""B"};
inline constexpr GraphicsText kTextWebpUnavailable = {"WebP の読込に対応していません。",
    "WebP \x82\xCC\x93\xC7\x8D\x9E\x82\xC9\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81""B"};
inline constexpr GraphicsText kTextSpriteTextureError = {"CG_TEX エラー.",
    "CG_TEX \x83G\x83\x89\x81[."};
inline constexpr GraphicsText kTextEmoteLoadFailed = {"E-mote 読込に失敗しました. = %s",
    "E-mote \x93\xC7\x8D\x9E\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD. = %s"};
inline constexpr GraphicsText kTextResizeSizeInvalid = {"リサイズ後のサイズが不正です。",
    "\x83\x8A\x83T\x83""C\x83Y\x8C\xE3\x82\xCC\x83T\x83""C\x83Y\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81""B"};

// These ASCII messages need no second encoding, so they are bare pointers rather than pairs, and
// ShowPlain passes them unchanged.
inline constexpr const char* kTextFileCheckError = "File Check Error.";
inline constexpr const char* kTextUncompressError1 = "Uncompress Status Error 1.";
inline constexpr const char* kTextUncompressError2 = "Uncompress Status Error 2.";
inline constexpr const char* kTextErrorCaption = "Error";

// Each pair appears here once, so a loop that checks each utf8 against its sjis can walk this
// array. A pair left out of the array is not visited by such a loop.
inline constexpr GraphicsText kGraphicsTexts[] = {kTextBufferTooLarge, kTextMaskSizeDiffers, kTextWebpUnavailable,
                                                  kTextSpriteTextureError, kTextEmoteLoadFailed,
                                                  kTextResizeSizeInvalid};

}  // namespace graphics
