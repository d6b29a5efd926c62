// The System Setup password's hash and tag: the hash functions against their published
// answers (padding edges of SHA-256, HMAC, PBKDF2 with more than one round and more than
// one block), and the six-byte tag the setup table keeps instead of the password.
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

TEST(PasswordHash, Sha256AcrossThePaddingEdges) {
  constexpr struct {
    std::size_t length;  // of a run of "a"
    std::string_view digest;
  } kCases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    const std::string message(c.length, 'a');
    EXPECT_EQ(hex(sha256(message)), c.digest);
    // The same fed in uneven pieces.
    Sha256 pieces;
    for (std::size_t i = 0; i < message.size(); i += 7)
      pieces.update(std::string_view(message).substr(i, 7));
    EXPECT_EQ(hex(pieces.digest()), c.digest);
  }
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PasswordHash, HmacAndPbkdf2) {
  EXPECT_EQ(hex(hmac_sha256(bytes("key"), bytes("The quick brown fox jumps over the lazy dog"))),
            "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
  // A key longer than a block is hashed first.
  EXPECT_EQ(hex(hmac_sha256(bytes(std::string(100, 'k')), bytes("x"))),
            "8c1858bff6cf9cb73708b4b54f43bca6e1b8b4c3380760dc009001b265b64c6f");
  EXPECT_EQ(hex(pbkdf2_hmac_sha256(bytes("password"), bytes("salt"), 2, 32)),
            "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
  EXPECT_EQ(hex(pbkdf2_hmac_sha256(bytes("password"), bytes("salt"), 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  EXPECT_EQ(hex(pbkdf2_hmac_sha256(bytes("passwd"), bytes("salt"), 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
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
