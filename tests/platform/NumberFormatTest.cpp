#include "platform/NumberFormat.h"

#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <locale.h>

using namespace morvaine;

TEST(NumberFormat, HashPatternWithTwoDecimals)
{
    const NumberSeparators english{".", ","};
    const NumberSeparators german{",", "."};
    const NumberSeparators french{",", "\u202f"};
    const NumberSeparators none{".", ""};
    struct Case {
        double value;
        const NumberSeparators& separators;
        const char* text;
    } cases[] = {
        {0, english, ""},
        {0.004, english, ""},          // rounds to zero
        {0.005, english, ".01"},       // halves go away from zero
        {0.5, english, ".5"},          // no leading zero
        {0.29, english, ".29"},        // 0.28999... in binary
        {9, english, "9"},             // trailing ".00" dropped
        {5.5, english, "5.5"},         // trailing zero dropped
        {15, english, "15"},
        {10.1, english, "10.1"},
        {999.999, english, "1,000"},   // rounding carries into the grouping
        {1234.5, english, "1,234.5"},
        {1234567.891, english, "1,234,567.89"},
        {21474836.47, english, "21,474,836.47"}, // the largest card side
        {-1234.5, english, "-1,234.5"},
        {-0.001, english, ""},
        {1234.5, german, "1.234,5"},
        {1234.5, french, "1\u202f234,5"},
        {1234.5, none, "1234.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.separators), c.text) << c.value;
}

TEST(NumberFormat, SeparatorsComeFromTheUserLocale)
{
    using morvaine::test::ScopedEnv;
    {
        ScopedEnv all("LC_ALL", std::string("C"));
        const NumberSeparators c = UserNumberSeparators();
        EXPECT_EQ(c.Decimal, ".");
        EXPECT_EQ(c.Thousands, "");
    }
    // The process's own locale is not changed by asking.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(NumberFormat, GermanSeparators)
{
    using morvaine::test::ScopedEnv;
    locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(0));
    if (german == locale_t(0))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    freelocale(german);
    ScopedEnv all("LC_ALL", std::string("de_DE.UTF-8"));
    const NumberSeparators de = UserNumberSeparators();
    EXPECT_EQ(de.Decimal, ",");
    EXPECT_EQ(de.Thousands, ".");
}

TEST(StrToInt, ReadsWholeNumbersOrNamesTheText)
{
    EXPECT_EQ(StrToInt("10"), 10);
    EXPECT_EQ(StrToInt("  -5"), -5);
    EXPECT_EQ(StrToInt("+127"), 127);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    for (const char* bad : {"", " ", "12a", "1.5", "5 ", "-", "2147483648", "99999999999999999999"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
        }
    }
}
