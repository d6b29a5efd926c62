// The System Setup password as the setup table keeps it. PASSWORD is six characters and
// six blanks mean no password. A password is never stored as typed: the field holds a tag
// of six bytes, a marker byte that no entry field lets the user type, one salt character
// and four characters of a PBKDF2-HMAC-SHA-256 hash of the blank-padded password, the
// characters drawn from a 64-character printable alphabet. A value without the marker was
// written as typed by an older desk: it is compared as typed, once, and then replaced by a
// tag (see the password gate).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vortel::shell {

inline constexpr std::size_t kPasswordWidth = 6;
inline constexpr char kPasswordTagMarker = '\x01';
// Rounds of the hash: slow enough to make guessing against a copied setup table costly.
inline constexpr std::uint32_t kPasswordRounds = 200000;

// True when `stored` holds a password (it is not six blanks).
bool password_is_set(std::string_view stored);
// True when `stored` is a tag (and not a value stored as typed).
bool is_password_tag(std::string_view stored);

// The value to store for a typed password: six blanks for a blank entry, otherwise a tag
// with a fresh random salt.
std::string password_tag(std::string_view typed);
// The tag with a given salt character (one of the alphabet's; others are taken modulo 64).
std::string password_tag(std::string_view typed, std::uint8_t salt);

// True when `typed`, blank-padded to six characters, is the password `stored` holds:
// through the hash for a tag, exactly as typed for an older value (letter case counts).
// Nothing matches a stored value that is no password or a damaged tag.
bool password_matches(std::string_view stored, std::string_view typed);

// What the record editor shows for the field: six "*" for a password, six blanks for none.
std::string password_mask(std::string_view stored);

}  // namespace vortel::shell
