// The slow salted hash behind the System Setup password, PBKDF2-HMAC-SHA-256 from the
// system's cryptography library, and the random bytes for its salt from the kernel's
// source. The password is kept in the setup table only as a short tag made from this hash
// (password.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vortel::shell {

// PBKDF2 with HMAC-SHA-256: `length` bytes derived from the password and the salt with
// `iterations` rounds (at least 1).
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                             std::span<const std::uint8_t> salt,
                                             std::uint32_t iterations, std::size_t length);

// Fills `out` from the kernel's random source (getrandom), waiting while it is not yet
// seeded.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace vortel::shell
