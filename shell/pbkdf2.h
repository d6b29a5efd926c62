// The slow salted hash behind the System Setup password: SHA-256, HMAC-SHA-256 and
// PBKDF2-HMAC-SHA-256, written here so the desk needs no library for them. The password is
// kept in the setup table only as a short tag made from this hash (password.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vortel::shell {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 fed in pieces: update() as often as needed, then digest() once.
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  Sha256Digest digest();

  // The state after whole 64-byte blocks only, so that HMAC can start every message from
  // its padded key without hashing the key again.
  struct State {
    std::array<std::uint32_t, 8> h;
  };
  // Starts from a state reached after `bytes_done` bytes (a multiple of 64).
  Sha256(const State& state, std::uint64_t bytes_done);
  State state() const { return {h_}; }

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes fed so far
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view text);

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);

// PBKDF2 with HMAC-SHA-256: `length` bytes derived from the password and the salt with
// `iterations` rounds (at least 1).
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                             std::span<const std::uint8_t> salt,
                                             std::uint32_t iterations, std::size_t length);

}  // namespace vortel::shell
