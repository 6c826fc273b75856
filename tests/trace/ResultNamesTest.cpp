// The names results and registry values are said by.
#include "ResultNames.h"

#include <gtest/gtest.h>

namespace {

// The article a count is read out with: "an 8-byte value", "an 11-byte".
TEST(ResultNamesTest, EachCountTakesTheArticleItIsReadOutWith)
{
    for (const unsigned long long an : {8ull, 11ull, 18ull, 80ull, 86ull, 800ull, 8000ull, 11000ull, 18000000ull}) {
        EXPECT_STREQ(ResultNames::Article(an), "an") << an;
    }
    for (const unsigned long long a : {0ull, 1ull, 2ull, 7ull, 12ull, 100ull, 110ull, 180ull, 1000ull, 1100ull}) {
        EXPECT_STREQ(ResultNames::Article(a), "a") << a;
    }
}

} // namespace
