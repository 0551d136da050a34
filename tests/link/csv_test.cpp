/*
 * Checks that csvText quotes a cell holding a comma, quote or line break and doubles the quotes
 * inside it. It also puts an apostrophe before text that starts with =, +, -, @, tab or carriage
 * return, and applies both rules when both are needed. csvNumber leaves numbers bare, and the row
 * helpers join cells with commas and end each row with CRLF.
 */
#include "csv.h"

#include <gtest/gtest.h>

using namespace qndt;

TEST(Csv, QuotesWhatMustBeAndKeepsFormulasAsText)
{
    const std::pair<const char*, const char*> texts[] = {
        {"", ""},
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        // What a spreadsheet would run, shown as text instead.
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"http://evil\",\"x\")", "\"'=HYPERLINK(\"\"http://evil\"\",\"\"x\"\")\""},
        // Only at the start.
        {"a=1", "a=1"},
        {"[2017FF49]", "[2017FF49]"},
        {"'=1", "'=1"},
    };
    for (const auto& [text, cell] : texts)
        EXPECT_EQ(csvText(QString::fromLatin1(text)), QString::fromLatin1(cell)) << text;
    // A number is a number.
    EXPECT_EQ(csvNumber("-5"), "-5");
    EXPECT_EQ(csvNumber("1.5"), "1.5");
    // An empty QString becomes an empty last cell, so the row ends in a comma before CRLF.
    EXPECT_EQ(csvRow({csvText("=x"), csvNumber("-2"), QString()}), "'=x,-2,\r\n");
    EXPECT_EQ(csvTextRow({"a", "-b"}), "a,'-b\r\n");
}
