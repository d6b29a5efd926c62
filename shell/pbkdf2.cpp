/*
 * Wraps the two outside sources the password tag needs, OpenSSL's key derivation and the kernel's
 * random bytes, behind spans and vectors. Failure in either leaves as an exception, so a caller
 * never has to check a status.
 */
#include "shell/pbkdf2.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <stdexcept>
#include <system_error>

namespace vortel::shell {

std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                             std::span<const std::uint8_t> salt,
                                             std::uint32_t iterations, std::size_t length) {
  // OpenSSL takes these counts as int, so larger values are refused before the casts below could
  // change them.
  if (iterations == 0 || iterations > INT_MAX || password.size() > INT_MAX ||
      salt.size() > INT_MAX || length > INT_MAX)
    throw std::invalid_argument("PBKDF2 arguments out of range");
  std::vector<std::uint8_t> out(length);
  // The library takes a null pointer for an empty password as the empty string.
  static const char kEmpty[1] = {0};
  const char* pass = password.empty() ? kEmpty : reinterpret_cast<const char*>(password.data());
  static const unsigned char kNoSalt[1] = {0};
  const unsigned char* salt_bytes = salt.empty() ? kNoSalt : salt.data();
  if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), salt_bytes,
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(length), out.data()) != 1)
    throw std::runtime_error("PBKDF2-HMAC-SHA-256 failed in the cryptography library");
  return out;
}

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  // getrandom may deliver less than asked, so the loop continues after the bytes already filled:
  // 20 of 32 leads to a request for 12 at offset 20. A call interrupted by a signal is tried
  // again.
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace vortel::shell
