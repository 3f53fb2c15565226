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

// The same press, whose answer must tell `owner` nothing of the seller who
// pressed: "err_server_unauthorized".
template <class Hold, class Press>
void expect_nothing_told_after_sign_in(TestApp& app, const Hold& hold, const std::string& owner, Press press) {
  auto answer = answer_after_sign_in(app, hold, owner, std::move(press));
  EXPECT_FALSE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, "err_server_unauthorized");
}

}  // namespace vestrano::testing
