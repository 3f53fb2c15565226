#pragma once
// Loopback fakes behind the pick-up point map: the Nominatim geocoder (jsonv2
// answers for Polish places, with scripted 429, 503 and malformed replies)
// and a raster tile server that draws plain 256 x 256 PNG tiles in code.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

class FakeNominatimServer {
 public:
  // What the next replies do, in order; afterwards the fake answers normally.
  enum class Reply { Normal, TooManyRequests, Unavailable, Malformed, NotAnArray };

  explicit FakeNominatimServer(std::uint16_t port = 0);

  // "http://127.0.0.1:<port>": the value of VESTRANO_NOMINATIM_URL.
  std::string origin() const { return server_.origin(); }
  void script(std::vector<Reply> replies);
  // The body of every following normal reply, instead of the place table.
  void set_body(std::string body);

  struct Received {
    std::string target;
    std::string user_agent;
  };
  std::vector<Received> requests() const;

 private:
  FakeResponse handle(const FakeRequest& request);

  mutable std::mutex mutex_;
  std::deque<Reply> script_;
  std::string body_;
  std::vector<Received> requests_;
  LoopbackServer server_;
};

// A PNG image of `width` x `height` pixels of one colour with a darker
// border, written without compression (stored deflate blocks).
std::string plain_png(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

class FakeTileServer {
 public:
  explicit FakeTileServer(std::uint16_t port = 0);
  // "http://127.0.0.1:<port>/{z}/{x}/{y}.png": the value of VESTRANO_MAP_TILE_URL.
  std::string tile_url() const { return server_.origin() + "/{z}/{x}/{y}.png"; }
  std::size_t count() const;

 private:
  FakeResponse handle(const FakeRequest& request);

  mutable std::mutex mutex_;
  std::size_t count_ = 0;
  LoopbackServer server_;
};

}  // namespace vestrano::fakes
