// error_codes.h -- the ErrorCodes the engine reports, one name each. The
// numbers are published: a game's error-text file (tools/qvcc/errors.txt,
// compiled into "qvbin\\qve.qbn") holds a text for each, and some texts are
// built in (error_texts.h). Report with the name, never with the number; a
// code the engine starts to report gets its line here first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace runtime {

// Six-digit error numbers; each has a text in "qvbin\\qve.qbn" or built in.
using ErrorCode = int32_t;

// X(name, number, what it means). Kept in the order of the numbers.
#define QV_ERROR_CODES(X)                                                                                             \
    X(kErrLicenseNotices, 100000, "not an error: the notices of the open-source libraries (\"/info\")")               \
    X(kErrOutOfMemory, 100010, "out of memory")                                                                       \
    X(kErrFileKind, 100030, "a file of a kind its command does not take (an image command, a sound file other than .ogg or .wav)") \
    X(kErrBmpSignature, 100070, "an image file named .bmp without the BM signature")                                  \
    X(kErrBmpDamaged, 100080, "a BMP file whose headers or pixels do not fit the file")                               \
    X(kErrImageCompressed, 100090, "a compressed palette BMP")                                                        \
    X(kErrImageTooLarge, 100091, "an image wider or taller than 8192 pixels")                                         \
    X(kErrBmpTopDown, 100092, "a top-down BMP")                                                                       \
    X(kErrPngDamaged, 100200, "a damaged or unsupported PNG image")                                                   \
    X(kErrJpegDamaged, 100210, "a damaged or unsupported JPEG image")                                                 \
    X(kErrGifDamaged, 100215, "a damaged or unsupported GIF image")                                                   \
    X(kErrPsdUnsupported, 100220, "a PSD image")                                                                      \
    X(kErrParentMissing, 100230, "the parent folder of a new object does not exist")                                  \
    X(kErrPathHasBlank, 100242, "an object path holds a blank")                                                       \
    X(kErrNewObjectNoOrder, 100240, "a new object without an order")                                                  \
    X(kErrParameterMissing, 100243, "a parameter that must come with another is missing")                             \
    X(kErrNewMenuNoCaption, 100260, "a new menu node without a caption")                                              \
    X(kErrRuleLayerSize, 100310, "a rule layer whose size differs from its layer's")                                    \
    X(kErrParamOutOfRange, 101000, "a parameter value outside its range min..max")                                    \
    X(kErrParamTooSmall, 101010, "a parameter value below its minimum")                                               \
    X(kErrColourOrNoneOutOfRange, 101020, "a colour value neither -1 nor 0x000000..0xFFFFFF")                         \
    X(kErrColourOutOfRange, 101030, "a colour value outside 0x000000..0xFFFFFF")                                      \
    X(kErrTooManyElements, 101100, "a variable given more elements than allowed")                                     \
    X(kErrNoElements, 101110, "a variable given 0 or fewer elements")                                                 \
    X(kErrVariableType, 101140, "a value or operation that does not fit the variable's type")                         \
    X(kErrReadOnlyVariable, 101150, "an assignment to a system variable that cannot be set")                          \
    X(kErrParamTooLarge, 101210, "a parameter value above its maximum")                                               \
    X(kErrParamNegative, 101220, "a negative parameter value")                                                        \
    X(kErrLayerMissing, 101230, "a layer that must exist does not")                                                   \
    X(kErrFontNumberTooLarge, 101240, "a font number above the number of installed fonts")                         \
    X(kErrObjectMissing, 101250, "a named object (layer, thread, sound, menu) does not exist")                        \
    X(kErrLayerSetImage, 101280, "an image file or source layer given for a layer set")                               \
    X(kErrSwapTakesNoRect, 101281, "IMAGE_PROCESS: a rectangle given for a layer swap")                               \
    X(kErrRotateTakesNoRect, 101282, "IMAGE_PROCESS: a rectangle given for a rotation")                               \
    X(kErrMosaicTakesNoRect, 101283, "IMAGE_PROCESS: a rectangle given for the mosaic")                               \
    X(kErrScatterTakesNoRect, 101284, "IMAGE_PROCESS: a rectangle given for the scatter")                             \
    X(kErrDestinationNotLayer, 101291, "IMAGE_PROCESS: a destination path that names a layer set")                     \
    X(kErrFolderTakesNoFile, 101292, "a sound file given for a sound folder")                                       \
    X(kErrThreadIsFolder, 101293, "a thread path names a folder, not a thread")                                       \
    X(kErrQueryParamMissing, 101295, "a query without a parameter it needs")                                          \
    X(kErrCopyNeedsDestination, 101296, "IMAGE_PROCESS: a copy without a destination layer")                          \
    X(kErrSwapNeedsDestination, 101297, "IMAGE_PROCESS: a layer swap without a destination layer")                    \
    X(kErrCombineNeedsDestination, 101298, "IMAGE_PROCESS: a paste, cross-fade or comparison without a destination")  \
    X(kErrOutsideBlock, 101300, "a block command outside the block it belongs to")                                    \
    X(kErrWindowValue, 101310, "a WINDOW value the window does not take (stacking 3 or a close mode past 2 on window 0)") \
    X(kErrNewWindowNoTitle, 101320, "a new window without a title")                                                   \
    X(kErrHideMainWindow, 101330, "WINDOW_HIDE of the main window")                                                   \
    X(kErrNoSuchThread, 101400, "the thread does not exist")                                                          \
    X(kErrEndSystemThread, 101420, "THREAD_END of the SYSTEM thread")                                                 \
    X(kErrEmptyCharWidth, 101450, "VAR_INFO: the character width of an empty string")                                 \
    X(kErrNestingTooDeep, 101600, "blocks or calls nested deeper than the stack")                                     \
    X(kErrMessageFull, 102000, "the message text is full")                                                            \
    X(kErrMessageValueTooLong, 102030, "a value added to the message is longer than 1024 bytes")                      \
    X(kErrFontNotCreated, 102040, "a text style's font cannot be created")                                          \
    X(kErrSaveRead, 102100, "a save file cannot be read")                                                             \
    X(kErrSaveBlockMissing, 102110, "no block of that number in the save data")                                       \
    X(kErrSaveVariableType, 102120, "save data of another variable type")                                             \
    X(kErrScriptNotListed, 102130, "a script that is not in the script list")                                         \
    X(kErrSaveWrite, 102140, "a save file cannot be written")                                                         \
    X(kErrSaveNameHasFolder, 102150, "a save-file name with a folder, drive, stream or device")                       \
    X(kErrSaveNameTooLong, 102160, "a save-file name longer than 32 bytes")                                           \
    X(kErrSaveBlockPending, 102170, "a save block of that number is already pending")                                 \
    X(kErrFileUnreadable, 104010, "a file cannot be read")                                                            \
    X(kErrFileNoMemory, 104030, "no memory to read a file")                                                           \
    X(kErrFileMissing, 104060, "a file does not exist")                                                               \
    X(kErrPackEntryDamaged, 104100, "a damaged file in a pack archive")                                               \
    X(kErrTooManyFolders, 104110, "too many folders")                                                                 \
    X(kErrFoldersTooDeep, 104111, "folders nested too deep")                                                          \
    X(kErrPackVersion, 104120, "a pack archive of another format version")                                            \
    X(kErrTooManyPacks, 104130, "more pack archives than can be mounted at once")                                     \
    X(kErrTooManyPackedFiles, 104140, "more files in the pack archives than the index holds")                         \
    X(kErrDuplicatePackedFile, 104150, "the same file twice in the pack archives")                                    \
    X(kErrCompiledFormat, 105000, "compiled data of another format: recompile the scripts")                           \
    X(kErrDisplayChangeRefused, 105210, "the display refused the full-screen mode")                                   \
    X(kErrExpandNoMemory, 106010, "a packed file cannot be expanded (no memory or a zlib failure)")                   \
    X(kErrIndexOutOfRange, 107010, "an array subscript out of range")                                                 \
    X(kErrIndexCount, 107020, "the wrong number of subscripts in an indirect reference")                              \
    X(kErrNoSuchVariable, 108010, "a variable that does not exist")                                                   \
    X(kErrSaveNotSaveData, 108030, "not save data (no \"QVSD\")")                                                     \
    X(kErrSaveVersion, 108040, "save data of another version")                                                        \
    X(kErrSaveIsImage, 108050, "a layer image loaded into a variable")                                                \
    X(kErrSaveTooLarge, 108070, "save data of a variable too large")                                                  \
    X(kErrSaveDimensionCount, 108080, "save data with another number of dimensions than the variable")                \
    X(kErrSaveDimensionSize, 108090, "save data with other dimension sizes than the variable")                        \
    X(kErrSaveNotImage, 108100, "a variable loaded into a layer")                                                     \
    X(kErrSaveBadImage, 108110, "a damaged layer image in save data")                                                 \
    X(kErrLoopEndWithoutLoop, 108120, "LOOP_END without its LOOP")                                                    \
    X(kErrLabelMissing, 108180, "a label that does not exist")                                                        \
    X(kErrConversionTypes, 108200, "VAR_EDIT: a conversion between two numbers or two values of one type")            \
    X(kErrNotANumber, 108210, "a string that is not a number converted to a number")                                  \
    X(kErrStringVariableNeeded, 108220, "VAR_EDIT, VAR_INFO: a string variable is needed")                            \
    X(kErrIndirectType, 108230, "an indirectly referenced variable of the wrong type")                                \
    X(kErrSoundDevice, 110010, "the sound device cannot be set up; the game runs without sound")                  \
    X(kErrSubstringStart, 120010, "VAR_EDIT: a substring starting beyond the text")                                   \
    X(kErrSubstringEnd, 120020, "VAR_EDIT: a substring ending beyond the text")                                       \
    X(kErrDeleteStart, 120110, "VAR_EDIT: a deletion starting beyond the text")                                       \
    X(kErrDeleteEnd, 120120, "VAR_EDIT: a deletion ending beyond the text")                                           \
    X(kErrMixedTypes, 160010, "strings and numbers mixed in one calculation")                                         \
    X(kErrDamagedData, 900000, "a data header or field is wrong: damaged compiled data or position")                  \
    X(kErrNamelessObject, 900020, "an object without a name")                                                         \
    X(kErrBadExpression, 900030, "internal: expression code breaking the evaluator's rules (opcode, operand, limit)") \
    X(kErrExpandBuffer, 900040, "internal: the buffer for expanding a packed file is too small")                      \
    X(kErrUnassignedCommand, 900050, "internal: a command number with no command")                                    \
    X(kErrCommandNotBuilt, 900060, "a command whose subsystem this build does not have yet")                          \
    X(kErrVariableBeyondTable, 900070, "internal: a variable definition beyond the variable table")                   \
    X(kErrConfigTitleTooLong, 901000, "configuration file: the title is too long")                                    \
    X(kErrConfigDamaged, 901020, "configuration file: cut short, or screen size or thread mode out of range")         \
    X(kErrScriptListDamaged, 901030, "the script list is damaged")                                                    \
    X(kErrPackOpen, 901040, "internal: a pack archive cannot be opened or holds an unknown compression")

#define QV_DEFINE_ERROR_CODE(name, number, meaning) inline constexpr ErrorCode name = number;
QV_ERROR_CODES(QV_DEFINE_ERROR_CODE)
#undef QV_DEFINE_ERROR_CODE

// Every named code, for the checks that each has a text and a number of its own.
struct NamedErrorCode {
    const char* name;
    ErrorCode code;
    const char* meaning;
};
inline constexpr NamedErrorCode kNamedErrorCodes[] = {
#define QV_NAMED_ERROR_CODE(name, number, meaning) {#name, number, meaning},
    QV_ERROR_CODES(QV_NAMED_ERROR_CODE)
#undef QV_NAMED_ERROR_CODE
};

constexpr bool ErrorCodesDistinct() {
    for (size_t i = 0; i < std::size(kNamedErrorCodes); ++i)
        for (size_t j = i + 1; j < std::size(kNamedErrorCodes); ++j)
            if (kNamedErrorCodes[i].code == kNamedErrorCodes[j].code) return false;
    return true;
}
static_assert(ErrorCodesDistinct(), "two names share an ErrorCode");

}  // namespace runtime
