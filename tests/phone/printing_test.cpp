// The directory's function keys: the address card, the printed phone list in its three
// orders, the form letters with their file list and margin, and the dialer called by name.
#include "phone/printing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "phone/addresses.h"
#include "platform/input/keys.h"
#include "tests/phone/phone_fixture.h"
#include "tests/support/key_names.h"

namespace vortel::phone {
namespace {

// The printout as pages of lines.
using Page = std::vector<std::string>;

// Splits the raw printer bytes by two rules: CR LF ends a line and a form feed ends a page. A lone
// CR or LF stays inside its line as data. "a\r\nb\f" therefore gives one page holding "a" and "b",
// and a form feed right after another gives an empty page.
std::vector<Page> pages_of(const std::string& bytes) {
  std::vector<Page> pages;
  Page page;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\f') {
      if (!line.empty()) page.push_back(line);  // bytes after the last line end
      line.clear();
      pages.push_back(page);
      page.clear();
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      page.push_back(line);
      line.clear();
      // Steps over the LF of the pair, which would otherwise open the next line.
      ++i;
    } else {
      line += c;
    }
  }
  // A printout that doesn't end in a form feed still yields its last page, while one that does
  // gets no empty page after it.
  if (!line.empty()) page.push_back(line);
  if (!page.empty()) pages.push_back(page);
  return pages;
}

// A row past the end reads as an empty string, so a page that came out too short fails its
// comparison instead of being read out of bounds.
std::string at(const Page& page, std::size_t row) {
  return row < page.size() ? page[row] : std::string();
}

// Names are padded to a fixed width up to 99 (7 gives "F07" and "Name07"), so the tests can cut
// them out of a printed line by column. The extension and the address fields stay empty.
Contact contact(int i, std::string company, std::string number, bool selected = true) {
  const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
  return {"F" + n, "Name" + n, std::move(company), std::move(number), "", selected};
}

class Printing : public PhoneTest {
 protected:
  std::vector<Page> printed() { return pages_of(printer().bytes()); }
};

// Each contact takes three rows from row 6 on. The 19th starts at 6 + 18 * 3 = 60 and its address
// is on row 61, which makes 62 lines, so the 20th opens the second page.
TEST_F(Printing, TwentyContactsMakeTwoPagesWithTheirHeadings) {
  std::vector<Contact> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back(contact(i, "Co", " 215-555-0100"));
  twenty[0].address = "1 Main St";
  twenty[0].city = "Springfield";
  twenty[0].state = "IL";
  twenty[0].zip = "62701";
  twenty[0].ext = "12";
  write_directory(dir().path(), twenty);
  // F3 asks for the order, 1 answers it, and Esc leaves the directory so that the run returns
  // before the keys run out.
  keys({"F3", "1", "Esc"});
  ASSERT_TRUE(open_from_menu());
  const std::vector<Page> pages = printed();
  ASSERT_EQ(pages.size(), 2u) << printer().bytes();
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    const std::string head = at(pages[p], 0);
    // The heading is checked by column: the date from 0, the PHONEHEAD text set by the fixture
    // from 33, the page number from 71.
    EXPECT_EQ(head.substr(0, 9), " 12/22/26");
    EXPECT_EQ(head.substr(33, 13), "PHONE LISTING");
    // Cut without a length, so nothing may follow the page number.
    EXPECT_EQ(head.substr(71), "Page " + std::to_string(p + 1));
    EXPECT_EQ(at(pages[p], 2),
              " Company Name           Contact Name                      Phone Number    Ext.");
    EXPECT_EQ(at(pages[p], 3), " Address                       City  State  Zip");
    EXPECT_EQ(at(pages[p], 4), " " + std::string(79, '-'));
  }
  EXPECT_EQ(at(pages[0], 6),
            " Co                     F01 Name01                         215-555-0100   12  ");
  EXPECT_EQ(at(pages[0], 7), " 1 Main St                     Springfield IL  62701");
  EXPECT_EQ(at(pages[0], 60).substr(24, 10), "F19 Name19");
  EXPECT_EQ(pages[0].size(), 62u);  // the 19th contact's address line is the last
  EXPECT_EQ(at(pages[1], 6).substr(24, 10), "F20 Name20");
}

// By name the contacts run 01, 02, 03, and the keys 0 and 7 give that order too. By company
// (Alpha, Mid, Zeta) and by number (100, 200, 300) they run 02, 03, 01.
TEST_F(Printing, PhoneListOrders) {
  const std::vector<Contact> three = {contact(1, "Zeta", " 300-555-0100"),
                                      contact(2, "Alpha", " 100-555-0100"),
                                      contact(3, "Mid", " 200-555-0100")};
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> order;  // last names as printed; none when nothing prints
  };
  const Case cases[] = {
      {{"1"}, {"Name01", "Name02", "Name03"}}, {{"0"}, {"Name01", "Name02", "Name03"}},
      {{"7"}, {"Name01", "Name02", "Name03"}}, {{"2"}, {"Name02", "Name03", "Name01"}},
      {{"3"}, {"Name02", "Name03", "Name01"}}, {{"Esc"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front());
    // A desk of its own for each case keeps the printout and the files of one order out of the
    // next.
    testing::Scenario s(phone_options());
    testing::start_desk(s.rt());
    write_directory(s.dir().path(), three);
    std::vector<std::string> script = {"F3"};
    script.insert(script.end(), c.keys.begin(), c.keys.end());
    // Leaves the directory. In the last case the Esc before it has only closed the question about
    // the order.
    script.push_back("Esc");
    s.keys(testing::key_script(script));
    ASSERT_TRUE(s.run([](Runtime& r) { POPPHONE(r, false); }));
    std::vector<std::string> order;
    // A contact's first row comes every third row from 6. The name column starts at 24 and "F01 "
    // takes four characters, so the last name is the six characters from 28. Without pages the
    // list stays empty, as the Esc case expects.
    for (const Page& page : pages_of(s.printer().bytes()))
      for (std::size_t r = 6; r < page.size(); r += 3) order.push_back(page[r].substr(28, 6));
    EXPECT_EQ(order, c.order);
    // The temporary sort index must be gone after every choice, Esc included.
    EXPECT_FALSE(s.dir().exists("PHONETMP.NTX"));
  }
}

// Order 2 is chosen because it isn't the name order: giving up at the printer prompt must still
// remove the index and close the table.
TEST_F(Printing, APrinterLeftOffPrintsNothingAndLeavesNoSortIndex) {
  write_directory(dir().path(), {contact(1, "Zeta", ""), contact(2, "Alpha", "")});
  printer().set_ready(false);
  keys({"F3", "2", "Esc", "Esc"});  // Esc at the printer prompt
  ASSERT_TRUE(open_from_menu());
  EXPECT_EQ(printer().bytes(), "");
  EXPECT_FALSE(file_exists("PHONETMP.NTX"));
  EXPECT_EQ(rt().tables().current(), nullptr);
}

// Three contacts, of whom Al Baker alone is not selected, and one letter body for the file list to
// offer.
class Letters : public PhoneTest {
 protected:
  Letters() {
    write_directory(dir().path(), {{"Zoe", "Young", "Acme", "", "", true, "1 Main St",
                                    "Springfield", "IL", "62701"},
                                   {"Al", "Baker", "", "", "", false},
                                   {"Cy", "Dunn", "", "", "", true, "", "Dover", "DE", "19901"}});
    // The last byte, 1A, is the old end-of-file mark, which must not reach the paper.
    dir().write("LETTER.TXT", "Hello.\r\nBye.\r\n\x1A");
    // Would sort ahead of LETTER.TXT if the list took it in, and Enter would then pick the wrong
    // body.
    dir().write("LETTER.C", "not a letter");
  }
  // The answers go in the order of the questions: selected contacts only (Y or N), the body's
  // file, the margin. The closing Esc leaves the list.
  std::vector<Page> letters(std::initializer_list<std::string_view> answers) {
    keys({"F4"});
    keys(answers);
    keys({"Esc"});
    EXPECT_TRUE(open_from_menu());
    return pages_of(printer().bytes());
  }
};

// Of the name only the last name keeps its field width, so "Young" is followed by 15 - 5 = 10
// spaces. The company is padded to 20 and the address to 25, while the city is trimmed before the
// state.
TEST_F(Letters, SelectedOnlyWithTheLayoutAndTheBodyAtTheMargin) {
  const std::vector<Page> pages = letters({"Y", "Enter", "text:5", "Enter"});
  ASSERT_EQ(pages.size(), 2u) << printer().bytes();
  const std::string m(5, ' ');
  const Page& young = pages[1];  // the directory's order: Dunn, then Young
  EXPECT_EQ(at(young, 6), m + "December 22, 2026");
  EXPECT_EQ(at(young, 9), m + "Zoe Young" + std::string(10, ' '));
  EXPECT_EQ(at(young, 10), m + "Acme" + std::string(16, ' '));
  EXPECT_EQ(at(young, 11), m + "1 Main St" + std::string(16, ' '));
  EXPECT_EQ(at(young, 12), m + "Springfield IL  62701");
  EXPECT_EQ(at(young, 14), m + "Dear Zoe:");
  EXPECT_EQ(at(young, 15), m + "Hello.");
  EXPECT_EQ(at(young, 16), m + "Bye.");
  // No company: no line for it; a blank address still takes its line.
  const Page& dunn = pages[0];
  EXPECT_EQ(at(dunn, 9), m + "Cy Dunn" + std::string(11, ' '));
  EXPECT_EQ(at(dunn, 10), m + std::string(25, ' '));
  EXPECT_EQ(at(dunn, 11), m + "Dover DE  19901");
  EXPECT_EQ(at(dunn, 13), m + "Dear Cy:");
  // The margin is put back to 0, or the next printout would be shifted, and the table is closed
  // again.
  EXPECT_EQ(rt().printer().margin(), 0);
  EXPECT_EQ(rt().tables().current(), nullptr);
}

// The byte 8D before a line feed marks a line the editor wrapped. It has to print as an ordinary
// line end, with neither 8D nor 1A among the bytes sent.
TEST_F(Letters, ANotepadBodyPrintsItsWrappedLinesAndNotItsEndOfFileByte) {
  dir().write("LETTER.TXT", "Thank you for\x8D\nyour order.\r\n\x1A");
  const std::vector<Page> pages = letters({"Y", "Enter", "text:3", "Enter"});
  ASSERT_EQ(pages.size(), 2u) << printer().bytes();
  for (const Page& page : pages) {
    // Counted from the end of the page, because the body starts one row higher in the letter
    // without a company line.
    EXPECT_EQ(at(page, page.size() - 2), "   Thank you for");
    EXPECT_EQ(at(page, page.size() - 1), "   your order.");
  }
  EXPECT_EQ(printer().bytes().find_first_of("\x1A\x8D"), std::string::npos) << printer().bytes();
}

TEST_F(Letters, ABodyThatCannotBeReadOffersToTryAgain) {
  // F9, pressed at the margin, takes the chosen body away.
  static constexpr runtime::OperationEntry kTakeAway[] = {
      {"TAKEAWAY", 0, 3, [](Runtime& r, const runtime::Args&) {
         std::filesystem::remove(std::filesystem::path(r.tables().directory()) / "LETTER.TXT");
         return Value::nil();
       }}};
  rt().registry().add(kTakeAway);
  // The hot key works while the margin is being asked, so the file vanishes after it was chosen
  // and before it is read.
  rt().hot_keys().bind(key::kF9, runtime::OperationRef("TAKEAWAY"));
  // Y tries again (the file is still gone), x is no answer, N gives up the mailing and
  // the list stays open.
  keys({"F4", "N", "Enter", "F9", "text:5", "Enter", "Y", "x", "N"});
  EXPECT_FALSE(open_from_menu()) << shown();  // the script ends in the list
  EXPECT_EQ(row(1), "                                PHONE NUMBERS") << shown();
  EXPECT_EQ(row(0), "");  // the failure was seen with its question
  // The final N was read, so the script was used up to its end.
  EXPECT_EQ(rt().last_key(), 'N');
  EXPECT_EQ(printer().bytes(), "");
}

// With N at the first question Al Baker gets a letter too, and as the first by last name his is
// page 0.
TEST_F(Letters, EveryContactAndTheMarginsRange) {
  struct Case {
    std::vector<std::string> margin_keys;
    std::size_t margin;
  };
  const Case cases[] = {
      {{"text:0", "Enter"}, 0},
      {{"text:21", "Enter", "Esc"}, 10},  // refused, then left at 10
      {{"Esc"}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margin_keys.front());
    // The cases share one desk, so the letters of the case before have to be dropped first.
    printer().clear();
    std::vector<std::string> script = {"F4", "N", "Enter"};
    script.insert(script.end(), c.margin_keys.begin(), c.margin_keys.end());
    script.push_back("Esc");
    keys(testing::key_script(script));
    ASSERT_TRUE(open_from_menu());
    const std::vector<Page> pages = pages_of(printer().bytes());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(at(pages[0], 9), std::string(c.margin, ' ') + "Al Baker" + std::string(10, ' '));
  }
}

// Case doesn't matter to what is left out (phone.dbf, PHONE.NTX, b.Obj), and DBT goes even without
// a dot, while x.y.exe stays. The result is sorted by byte, which puts README before letter.doc.
TEST(LetterBodies, ProgramsTablesIndexesAndTheirPiecesAreLeftOut) {
  const std::vector<std::string> names = {"LETTER.TXT", "letter.doc", "LETTER.C", "phone.dbf",
                                          "PHONE.NTX",  "A.XEC",      "notes.db", "MEMO",
                                          "DBT",        "b.Obj",      "x.y.exe",  "README"};
  EXPECT_EQ(letter_bodies(names),
            (std::vector<std::string>{"LETTER.TXT", "MEMO", "README", "letter.doc", "x.y.exe"}));
}

class Card : public PhoneTest {
 protected:
  Card() { write_directory(dir().path(), {{"Al", "Baker", "Acme", " 215-555-1234", "12"}}); }
};

// F10 takes a picture of the card before anything is typed. The state needs no Enter, since its
// two letters fill the field and the zip follows. The pictures turn "springfield" into
// "Springfield" and "il" into "IL".
TEST_F(Card, EnteredWithItsPicturesAndStoredOnCtrlW) {
  snap_on(key::kF10);
  const testing::ScreenSnapshot before = snapshot();
  keys({"F2", "F10", "text:1 Main St", "Enter", "text:springfield", "Enter", "text:il",
        "text:62701", "Ctrl-W", "Esc"});
  ASSERT_TRUE(open_from_menu());
  // The card and the list must leave the screen as they found it.
  EXPECT_EQ(snapshot(), before);
  const Contact got = contacts().at(0);
  EXPECT_EQ(got.address, "1 Main St");
  EXPECT_EQ(got.city, "Springfield");
  EXPECT_EQ(got.state, "IL");
  EXPECT_EQ(got.zip, "62701");
  const screen::Screen& card = snaps().at(0);
  EXPECT_NE(testing::row_text(card, 6).find(kAddressHeading), std::string::npos);
  EXPECT_NE(testing::row_text(card, 8).find("Name:    Al Baker"), std::string::npos);
  EXPECT_NE(testing::row_text(card, 16).find("Phone:    215-555-1234        Ext: 12"),
            std::string::npos);
  EXPECT_EQ(testing::row_text(card, 22),
            "                Ctrl-W save edits         Esc exit without saving");
}

TEST_F(Card, ARefusedLockChangesNothingAndEscStoresNothing) {
  // Refuses one lock only, so the second F2 in the script meets no refusal.
  rt().tables().faults().refuse_locks = 1;
  snap_on(key::kF10);
  keys({"F2", "text:1 Main St", "Ctrl-W", "F10", "Space",  // refused
        "F2", "text:2 Side St", "Esc", "Esc"});
  ASSERT_TRUE(open_from_menu());
  bool shown = false;
  for (const screen::Screen& s : snaps())
    for (int r = 0; r < 25; ++r)
      shown = shown || testing::row_text(s, r).find(kCannotEditAddress) != std::string::npos;
  EXPECT_TRUE(shown);
  // Neither the address whose lock was refused nor the one left with Esc was stored.
  EXPECT_EQ(contacts().at(0).address, "");
}

TEST_F(Card, F5DialsTheNumberOnThePortAndPutsTheRowsBack) {
  rt().vars().set_public("COMM_PORT", Value::number(2));
  serial(2);  // the modem on the second port
  snap_on(key::kF10);
  keys({"F10", "F5", "Space", "F10", "Esc"});  // the space bar ends the wait
  ASSERT_TRUE(open_from_menu());
  // " 215-555-1234" is dialed as its digits with a 1 in front, and ATH0 hangs up once the wait is
  // over.
  EXPECT_EQ(serial(2).commands(), (std::vector<std::string>{"ATDT12155551234", "ATH0"}));
  ASSERT_EQ(snaps().size(), 2u);
  // The pictures were taken before F5 and after the space bar, and rows 19 to 24 must be the same
  // in both.
  for (int r = 19; r < 25; ++r) EXPECT_EQ(snaps()[0].row_text(r), snaps()[1].row_text(r)) << r;
}

}  // namespace
}  // namespace vortel::phone
