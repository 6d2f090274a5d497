// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LengthUnits.h"
#include "platform/NumberFormat.h"

#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace morvaine;

// Each case pairs a value with one of the local separator sets, which the Case fields hold by
// reference. Zero, any value that rounds to zero, and -0.001 all format as empty text, so a
// negative value that rounds away also loses its minus sign. Rounding happens before grouping, so
// 999.999 becomes 1000 and only then gains its "," to give "1,000".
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
    // Streaming the value names the failing case in gtest's output.
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.separators), c.text) << c.value;
}

TEST(NumberFormat, SeparatorsComeFromTheUserLocale)
{
    using morvaine::test::ScopedEnv;
    {
        // The variable is set only inside the braces, so the locale check after the block sees the
        // environment without it. Under the C locale the result is "." with no thousands separator
        // at all.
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
    // newlocale serves only as a probe for whether de_DE.UTF-8 is installed. It returns
    // locale_t(0) when it is not, and the probe is freed at once because the test never uses it.
    locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(0));
    if (german == locale_t(0))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    freelocale(german);
    // The environment is changed only after the probe, so a skipped test leaves LC_ALL alone.
    ScopedEnv all("LC_ALL", std::string("de_DE.UTF-8"));
    const NumberSeparators de = UserNumberSeparators();
    EXPECT_EQ(de.Decimal, ",");
    EXPECT_EQ(de.Thousands, ".");
}

// ReadNumber stops at the first character that cannot extend the number and yields 0 when no
// digits were read. A grouping separator is accepted only when exactly three digits follow it:
// "1,23" and "1,2345" stop at 1, "12," stops at 12 and ",123" reads nothing. With the "none" set,
// "," is neither the decimal point nor a grouping mark, so "1,5" reads as 1.
TEST(NumberFormat, ReadingTakesTheLongestLeadingNumber)
{
    const NumberSeparators english{".", ","};
    const NumberSeparators german{",", "."};
    const NumberSeparators french{",", "\u202f"};
    const NumberSeparators none{".", ""};
    struct Case {
        const char* text;
        const NumberSeparators& separators;
        double value;
    } cases[] = {
        {"10", english, 10},
        {"  \t15.5cm", english, 15.5},    // white space skipped, the rest ignored
        {".5", english, 0.5},
        {"5.", english, 5},
        {"-2.25", english, -2.25},
        {"+3", english, 3},
        {"1e2", english, 100},
        {"2.5E-1x", english, 0.25},
        {"7e", english, 7},               // an exponent needs digits
        {"1.2.3", english, 1.2},          // one decimal point
        {"abc", english, 0},
        {"", english, 0},
        {".", english, 0},
        {"-", english, 0},
        {"x12", english, 0},
        {"1,234.5", english, 1234.5},     // as FormatNumber writes it
        {"1,234,567.89", english, 1234567.89},
        {"1,23", english, 1},             // not a group of three: the number ends
        {"1,2345", english, 1},
        {"12,", english, 12},
        {",123", english, 0},
        {"1.234,5", german, 1234.5},
        {"10,5", german, 10.5},
        {"10.5", german, 10},             // "." groups in German, by threes only
        {"10.500", german, 10500},
        {"1\u202f234,5", french, 1234.5},
        {"1,5", none, 1},
    };
    // EXPECT_DOUBLE_EQ allows a few ULPs, so 1234567.89 passes although it has no exact binary
    // form.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ReadNumber(c.text, c.separators), c.value) << c.text;
    // Out of range stays a number: the callers clamp it.
    EXPECT_TRUE(std::isinf(ReadNumber("1e999", english)));
}

// Every card unit value from 1 to 300000 must read back exactly after being shown in cm. For
// example, 1007 units give 10.07 cm, which is shown as "10.07" and read back as 1007.
TEST(NumberFormat, LengthsReadBackAsTheyWereShown)
{
    // The German set makes "." a grouping mark, so values over 1000 also exercise the rule that
    // groups hold three digits.
    for (const NumberSeparators& s : {NumberSeparators{".", ","}, NumberSeparators{",", "."}}) {
        for (int32_t units = 1; units <= 300000; ++units) {
            const std::string text = FormatNumber(CardUnitsToCm(units), s);
            // ASSERT stops the loop at the first mismatch instead of reporting up to 600000
            // failures.
            ASSERT_EQ(CmToCardUnits(ReadNumber(text, s)), units) << text;
        }
    }
}

TEST(LengthUnits, Conversions)
{
    // The cases show 100 card units per cm, with any fraction past the hundredth dropped: 10.009
    // gives 1000 and 0.005 gives 0, yet 0.29 gives 29. Out-of-range results clamp to ±INT32_MAX,
    // with -1e300 giving -INT32_MAX rather than INT32_MIN. Infinity clamps like a large number and
    // NaN gives 0. 21474836.47 cm is exactly INT32_MAX units.
    struct Case {
        double cm;
        int32_t units;
    } cases[] = {
        {10, 1000}, {15, 1500}, {0.29, 29}, {10.07, 1007}, {0.005, 0}, {10.009, 1000},
        {-0.29, -29}, {0, 0}, {1e300, INT32_MAX}, {-1e300, -INT32_MAX}, {21474836.47, INT32_MAX},
        {std::numeric_limits<double>::infinity(), INT32_MAX}, {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CmToCardUnits(c.cm), c.units) << c.cm;
    EXPECT_DOUBLE_EQ(UnitFactor(LengthUnit::Cm, LengthUnit::Inch), 0.39370078740157479);
    EXPECT_DOUBLE_EQ(UnitFactor(LengthUnit::Inch, LengthUnit::Cm), 2.54);
    EXPECT_DOUBLE_EQ(UnitFactor(LengthUnit::Inch, LengthUnit::Inch), 1);
    EXPECT_DOUBLE_EQ(ToCm(5.91, LengthUnit::Inch), 5.91 * 2.54);
    EXPECT_DOUBLE_EQ(ToCm(5.91, LengthUnit::Cm), 5.91);
    // 10 cm is 3.937 inches, shown with two decimals as "3.94".
    EXPECT_EQ(FormatNumber(10 * CmToInch, {".", ","}), "3.94");
    // 254 units per inch follows from 100 units per cm times 2.54. At 72 points per inch, that
    // makes each point 254/72 units.
    EXPECT_EQ(CardUnitsPerInch, 254);
    EXPECT_DOUBLE_EQ(CardUnitsPerPoint * 72, 254);
}

// Leading white space and a sign are accepted, but the rest of the text must be digits that fit in
// int32_t. Trailing white space, a decimal point, a lone sign, and 2147483648 (one past INT32_MAX)
// are all rejected, and the message quotes the text exactly as it was given.
TEST(StrToInt, ReadsWholeNumbersOrNamesTheText)
{
    EXPECT_EQ(StrToInt("10"), 10);
    EXPECT_EQ(StrToInt("  -5"), -5);
    EXPECT_EQ(StrToInt("+127"), 127);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    for (const char* bad : {"", " ", "12a", "1.5", "5 ", "-", "2147483648", "99999999999999999999"}) {
        try {
            StrToInt(bad);
            // This line is reached only if StrToInt returned instead of throwing.
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
        }
    }
}
