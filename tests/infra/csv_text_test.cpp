#include "infra/csv_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorix {
namespace {

TEST(CsvText, CommaTextQuotesBlanksControlsQuotesAndCommas) {
  const struct {
    std::string item, written;
  } cases[] = {{"", ""},
               {"A1", "A1"},
               {"leaf sample", "\"leaf sample\""},
               {"1,5", "\"1,5\""},
               {"say \"hi\"", "\"say \"\"hi\"\"\""},
               {"tab\there", "\"tab\there\""},
               {"line\nend", "\"line\nend\""},
               {"Gr\xC3\xBCn", "Gr\xC3\xBCn"},
               {"semi;colon", "semi;colon"}};
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.item, TCsvQuoting::csvBlanks), c.written) << c.item;
  EXPECT_EQ(CsvLine({"a", "", "b c", ""}, TCsvQuoting::csvBlanks), "a,,\"b c\",");
}

TEST(CsvText, GridFieldsAreQuotedForSeparatorsQuotesAndLineBreaks) {
  const struct {
    std::string field, written;
  } cases[] = {{"", ""},
               {"a b", "a b"},
               {"1,5", "\"1,5\""},
               {"x\"y", "\"x\"\"y\""},
               {"cr\r", "\"cr\r\""},
               {"lf\n", "\"lf\n\""},
               {"tab\t", "tab\t"}};
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.field), c.written) << c.field;
  EXPECT_EQ(CsvLine({"a b", "1,5", ""}), "a b,\"1,5\",");
}

TEST(CsvText, SplitFieldsHonourQuotes) {
  EXPECT_EQ(SplitCsvFields("a,\"b,c\",\"say \"\"hi\"\"\",,d e"),
            (std::vector<std::string>{"a", "b,c", "say \"hi\"", "", "d e"}));
  EXPECT_EQ(SplitCsvFields(""), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitCsvFields("\"open,end"), (std::vector<std::string>{"open,end"}));
}

TEST(CsvText, QuotedFieldsSplitBackToWhatWasWritten) {
  const std::vector<std::string> fields = {"plain", "a, b", "say \"hi\"", "", "x y"};
  for (const TCsvQuoting q : {TCsvQuoting::csvSeparators, TCsvQuoting::csvBlanks})
    EXPECT_EQ(SplitCsvFields(CsvLine(fields, q)), fields);
}

}  // namespace
}  // namespace quorix
