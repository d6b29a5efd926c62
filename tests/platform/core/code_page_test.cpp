/*
 * Checks how a code page is found, by its mark byte or by name, and how text passes between its
 * bytes, UTF-8 and the screen's code page 437. The directions differ in strictness. Converting
 * into a page with from_utf8 or from_437 gives no value when a character is lacking and reports
 * that character, so stored text is not silently changed. Converting for display with to_utf8 or
 * to_437 always yields text, with a replacement character, a similar letter or a question mark
 * where needed.
 */
#include "platform/core/code_page.h"

#include <gtest/gtest.h>

namespace vortel {
namespace {

// An unknown name is recorded as a failure and 437 stands in for it, so the caller gets a valid
// reference and the remaining cases still run.
const CodePage& page(std::string_view name) {
  const CodePage* cp = CodePage::named(name);
  EXPECT_NE(cp, nullptr) << name;
  return cp != nullptr ? *cp : CodePage::cp437();
}

TEST(CodePage, MarksAndNamesFindTheirPage) {
  const struct {
    std::uint8_t mark;
    const char* page;
  } marks[] = {{0x00, "437"},  {0x01, "437"},  {0x1B, "437"}, {0x02, "850"}, {0x03, "1252"},
               {0x57, "1252"}, {0x64, "852"},  {0x65, "866"}, {0x66, "865"}, {0xC8, "1250"},
               {0xC9, "1251"}, {0xCA, "1254"}, {0xCB, "1253"}};
  for (const auto& m : marks) {
    SCOPED_TRACE(m.mark);
    ASSERT_NE(CodePage::of_mark(m.mark), nullptr);
    EXPECT_EQ(CodePage::of_mark(m.mark)->name(), m.page);
  }
  // An unknown mark gives null rather than a default page, so callers must check. A mark of 0 is
  // different: it counts as 437.
  EXPECT_EQ(CodePage::of_mark(0x9A), nullptr);
  const struct {
    const char* name;
    const char* page;
  } names[] = {{"UTF-8", "UTF-8"},     {"utf8", "UTF-8"},     {"1252", "1252"},
               {"CP1252", "1252"},     {"ANSI 1251", "1251"}, {"windows-1250", "1250"},
               {"ISO-8859-1", "1252"}, {"LATIN1", "1252"},    {"IBM850", "850"},
               {" 437 ", "437"},       {"cp866", "866"}};
  // Case, surrounding blanks and prefixes such as CP, IBM, ANSI and windows- do not matter.
  // ISO-8859-1 and LATIN1 both lead to 1252.
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(page(n.name).name(), n.page);
  }
  EXPECT_EQ(CodePage::named("EBCDIC"), nullptr);
  EXPECT_EQ(CodePage::named("1255"), nullptr);
}

TEST(CodePage, TextGoesToUnicodeAndBack) {
  const struct {
    const char* page;
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"437", "M\x81ller \xC9\xCD\xBB", "Müller ╔═╗"},
      {"850", "M\x81ller \x9D", "Müller Ø"},
      {"1252", "M\xFCller \x80 \x9A", "Müller € š"},
      {"1250", "\x8A\x9A \xF8", "Šš ř"},
      {"1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"866", "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},
      {"1253", "\xC1\xE8\xDE\xED\xE1", "Αθήνα"},
      {"1254", "\xDE\xFD", "Şı"},
      {"852", "\xA6\xA7", "Žž"},
      {"865", "\x9B\x9D", "øØ"},
      {"UTF-8", "M\xC3\xBCller", "Müller"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const CodePage& cp = page(c.page);
    EXPECT_EQ(cp.to_utf8(c.bytes), c.utf8);
    EXPECT_EQ(cp.from_utf8(c.utf8), c.bytes);
  }
  // Control bytes show as the screen's glyphs in every page, and come back as themselves.
  for (const char* name : {"1252", "UTF-8", "866"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(page(name).to_utf8("a\x1b[2J\x07"), "a←[2J•");
    EXPECT_EQ(page(name).from_utf8("\r\n\t"), "\r\n\t");
  }
  // The expected literal is in two pieces because a hex escape takes every hex digit after it:
  // "\x1bb" would be read as one escape.
  EXPECT_EQ(page("1252").from_utf8("a←b"),
            "a\x1b"
            "b");
  // Bytes a page leaves undefined, and text that is not UTF-8.
  EXPECT_EQ(page("1252").to_utf8("\x81"), "\xEF\xBF\xBD");
  EXPECT_EQ(page("UTF-8").to_utf8("a\xC3"), "a\xEF\xBF\xBD");
}

TEST(CodePage, ACharacterAPageLacksIsRefusedNeverReplaced) {
  const struct {
    const char* page;
    const char* utf8;
    char32_t missing;
  } cases[] = {
      {"437", "Preis 5 €", U'€'},        {"1252", "Łódź", U'Ł'}, {"850", "Привет", U'П'},
      {"1251", "Müller", U'ü'},          {"866", "ü", U'ü'},     {"1252", "x\xC3", 0xFFFD},
      {"UTF-8", "\xED\xA0\x80", 0xFFFD},  // a surrogate is no character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    // Reset for each case, so a character reported by the case before cannot pass for this one.
    // Malformed UTF-8 is reported as U+FFFD, since there is no real character to name.
    char32_t missing = 0;
    EXPECT_FALSE(page(c.page).from_utf8(c.utf8, &missing));
    EXPECT_EQ(missing, c.missing);
  }
}

TEST(CodePage, TheDeskSeesTheNearestGlyph) {
  const struct {
    const char* page;
    const char* bytes;
    const char* shown;  // in code page 437
  } cases[] = {
      {"1252", "M\xFCller", "M\x81ller"},  // the same letter in 437
      {"1250",
       "\x8A"
       "koda",
       "Skoda"},                   // Š has no 437 glyph: S
      {"1251", "\xCF\xF0", "??"},  // no Cyrillic in 437
      {"UTF-8", "Z\xC3\xBCrich", "Z\x81rich"},
      {"1252", "a\r\nb", "a\r\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(page(c.page).to_437(c.bytes), c.shown);
  }
  EXPECT_EQ(page("1252").from_437("M\x81ller"), "M\xFCller");
  EXPECT_EQ(page("UTF-8").from_437("\xC9\xCD"), "╔═");
  char32_t missing = 0;
  EXPECT_FALSE(page("1252").from_437("\xC9", &missing));  // ╔ is not in 1252
  EXPECT_EQ(missing, U'╔');
}

// The cut is the largest character boundary not past the limit. "aü" is 61 C3 BC: a limit of 2
// falls inside the ü and moves back to 1, while 3 takes it whole. In a single-byte page the limit
// stands as given.
TEST(CodePage, CutsFallBetweenCharacters) {
  EXPECT_EQ(page("UTF-8").cut_point("aü", 2), 1u);
  EXPECT_EQ(page("UTF-8").cut_point("aü", 3), 3u);
  EXPECT_EQ(page("UTF-8").cut_point("a€b", 3), 1u);
  EXPECT_EQ(page("1252").cut_point("abc", 2), 2u);
}

}  // namespace
}  // namespace vortel
