// base_test.cpp -- Shift-JIS scanning, the checksums and the random generator.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "base/hash.h"
#include "base/mt19937.h"
#include "base/sjis.h"
#include "base/utf8_sjis.h"

namespace {

// "表" is 0x95 0x5C: its trail byte is a backslash. "ソ" is 0x83 0x5C.
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";

TEST(Sjis, CaseAndSeparatorRulesStepOverDoubleByteCharacters) {
    struct Case {
        std::string in, lower, slashToBack;
    } cases[] = {
        {"ABC\\Def", "abc\\def", "ABC\\Def"},
        {"A/" + kHyou + "/B", "a/" + kHyou + "/b", "A\\" + kHyou + "\\B"},
        // 0x82 0x60 is a full-width "Ａ": its trail byte 'A'-like 0x60 stays.
        {"\x82\x60Z", "\x82\x60z", "\x82\x60Z"},
        // A half-width katakana byte (0xA1..0xDF) also starts a pair here.
        {"\xB1" "A", "\xB1" "A", "\xB1" "A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::AsciiLower(c.in), c.lower);
        std::string s = c.in;
        base::ReplaceSingleByte(s, '/', '\\');
        EXPECT_EQ(s, c.slashToBack);
    }
}

TEST(Sjis, TrailByteBackslashIsNotASeparator) {
    EXPECT_FALSE(base::EndsWithSingleByte("c:\\game\\" + kSo, '\\'));
    EXPECT_TRUE(base::EndsWithSingleByte("c:\\game\\" + kSo + "\\", '\\'));
    EXPECT_EQ(base::FindLastSingleByte("a\\" + kHyou, '\\'), 1u);
    std::string s = "x\\" + kHyou;
    base::ReplaceSingleByte(s, '\\', ':');
    EXPECT_EQ(s, "x:" + kHyou);
}

TEST(Sjis, BoundedCopyNeverSplitsACharacter) {
    char buf[4];
    EXPECT_EQ(base::CopyBounded(buf, sizeof buf, "a" + kHyou + "b"), 3u);
    EXPECT_EQ(std::string(buf), "a" + kHyou);
    EXPECT_EQ(base::CopyBounded(buf, 3, "a" + kHyou), 1u);
    EXPECT_EQ(std::string(buf), "a");
}

// Every two-byte code reads back as glibc's code page 932 converter reads it,
// except the duplicate codes whose character has another code in the table
// (those print as '?'); bytes that form no character print as '?'.
TEST(Sjis, ToUtf8AgreesWithTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ASSERT_NE(cd, iconv_t(-1));
    int compared = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string in{char(lead), char(trail)};
            char want[8];
            char* from = const_cast<char*>(in.data());
            char* to = want;
            size_t inLeft = 2, outLeft = sizeof want;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &from, &inLeft, &to, &outLeft) == size_t(-1)) continue;
            const std::string expected(want, to);
            std::string got;
            if (base::SjisToUtf8(in, got)) {
                EXPECT_EQ(got, expected) << std::hex << lead << trail;
                ++compared;
            } else {
                std::string back;
                ASSERT_TRUE(base::Utf8ToSjis(expected, back)) << std::hex << lead << trail;
                EXPECT_NE(back, in) << std::hex << lead << trail;
            }
        }
    }
    iconv_close(cd);
    EXPECT_GT(compared, 7000);
    struct Case { std::string in, out; bool ok; };
    const Case cases[] = {
        {"ErrorCode = 1", "ErrorCode = 1", true},
        {"\xB1", "\uFF71", true},            // half-width katakana
        {"a\x93", "a?", false},                // lead byte at the end
        {"\x80\xA0", "??", false},
        {"\x93\xFA\x96\x7B", "\u65E5\u672C", true},
    };
    for (const Case& c : cases) {
        std::string got;
        EXPECT_EQ(base::SjisToUtf8(c.in, got), c.ok) << c.in;
        EXPECT_EQ(got, c.out) << c.in;
    }
}

TEST(Hash, Crc32MatchesTheZlibCheckValue) {
    EXPECT_EQ(base::Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(base::Crc32(""), 0u);
    // Continuing a CRC over pieces gives the CRC of the whole.
    uint32_t part = base::Crc32(0, "12345", 5);
    EXPECT_EQ(base::Crc32(part, "6789", 4), 0xCBF43926u);
}

TEST(Hash, MurmurHash2KnownValuesAndTailBytes) {
    EXPECT_EQ(base::MurmurHash2("", 0), 0u);
    // Every tail length must change the hash.
    std::string s = "abcdefgh";
    for (size_t n = 1; n <= s.size(); ++n)
        EXPECT_NE(base::MurmurHash2(s.substr(0, n)), base::MurmurHash2(s.substr(0, n - 1))) << n;
    EXPECT_NE(base::MurmurHash2("abc", 0), base::MurmurHash2("abc", 1));
}

TEST(Mt19937, MatchesTheReferenceSequence) {
    base::Mt19937 mt;
    base::MtSeed(mt, 5489);
    EXPECT_EQ(base::MtNext(mt), 3499211612u);
    EXPECT_EQ(base::MtNext(mt), 581869302u);
    for (int i = 2; i < 9999; ++i) base::MtNext(mt);
    EXPECT_EQ(base::MtNext(mt), 4123659995u);  // the 10000th output
}

}  // namespace
