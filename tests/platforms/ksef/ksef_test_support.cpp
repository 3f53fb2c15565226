/*
 * Gives the KSeF tests scratch files, throwaway certificates and a way to check results with
 * outside programs. A TempFolder owns the directory; make_seller_credentials has openssl write a
 * key and certificate there through run_command and returns both the paths and the text read back.
 * make_certificate_der instead builds a certificate in memory, for field values chosen freely by a
 * test. The DER helpers take such encodings apart and put them together. Trouble with a tool or
 * with OpenSSL is reported as a GoogleTest failure, and the function still returns, so callers go
 * on with an empty or partial result.
 */
#include "platforms/ksef/ksef_test_support.hpp"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fstream>
#include <random>
#include <sstream>

namespace vestrano::ksef::testing {

// The random number keeps test processes that run side by side out of each other's folders.
TempFolder::TempFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("vestrano-ksef-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code is used because an exception leaving a destructor would end
  // the whole test program.
  std::filesystem::remove_all(path_, ignored);
}

CommandResult run_command(const std::string& command) {
  CommandResult result;
  // The command goes through the shell, so quoting is up to the caller. The appended 2>&1 binds
  // only to the last command in the string, and if that ends in "> file", its error text goes to
  // the file and not into the output.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run: " << command;
    return result;
  }
  std::array<char, 4096> buffer;
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  // The pipe is read to its end first; a program with much output would otherwise be cut off when
  // the pipe closes. pclose then waits for it and gives the wait status.
  const int status = pclose(pipe);
  // A program stopped by a signal has no exit code and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // 127: the shell did not find the program; a test never passes without it.
  if (result.exit_code == 127) ADD_FAILURE() << "program missing for: " << command << "\n" << result.output;
  return result;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a following command reads it. An existing file is overwritten.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The extensions are appended to the command as they are, so they may hold several openssl options
// with their own quoting. Subject and serial are the same for every name; only the key and the
// file names differ. The key is written without a passphrase because of -nodes.
SellerCredentials make_seller_credentials(const TempFolder& dir, std::string_view name, KeyKind kind,
                                          std::string_view extensions, int days) {
  SellerCredentials c;
  c.certificate_path = dir.file(std::string(name) + ".crt");
  c.key_path = dir.file(std::string(name) + ".key");
  const std::string algorithm = kind == KeyKind::Rsa ? "-newkey rsa:2048" : "-newkey ec -pkeyopt ec_paramgen_curve:P-256";
  std::string command = "openssl req -x509 -nodes " + algorithm + " -keyout " + c.key_path + " -out " +
                        c.certificate_path + " -days " + std::to_string(days) +
                        " -subj '/C=PL/O=Sklep Testowy/serialNumber=TINPL-5265877635/CN=Jan Kowalski' -set_serial 0x00ff1234";
  if (!extensions.empty()) command += " " + std::string(extensions);
  const auto made = run_command(command);
  EXPECT_EQ(made.exit_code, 0) << made.output;
  c.certificate_pem = read_file(c.certificate_path);
  c.key_pem = read_file(c.key_path);
  return c;
}

std::string make_certificate_der(std::string_view not_after, bool generalized, std::uint64_t serial,
                                 std::string_view common_name) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
  // The tag, UTCTime or GeneralizedTime, is picked apart from the text, so a test can pair either
  // type with any content.
  std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> end(
      ASN1_STRING_type_new(generalized ? V_ASN1_GENERALIZEDTIME : V_ASN1_UTCTIME), ASN1_TIME_free);
  if (!key || !x509 || !end) {
    ADD_FAILURE() << "OpenSSL could not start a certificate";
    return {};
  }
  // The name belongs to the certificate and must not be freed here.
  X509_NAME* name = X509_get_subject_name(x509.get());
  // The chain stops at the first step that fails. Signing comes last because the signature covers
  // all the fields set before it, and it returns the signature length, hence the test for > 0.
  // Issuer and subject are the same name, so the certificate is self-signed.
  const bool built =
      X509_set_version(x509.get(), X509_VERSION_3) == 1 &&
      ASN1_INTEGER_set_uint64(X509_get_serialNumber(x509.get()), serial) == 1 &&
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(common_name.data()),
                                 static_cast<int>(common_name.size()), -1, 0) == 1 &&
      X509_set_issuer_name(x509.get(), name) == 1 &&
      ASN1_TIME_set_string(X509_getm_notBefore(x509.get()), "20200101000000Z") == 1 &&
      // Written as given, whether or not it is a valid time: the reader is what is tested.
      ASN1_STRING_set(end.get(), not_after.data(), static_cast<int>(not_after.size())) == 1 &&
      X509_set1_notAfter(x509.get(), end.get()) == 1 && X509_set_pubkey(x509.get(), key.get()) == 1 &&
      X509_sign(x509.get(), key.get(), EVP_sha256()) > 0;
  // A null pointer makes i2d_X509 allocate the buffer itself, which is why it is released with
  // OPENSSL_free after the copy.
  unsigned char* der = nullptr;
  const int size = built ? i2d_X509(x509.get(), &der) : 0;
  if (size <= 0) {
    ADD_FAILURE() << "OpenSSL could not build the certificate";
    return {};
  }
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return out;
}

std::string certificate_public_key_bytes(std::string_view der) {
  // d2i_X509 moves the pointer it is given, so it gets a local one.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  const unsigned char* bits = nullptr;
  int length = 0;
  if (!x509 || X509_PUBKEY_get0_param(nullptr, &bits, &length, nullptr, X509_get_X509_PUBKEY(x509.get())) != 1)
    return {};
  // The bits point into the certificate, so they are copied before it is freed on return.
  return std::string(reinterpret_cast<const char*>(bits), static_cast<std::size_t>(length));
}

// Takes one element off the front of the cursor. It gives nullopt both at the end and on bad
// input, but on bad input the cursor is left unmoved and not empty. The returned views point into
// the caller's bytes, which must outlive them.
std::optional<DerElement> next_der_element(std::string_view& cursor) {
  if (cursor.empty()) return std::nullopt;
  const auto* start = reinterpret_cast<const unsigned char*>(cursor.data());
  const unsigned char* p = start;
  long length = 0;
  int tag = 0, cls = 0;
  const int flags = ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(cursor.size()));
  if ((flags & 0x80) != 0 || (flags & 1) != 0) return std::nullopt;  // broken, or of indefinite length
  // ASN1_get_object has moved p past the tag and length: for 02 01 05 the header is 2 bytes, the
  // content 1 and the whole encoding 3.
  const auto header = static_cast<std::size_t>(p - start);
  DerElement e{static_cast<std::uint8_t>(cursor[0]), cursor.substr(header, static_cast<std::size_t>(length)),
               cursor.substr(0, header + static_cast<std::size_t>(length))};
  cursor.remove_prefix(e.encoding.size());
  return e;
}

// Works for tags of a single byte, whose number is in the low five bits. Tag 0x30 splits into the
// constructed bit 0x20 and number 0x10; the top two bits carry the class.
std::string der_element(std::uint8_t tag, std::string_view content) {
  const int constructed = (tag & V_ASN1_CONSTRUCTED) != 0 ? 1 : 0;
  const int size = ASN1_object_size(constructed, static_cast<int>(content.size()), tag & 0x1f);
  std::string out(static_cast<std::size_t>(size), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  // Writes the header and moves p to where the content starts, so the copy below fills exactly the
  // rest.
  ASN1_put_object(&p, constructed, static_cast<int>(content.size()), tag & 0x1f, tag & 0xc0);
  std::memcpy(p, content.data(), content.size());
  return out;
}

}  // namespace vestrano::ksef::testing
