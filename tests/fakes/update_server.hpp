#pragma once
// The update server as a loopback fake: the manifest at "/update/manifest"
// and packages under "/packages/". Also a TEST-ONLY signing key in minisign's
// format and a builder of update packages (ZIP archives).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

// An Ed25519 key with a random key id, made at run time.
class TestSigningKey {
 public:
  TestSigningKey();
  ~TestSigningKey();
  TestSigningKey(const TestSigningKey&) = delete;
  TestSigningKey& operator=(const TestSigningKey&) = delete;

  // The two-line public-key file, and its Base64 (the updater's setting).
  std::string public_key_file() const;
  std::string public_key_base64() const;
  // The four-line signature file of `data`: "ED" (over the BLAKE2b-512 hash)
  // when `prehashed`, otherwise "Ed" (over the data itself).
  std::string sign(std::string_view data, bool prehashed = true,
                   std::string_view trusted_comment = "timestamp:1765843200\tfile:vestrano.zip") const;
  std::string sign_base64(std::string_view data, bool prehashed = true) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A ZIP archive (bytes) holding the given files.
std::string make_zip(const std::map<std::string, std::string>& files);

class FakeUpdateServer {
 public:
  FakeUpdateServer();
  ~FakeUpdateServer();

  std::string origin() const;
  std::string manifest_url() const { return origin() + "/update/manifest"; }
  std::string package_url(std::string_view name) const;

  // The answer of the manifest address.
  void set_manifest(int status, std::string body);
  // Serves `bytes` at package_url(name); `status` other than 200 serves an
  // error. `chunked`: in chunks, without announcing the length.
  void add_package(const std::string& name, std::string bytes, int status = 200, bool chunked = false);
  // A manifest of one version for this machine's platform key.
  std::string manifest_for(std::string_view version, std::string_view package_name, std::string_view signature_base64,
                           std::string_view target) const;
  // The request targets received so far.
  std::vector<std::string> requests() const;

 private:
  FakeResponse answer(const FakeRequest& request);
  mutable std::mutex mutex_;
  FakeResponse manifest_;
  std::map<std::string, FakeResponse> packages_;
  std::vector<std::string> requests_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace vestrano::fakes
