// The code pages that tables written by other programs are kept in: the single-byte PC
// and Windows code pages (437, 850, 852, 865, 866, 1250 to 1254) and UTF-8. A table's
// text is decoded from its code page to Unicode for output, encoded back into it on
// write, and shown on the desk's screen, which holds code page 437, through the nearest
// 437 glyph. A character a code page cannot hold is refused, never stored as another.
//
// Control bytes (0-31, 127) decode as the PC screen's glyphs in every code page, as they
// do in 437, so that text from a table never acts as a control code on a terminal; the
// glyphs encode back to the control bytes where the code page has no character of its
// own for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vortel {

class CodePage {
 public:
  enum class Id : std::uint8_t {
    k437,
    k850,
    k852,
    k865,
    k866,
    k1250,
    k1251,
    k1252,
    k1253,
    k1254,
    kUtf8
  };

  // The code page named as GDAL's .cpg files and the usual tools name them ("UTF-8",
  // "1252", "CP1252", "WINDOWS-1252", "ISO-8859-1", "LATIN1", "437", "IBM850", "ANSI 1251"),
  // in any case; nothing for a name not known here.
  static const CodePage* named(std::string_view name);
  // The code page of a table's language driver mark (header byte 29); nothing for a mark
  // not known here. 0 and the dBASE drivers of code page 437 give 437.
  static const CodePage* of_mark(std::uint8_t mark);
  static const CodePage& cp437();
  static const CodePage& get(Id id);

  Id id() const { return id_; }
  bool is_utf8() const { return id_ == Id::kUtf8; }
  bool is_437() const { return id_ == Id::k437; }
  // "437", "1252", "UTF-8".
  std::string_view name() const { return name_; }
  // The mark this code page is written as (437: 0x01; UTF-8 has none: 0).
  std::uint8_t mark() const { return mark_; }

  // Bytes of this code page as UTF-8. Invalid UTF-8 and bytes the code page leaves
  // undefined become U+FFFD.
  std::string to_utf8(std::string_view bytes) const;
  // UTF-8 as bytes of this code page; nothing, with the first character it cannot hold in
  // *missing, when there is one. Invalid UTF-8 is refused the same way (U+FFFD).
  std::optional<std::string> from_utf8(std::string_view utf8, char32_t* missing = nullptr) const;

  // Between this code page and 437 for the desk: to_437() shows every character through
  // the nearest 437 glyph ('?' when there is none); from_437() gives this code page's bytes
  // for text in 437, or nothing with the character it cannot hold.
  std::string to_437(std::string_view bytes) const;
  std::optional<std::string> from_437(std::string_view cp437, char32_t* missing = nullptr) const;

  // Bytes of this code page as bytes of `target`, control bytes kept as they are; nothing,
  // with the character `target` cannot hold in *missing, when there is one.
  std::optional<std::string> recode(const CodePage& target, std::string_view bytes,
                                    char32_t* missing = nullptr) const;

  // Where a text of at most `max` bytes can be cut without splitting a character: `max`
  // for a single-byte page, the start of the character that `max` falls into for UTF-8.
  std::size_t cut_point(std::string_view bytes, std::size_t max) const;

 private:
  CodePage(Id id, std::string_view name, std::uint8_t mark, const char16_t* upper)
      : id_(id), name_(name), mark_(mark), upper_(upper) {}
  char32_t decode_byte(std::uint8_t b) const;
  std::optional<std::uint8_t> encode_char(char32_t c) const;
  friend struct CodePageTables;

  Id id_;
  std::string_view name_;
  std::uint8_t mark_;
  const char16_t* upper_;  // bytes 128-255; nullptr for 437 and UTF-8
};

// A code point as UTF-8, and "U+20AC" for messages.
void append_utf8(std::string& out, char32_t c);
// The one UTF-8 decoder: the code point of `s` that starts at `*at`, which moves past it.
// What is not UTF-8 (a bad lead byte, a sequence cut short, an overlong form, a surrogate,
// a value past U+10FFFF) is U+FFFD; a sequence cut short ends before the byte that broke it.
char32_t next_code_point(std::string_view s, std::size_t* at);
std::string code_point_name(char32_t c);

}  // namespace vortel
