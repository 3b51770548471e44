// Text printed for a user: movie names (Latin-1) and the host's own paths
// (UTF-8) come out as UTF-8 with every control character as \xHH.
#include <string>

#include <gtest/gtest.h>

#include "files/printable_text.h"

namespace {

struct PrintCase {
    const char* given;
    const char* printed;
};

TEST(PrintableText, MovieTextIsLatin1WithControlsEscaped) {
    for (const PrintCase& text : {
             PrintCase{"Work", "Work"},
             PrintCase{"x\x1B]0;t\x07\x1B[2K\rplayed OK\n", "x\\x1B]0;t\\x07\\x1B[2K\\x0Dplayed OK\\x0A"},
             PrintCase{"\x01\x1F\x20\x7E\x7F", "\\x01\\x1F ~\\x7F"},
             // The C1 range is control characters too; from A0 on, letters and signs.
             PrintCase{"\x80\x85\x9B\x9F", "\\x80\\x85\\x9B\\x9F"},
             PrintCase{"\xA0\xC4\xD7\xDF\xE4\xFF", "\xC2\xA0\xC3\x84\xC3\x97\xC3\x9F\xC3\xA4\xC3\xBF"},
         }) {
        EXPECT_EQ(flickwright::files::PrintableText(text.given), text.printed) << text.printed;
    }
    EXPECT_EQ(flickwright::files::PrintableText(std::string("a\0b", 3)), "a\\x00b");
}

TEST(PrintableText, HostTextKeepsUtf8AndEscapesTheRest) {
    for (const PrintCase& text : {
             PrintCase{"/home/ren\xC3\xA9/K\xC3\xBCnste", "/home/ren\xC3\xA9/K\xC3\xBCnste"},
             PrintCase{"\xF0\x9F\x8E\x9E film", "\xF0\x9F\x8E\x9E film"},
             PrintCase{"dir\x1B[2J\n", "dir\\x1B[2J\\x0A"},
             PrintCase{"caf\xE9", "caf\\xE9"},                      // Latin-1, not UTF-8
             PrintCase{"\xC2\x85 \xC2\xA0", "\\xC2\\x85 \xC2\xA0"},  // C1 NEL spelled in UTF-8
             PrintCase{"\xC0\xAF", "\\xC0\\xAF"},                    // an overlong "/"
             PrintCase{"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
             PrintCase{"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
             PrintCase{"cut \xE2\x82", "cut \\xE2\\x82"},
             PrintCase{"\xE2\x82\xAC", "\xE2\x82\xAC"},
         }) {
        EXPECT_EQ(flickwright::files::PrintablePath(text.given), text.printed) << text.printed;
    }
}

}  // namespace
