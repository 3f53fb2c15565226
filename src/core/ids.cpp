/*
 * UUIDs here are sixteen bytes of OpenSSL randomness with six bits overwritten, then written as
 * hex and split by dashes.
 */
#include "core/ids.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

#include "core/hex.hpp"

namespace vestrano {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    // Running on without randomness would hand out guessable ids and keys.
    std::fputs("[core] generator liczb losowych zawiódł\n", stderr);
    std::abort();
  }
  return out;
}

std::string new_uuid_v4() {
  std::string b = random_bytes(16);
  // The high nibble becomes 4, the version: 0xab turns into 0x4b.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  // The top two bits become 10, the variant: 0xff turns into 0xbf.
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  std::string h = to_hex(b);
  return h.substr(0, 8) + '-' + h.substr(8, 4) + '-' + h.substr(12, 4) + '-' + h.substr(16, 4) + '-' +
         h.substr(20);
}

}  // namespace vestrano
