// error_codes_test.cpp -- the named ErrorCodes against the texts that give
// them meaning: every name has a text, in the compiler's error-text file or
// built into the engine, and no two names share a number.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qvcc/writers.h"
#include "runtime/error_codes.h"
#include "runtime/error_texts.h"

namespace {

TEST(ErrorCodes, EveryNameHasATextAndANumberOfItsOwn) {
    std::vector<qvcc::ErrorText> texts;
    std::string err;
    ASSERT_TRUE(qvcc::ParseErrorTexts(qvcc::BuiltinErrorTextsSource(), texts, err)) << err;
    std::map<uint32_t, int> fileTexts;
    for (const auto& t : texts) ++fileTexts[t.code];

    std::map<runtime::ErrorCode, const char*> seen;
    for (const auto& c : runtime::kNamedErrorCodes) {
        SCOPED_TRACE(testing::Message() << c.name << " = " << c.code << " (" << c.meaning << ")");
        EXPECT_GE(c.code, 100000);
        EXPECT_LE(c.code, 999999);
        auto [it, fresh] = seen.emplace(c.code, c.name);
        EXPECT_TRUE(fresh) << "shares its number with " << it->second;

        // Built-in texts (and the notices) win over the game's error-text
        // file; every other code needs its text there.
        bool builtIn = c.code == runtime::kErrLicenseNotices;
        for (const auto& b : runtime::kBuiltinErrorTexts) builtIn = builtIn || b.code == c.code;
        EXPECT_TRUE(builtIn || fileTexts.count(uint32_t(c.code))) << "has no text";
        EXPECT_LE(fileTexts[uint32_t(c.code)], 1) << "has two texts in errors.txt";
    }
}

}  // namespace
