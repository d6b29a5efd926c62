/*
 * Turns a typed password into the six-byte field value and checks later entries against it. Both
 * directions pad the entry and run it through hash_chars with the same salt character, so equal
 * entries give equal tags. Checking first sorts the stored value into blank, tag, damaged tag or
 * plain text, and the order of those tests decides which comparison applies.
 */
#include "shell/password.h"

#include "platform/core/text.h"
#include "shell/pbkdf2.h"

namespace vortel::shell {
namespace {

constexpr std::string_view kAlphabet =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Six bits index the alphabet, so it needs a character for every value from 0 to 63.
static_assert(kAlphabet.size() == 64);

// Bound into every hash so that a tag means nothing outside this field.
constexpr std::string_view kContext = "Vortel System Setup password ";

// Byte 0 is the marker, byte 1 the salt and bytes 2 to 5 the hash, which fills kPasswordWidth: 1 +
// 1 + 4 = 6.
constexpr std::size_t kSaltAt = 1;
constexpr std::size_t kHashAt = 2;
constexpr std::size_t kHashChars = 4;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string padded(std::string_view typed) {
  return pad_right(typed, kPasswordWidth);
}

// The four hash characters for a salt character and the padded password.
std::string hash_chars(char salt, const std::string& password) {
  std::string salt_text(kContext);
  salt_text.push_back(salt);
  // Three bytes are 24 bits, exactly four characters of six bits.
  const std::vector<std::uint8_t> key =
      pbkdf2_hmac_sha256(bytes_of(password), bytes_of(salt_text), kPasswordRounds, 3);
  const std::uint32_t bits =
      (std::uint32_t{key[0]} << 16) | (std::uint32_t{key[1]} << 8) | std::uint32_t{key[2]};
  std::string out;
  // The highest six bits come first, with shifts of 18, 12, 6 and 0. If bits is 65, the indexes
  // are 0, 0, 1 and 1, giving "..//".
  for (std::size_t i = 0; i < kHashChars; ++i)
    out.push_back(kAlphabet[(bits >> (6 * (kHashChars - 1 - i))) & 0x3F]);
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered without leaving early, so the loop does not stop at the first
  // mismatch.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool password_is_set(std::string_view stored) {
  return !trim(stored).empty();
}

bool is_password_tag(std::string_view stored) {
  if (stored.size() != kPasswordWidth || stored[0] != kPasswordTagMarker) return false;
  for (std::size_t i = kSaltAt; i < kPasswordWidth; ++i)
    if (kAlphabet.find(stored[i]) == std::string_view::npos) return false;
  return true;
}

std::string password_tag(std::string_view typed, std::uint8_t salt) {
  const std::string password = padded(typed);
  if (!password_is_set(password)) return password;
  const char salt_char = kAlphabet[salt & 0x3F];
  std::string tag(1, kPasswordTagMarker);
  tag.push_back(salt_char);
  tag += hash_chars(salt_char, password);
  return tag;
}

std::string password_tag(std::string_view typed) {
  std::uint8_t salt = 0;
  random_bytes(std::span<std::uint8_t>(&salt, 1));
  // A byte has 256 values, four for each of the 64 characters, so the mask favours none of them.
  return password_tag(typed, static_cast<std::uint8_t>(salt & 0x3F));
}

bool password_matches(std::string_view stored, std::string_view typed) {
  const std::string password = padded(typed);
  // Without this test a blank entry would equal a blank stored value and match.
  if (!password_is_set(stored)) return false;
  if (is_password_tag(stored))
    return constant_time_equal(stored.substr(kHashAt), hash_chars(stored[kSaltAt], password));
  // A marker with a damaged tail is a damaged tag, never a password as typed.
  if (!stored.empty() && stored[0] == kPasswordTagMarker) return false;
  return constant_time_equal(padded(stored), password);
}

std::string password_mask(std::string_view stored) {
  return password_is_set(stored) ? std::string(kPasswordWidth, '*')
                                 : std::string(kPasswordWidth, ' ');
}

}  // namespace vortel::shell
