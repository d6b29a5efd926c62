// Printing a day: the heading, one line per appointment, comments wrapped at 50 columns
// under their appointment, blank entries passed over, and a new page with a fresh heading
// once the page is full.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/calendar/calendar_fixture.h"

namespace vortel::calendar::test {
namespace {

// A printed line: texts placed at their columns.
std::string line(std::initializer_list<std::pair<int, std::string>> texts) {
  std::string out;
  for (const auto& [col, text] : texts) {
    // Resizing pads with blanks up to the column, but it also cuts a text that already reaches
    // past it, so the columns must rise and the texts must not overlap. The date at column 1 ends
    // at 9 and is padded to 12 for the time.
    out.resize(static_cast<std::size_t>(col), ' ');
    out += text;
  }
  return out;
}

// The printed lines of one page, trailing blanks cut.
std::vector<std::string> lines_of(const std::string& page) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // Two line ends in a row yield an empty string for the blank line, while a line end at the very
  // end of the page adds nothing.
  while (at < page.size()) {
    std::size_t end = page.find("\r\n", at);
    if (end == std::string::npos) end = page.size();
    out.push_back(cut(page.substr(at, end - at)));
    at = end + 2;
  }
  return out;
}

// The text after the last form feed counts as a page even when empty, so two form feeds give three
// pages.
std::vector<std::string> pages_of(const std::string& bytes) {
  std::vector<std::string> pages;
  std::size_t at = 0;
  for (std::size_t ff; (ff = bytes.find('\f', at)) != std::string::npos; at = ff + 1)
    pages.push_back(bytes.substr(at, ff - at));
  pages.push_back(bytes.substr(at));
  return pages;
}

class Printing : public CalendarTest {
 protected:
  Printing() { today(ymd(2026, 12, 22)); }

  std::vector<std::string> heading(int page) {
    // The title is 34 characters long, so column 23 centres it on an 80-column line.
    const std::string title = "Appointments for December 22, 2026";
    return {line({{1, "12/22/26"}, {23, title}, {71, "Page " + std::to_string(page)}}), "",
            line({{1, "  Date"}, {12, "Time"}, {34, "Appointment Description"}}),
            line({{1, "--------"}, {12, "-----"}, {21, std::string(50, '-')}})};
  }
};

TEST_F(Printing, TheDayIsPrintedWithItsCommentsWrapped) {
  // The entries are stored out of order to show that printing goes by time. "  :  " comes first
  // because a blank sorts before a digit. Five nine-letter words with their spaces take 49
  // columns; a sixth would need 59, past the limit of 50, and so starts the next line.
  store({{ymd(2026, 12, 22), "10:00", "Lunch"},
         {ymd(2026, 12, 22), "09:00", "Dentist",
          "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg"},
         {ymd(2026, 12, 22), "     ", ""},
         {ymd(2026, 12, 22), "  :  ", "No time"},
         {ymd(2026, 12, 23), "08:00", "Next day"}});
  ASSERT_TRUE(calendar({"F2", "Y", "Esc"}));
  const std::vector<std::string> pages = pages_of(printer().bytes());
  ASSERT_EQ(pages.size(), 2u);  // the day's page and its closing form feed
  EXPECT_EQ(pages[1], "");
  std::vector<std::string> expected = heading(1);
  expected.insert(expected.end(),
                  {"", line({{1, "12/22/26"}, {12, "  :"}, {21, "No time"}}), "",
                   line({{1, "12/22/26"}, {12, "09:00"}, {21, "Dentist"}}),
                   line({{21, "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee"}}),
                   line({{21, "fffffffff ggggggggg"}}), "",
                   line({{1, "12/22/26"}, {12, "10:00"}, {21, "Lunch"}})});
  EXPECT_EQ(lines_of(pages[0]), expected);
  EXPECT_FALSE(rt().routed_to_printer());
}

TEST_F(Printing, WithoutCommentsAFullPageGoesOnOnTheNext) {
  std::vector<Appt> appts;
  // The hours run from 00 to 29, past the end of a day, only to give thirty times in rising order;
  // store() puts them in without the entry form's time check.
  for (int i = 0; i < 30; ++i)
    appts.push_back({ymd(2026, 12, 22), (i < 10 ? "0" : "") + std::to_string(i) + ":00", "Appt",
                     "a comment that is not printed"});
  store(appts);
  ASSERT_TRUE(calendar({"F2", "N", "Esc"}));
  const std::vector<std::string> pages = pages_of(printer().bytes());
  // Two printed pages and the empty rest after the closing form feed.
  ASSERT_EQ(pages.size(), 3u);
  const std::vector<std::string> first = lines_of(pages[0]);
  ASSERT_EQ(first.size(), 62u);  // rows 0 to 61: 29 appointments two rows apart from row 5
  EXPECT_EQ(first.back(), line({{1, "12/22/26"}, {12, "28:00"}, {21, "Appt"}}));
  std::vector<std::string> second = heading(2);
  second.insert(second.end(), {"", line({{1, "12/22/26"}, {12, "29:00"}, {21, "Appt"}})});
  EXPECT_EQ(lines_of(pages[1]), second);
}

TEST_F(Printing, EscAtAPrinterNotReadyPrintsNothing) {
  store({{ymd(2026, 12, 22), "10:00", "Lunch"}});
  printer().set_ready(false);
  calendar({"F2", "Y", "Esc"});
  // These rows must not hold the waiting message: Y answers the question about comments and Esc
  // then gives up at the printer.
  for (int r = 11; r <= 13; ++r) EXPECT_EQ(row(r).find("please wait"), std::string::npos);
  EXPECT_EQ(attr(14, 17), colour("*N/W"));  // the cell as it was
  EXPECT_FALSE(rt().routed_to_printer());
  EXPECT_TRUE(printer().jobs().empty());
  // A further run shows that the calendar still opens and closes after the abandoned printing.
  ASSERT_TRUE(calendar({"Esc"}));
}

TEST_F(Printing, ADayWithoutAppointmentsIsNotPrinted) {
  // Neither entry counts for the 22nd: one is live but on the day before, the other is on the day
  // but deleted.
  store({{ymd(2026, 12, 21)}, {ymd(2026, 12, 22), "10:00", "Gone", "", true}});
  ASSERT_TRUE(calendar({"F2", "F10", " ", "Esc"}));
  EXPECT_NE(snapped().find("No appointments for this date"), std::string::npos);
  EXPECT_TRUE(printer().jobs().empty());
}

}  // namespace
}  // namespace vortel::calendar::test
