#pragma once
// A command whose peer answers after another seller signed in: the press runs
// on a thread of its own until the fake holds its reply, `owner` signs in,
// and then the reply goes.
#include <future>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "integration/harness.hpp"

namespace vestrano::testing {

template <class Hold, class Press>
Client::Answer answer_after_sign_in(TestApp& app, const Hold& hold, const std::string& owner, Press press) {
  auto pressed = std::async(std::launch::async, std::move(press));
  if (hold->arrived().wait_for(kEventWait) != std::future_status::ready) {
    ADD_FAILURE() << "the request never reached the fake";
  } else {
    app.sign_in_owner(owner);
  }
  hold->release();
  return pressed.get();
}

}  // namespace vestrano::testing
