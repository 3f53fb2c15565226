#include "platforms/ksef/ksef_test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace vestrano::ksef::testing {

TempFolder::TempFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("vestrano-ksef-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run: " << command;
    return result;
  }
  std::array<char, 4096> buffer;
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // 127: the shell did not find the program; a test never passes without it.
  if (result.exit_code == 127) ADD_FAILURE() << "program missing for: " << command << "\n" << result.output;
  return result;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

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

}  // namespace vestrano::ksef::testing
