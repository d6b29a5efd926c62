// The System Setup password's hash and tag: PBKDF2 against its published answers (more
// than one round, more than one block), and the six-byte tag the setup table keeps instead
// of the password.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell/password.h"
#include "shell/pbkdf2.h"

namespace vortel::shell {
namespace {

template <class Bytes>
std::string hex(const Bytes& bytes) {
  std::string out;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PasswordHash, Pbkdf2PublishedVectors) {
  EXPECT_EQ(hex(pbkdf2_hmac_sha256(bytes("password"), bytes("salt"), 2, 32)),
            "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
  EXPECT_EQ(hex(pbkdf2_hmac_sha256(bytes("password"), bytes("salt"), 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  EXPECT_EQ(hex(pbkdf2_hmac_sha256(bytes("passwd"), bytes("salt"), 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  // A length that ends inside a block.
  EXPECT_EQ(hex(pbkdf2_hmac_sha256(bytes("passwordPASSWORDpassword"),
                                   bytes("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, 40)),
            "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
}

TEST(PasswordTag, KeepsTheFieldWidthAndNeverThePassword) {
  const std::string tag = password_tag("abc", 5);
  ASSERT_EQ(tag.size(), kPasswordWidth);
  EXPECT_EQ(tag[0], kPasswordTagMarker);
  EXPECT_TRUE(is_password_tag(tag));
  EXPECT_EQ(tag.find("abc"), std::string::npos);
  for (char c : tag.substr(1)) EXPECT_TRUE(c > ' ' && c < 127) << int(c);
  // Another salt gives another tag for the same password.
  EXPECT_NE(password_tag("abc", 6), tag);
  // Blank is no password, and stays six blanks.
  EXPECT_EQ(password_tag(""), "      ");
  EXPECT_EQ(password_tag("      "), "      ");
  EXPECT_EQ(password_mask(tag), "******");
  EXPECT_EQ(password_mask("      "), "      ");
}

// Tags already stored in setup tables: the hash behind them may change hands, never its
// answers.
TEST(PasswordTag, StoredTagsStayValid) {
  constexpr struct {
    std::string_view typed;
    std::uint8_t salt;
    std::string_view tag;
  } kCases[] = {
      {"Abc1", 17,
       "\x01"
       "FM5xA"},
      {"x", 0,
       "\x01"
       ".IM01"},
      {"secret", 63,
       "\x01"
       "z6Ufa"},
      {"\x82t\x82", 5,
       "\x01"
       "3COX2"},  // code page 437 letters, one byte each
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.typed));
    EXPECT_EQ(password_tag(c.typed, c.salt), c.tag);
    EXPECT_TRUE(password_matches(c.tag, c.typed));
  }
}

TEST(PasswordTag, MatchesOnlyThePasswordAsTyped) {
  const std::string tag = password_tag("Abc1", 17);
  constexpr struct {
    std::string_view stored;  // "tag" for the tag above
    std::string_view typed;
    bool matches;
  } kCases[] = {
      {"tag", "Abc1", true},
      {"tag", "Abc1  ", true},  // the entry comes blank-padded
      {"tag", "abc1", false},   // letter case counts
      {"tag", "Abc", false},
      {"tag", "", false},
      {"Abc1  ", "Abc1", true},  // stored as typed by an older desk
      {"Abc1  ", "ABC1", false},
      {"      ", "", false},  // no password: nothing to match
      {"\x01"
       "ab",
       "ab", false},  // a damaged tag matches nothing
  };
  for (const auto& c : kCases) {
    const std::string stored = c.stored == "tag" ? tag : std::string(c.stored);
    SCOPED_TRACE(std::string(c.typed));
    EXPECT_EQ(password_matches(stored, c.typed), c.matches);
  }
  EXPECT_TRUE(password_matches(password_tag("x9"), "x9"));  // with a random salt
}

}  // namespace
}  // namespace vortel::shell
