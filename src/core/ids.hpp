#pragma once
#include <cstddef>
#include <string>

namespace vestrano {

// Cryptographically strong random bytes from OpenSSL; aborts if the generator fails.
std::string random_bytes(std::size_t count);
// A random (version 4) UUID in its lower-case 8-4-4-4-12 text form.
std::string new_uuid_v4();

}  // namespace vestrano
