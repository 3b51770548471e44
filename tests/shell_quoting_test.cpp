// The options a failed open suggests are pasted into a shell, so each must
// come out as one word with its text unchanged.
#include "player/open_failure.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellQuoting, QuotesOnlyWhatAShellWouldSplitOrExpand) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    for (const Case& test : {Case{"Work=DIR", "Work=DIR"}, Case{"Ram Disk=DIR", "'Ram Disk=DIR'"},
                             Case{"Bob's Disk=DIR", "'Bob'\\''s Disk=DIR'"}, Case{"$HOME=DIR", "'$HOME=DIR'"},
                             Case{"A*=DIR", "'A*=DIR'"}, Case{"", "''"},
                             Case{"df0:=x/y_z-1.2,@%+", "df0:=x/y_z-1.2,@%+"}}) {
        EXPECT_EQ(flickwright::player::ShellQuoted(test.text), test.quoted) << test.text;
    }
}

}  // namespace
