/*
 * Signs data in minisign's text format with an Ed25519 key made at run time, packs files into ZIP
 * bytes, and serves a manifest and packages over a loopback server. A test builds a package with
 * make_zip(), signs it, puts the signature into manifest_for(), then hands both to the server with
 * add_package() and set_manifest(). One mutex guards what the setters write and the request
 * handler reads.
 */
#include "fakes/update_server.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"

namespace vestrano::fakes {

struct TestSigningKey::Impl {
  EVP_PKEY* key = nullptr;
  unsigned char key_id[8] = {};
  unsigned char public_key[32] = {};

  std::string ed25519(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t size = sizeof sig;
    // Ed25519 hashes the message itself, so the digest argument is null and the message goes in
    // with a single call.
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx, sig, &size, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
      EVP_MD_CTX_free(ctx);
      throw std::runtime_error("Ed25519 signing failed");
    }
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<char*>(sig), size);
  }
};

TestSigningKey::TestSigningKey() : impl_(std::make_unique<Impl>()) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &impl_->key) != 1) {
    // A constructor that throws gets no destructor call, so the context is freed here; freeing a
    // null one does nothing.
    EVP_PKEY_CTX_free(ctx);
    throw std::runtime_error("Ed25519 key generation failed");
  }
  EVP_PKEY_CTX_free(ctx);
  size_t size = sizeof impl_->public_key;
  EVP_PKEY_get_raw_public_key(impl_->key, impl_->public_key, &size);
  RAND_bytes(impl_->key_id, sizeof impl_->key_id);
}

TestSigningKey::~TestSigningKey() { EVP_PKEY_free(impl_->key); }

// The second line decodes to 42 bytes: the 2-letter mark, the 8-byte key id and the 32-byte key.
std::string TestSigningKey::public_key_file() const {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(impl_->key_id), 8);
  raw.append(reinterpret_cast<const char*>(impl_->public_key), 32);
  return "untrusted comment: minisign public key (test only)\n" + base64::encode(raw) + "\n";
}

// Encodes the whole file, comment line included, so the key inside is Base64 twice over.
std::string TestSigningKey::public_key_base64() const { return base64::encode(public_key_file()); }

std::string TestSigningKey::sign(std::string_view data, bool prehashed, std::string_view trusted_comment) const {
  std::string message(data);
  if (prehashed) {
    unsigned char digest[64];
    unsigned size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr);
    message.assign(reinterpret_cast<char*>(digest), size);
  }
  std::string signature = impl_->ed25519(message);
  std::string line = prehashed ? "ED" : "Ed";
  // The key id ties the signature to the public key file with the same id. The decoded line has 74
  // bytes: 2 of mark, 8 of id and 64 of signature.
  line.append(reinterpret_cast<const char*>(impl_->key_id), 8);
  line += signature;
  // The second signature covers the raw bytes of the first and the trusted comment without its
  // label, so changing the comment breaks it.
  std::string global = impl_->ed25519(signature + std::string(trusted_comment));
  return fmt::format("untrusted comment: signature from a test key\n{}\ntrusted comment: {}\n{}\n",
                     base64::encode(line), trusted_comment, base64::encode(global));
}

std::string TestSigningKey::sign_base64(std::string_view data, bool prehashed) const {
  return base64::encode(sign(data, prehashed));
}

std::string make_zip(const std::map<std::string, std::string>& files) {
  // The process id and the address of the map keep apart archives built at the same time from
  // different maps.
  auto path = std::filesystem::temp_directory_path() / fmt::format("vestrano-zip-{}-{}.zip", ::getpid(), static_cast<const void*>(&files));
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& [name, bytes] : files) {
    // libzip reads the bytes only at zip_close and does not copy them here, so `files` must stay
    // unchanged until then. The 0 leaves their ownership with the map.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add takes the source over only when it succeeds, so after a failure it is still
      // ours to free.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed");
    }
  }
  // A failed close leaves the archive open, so it has to be discarded to release it.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip_close failed");
  }
  std::ifstream in(path, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return out;
}

FakeUpdateServer::FakeUpdateServer() {
  // Until set_manifest() is called, the manifest address answers 204 with no body.
  manifest_ = FakeResponse{204, {}, "", {}};
  server_ = std::make_unique<LoopbackServer>([this](const FakeRequest& request) { return answer(request); });
}

// The handler captures `this`, so the server goes before the members it reads.
FakeUpdateServer::~FakeUpdateServer() { server_.reset(); }

std::string FakeUpdateServer::origin() const { return server_->origin(); }

std::string FakeUpdateServer::package_url(std::string_view name) const {
  return fmt::format("{}/packages/{}", origin(), name);
}

void FakeUpdateServer::set_manifest(int status, std::string body) {
  std::lock_guard lock(mutex_);
  manifest_ = FakeResponse::json(status, std::move(body));
}

void FakeUpdateServer::add_package(const std::string& name, std::string bytes, int status, bool chunked) {
  std::lock_guard lock(mutex_);
  FakeResponse response{status, {{"Content-Type", "application/zip"}}, std::move(bytes), {}};
  response.chunked = chunked;
  packages_[name] = std::move(response);
}

std::string FakeUpdateServer::manifest_for(std::string_view version, std::string_view package_name,
                                           std::string_view signature_base64, std::string_view target) const {
  nlohmann::json platforms;
  platforms[std::string(target)] = {{"url", package_url(package_name)}, {"signature", signature_base64}};
  nlohmann::json manifest = {{"version", version},
                             {"notes", "Poprawki błędów."},
                             {"pub_date", "2026-12-01T12:00:00Z"},
                             {"platforms", platforms}};
  return manifest.dump();
}

std::vector<std::string> FakeUpdateServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

FakeResponse FakeUpdateServer::answer(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  // Noted before the routing, so requests answered with 404 are listed as well.
  requests_.push_back(request.target);
  if (request.method == "GET" && request.path() == "/update/manifest") return manifest_;
  constexpr std::string_view prefix = "/packages/";
  if (request.method == "GET" && request.path().starts_with(prefix)) {
    auto it = packages_.find(request.path().substr(prefix.size()));
    if (it != packages_.end()) return it->second;
  }
  return FakeResponse::json(404, R"({"error":"not found"})");
}

}  // namespace vestrano::fakes
