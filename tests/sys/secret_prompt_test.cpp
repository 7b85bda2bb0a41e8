#include "platform/sys/secret_prompt.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace vexa::sys;
using namespace std::chrono_literals;

SecretPrompt password_prompt(int attempt = 1) {
  return {SecretPrompt::Kind::Password, "Password for alice@host", "", {{"Password", false}}, "", attempt, false};
}

// Waits (briefly) for the worker's question to show up on the UI side.
std::optional<SecretPromptChannel::Waiting> wait_for_question(const SecretPromptChannel& channel) {
  for (int i = 0; i < 2000; ++i) {
    if (auto w = channel.waiting()) return w;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

TEST(SecretPrompt, TheWorkerGetsTheAnswerToItsOwnQuestionOnly) {
  SecretPromptHandle handle;
  auto worker = std::async(std::launch::async, [channel = handle.shared()] { return channel->ask(password_prompt()); });
  auto first = wait_for_question(*handle);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->prompt, password_prompt());
  // A late answer to an older question is refused and does not end the wait.
  SecretAnswer stale;
  stale.answers.emplace_back("old");
  EXPECT_FALSE(handle->answer(first->serial - 1, std::move(stale)));
  SecretAnswer right;
  right.answers.emplace_back("correct horse");
  right.remember = true;
  EXPECT_TRUE(handle->answer(first->serial, std::move(right)));
  auto got = worker.get();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->answers.size(), 1u);
  EXPECT_EQ(got->answers[0].view(), "correct horse");
  EXPECT_TRUE(got->remember);
  // Answered: nothing waits, and answering again does nothing.
  EXPECT_FALSE(handle->waiting());
  EXPECT_FALSE(handle->answer(first->serial, {}));
}

TEST(SecretPrompt, CancelAndDroppingTheHandleEndTheWaitWithNoAnswer) {
  {
    SecretPromptHandle handle;
    auto worker = std::async(std::launch::async, [channel = handle.shared()] { return channel->ask(password_prompt()); });
    auto w = wait_for_question(*handle);
    ASSERT_TRUE(w);
    EXPECT_TRUE(handle->cancel(w->serial));
    EXPECT_FALSE(worker.get());
  }
  std::shared_ptr<SecretPromptChannel> kept;
  std::future<std::optional<SecretAnswer>> worker;
  {
    SecretPromptHandle handle;
    kept = handle.shared();
    worker = std::async(std::launch::async, [kept] { return kept->ask(password_prompt()); });
    ASSERT_TRUE(wait_for_question(*handle));
  }  // the session handle goes away while the worker waits
  ASSERT_EQ(worker.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(worker.get());
  // A closed channel never blocks again.
  EXPECT_FALSE(kept->ask(password_prompt(2)));
}

TEST(SecretPrompt, SecretTextWipesWhatItHeldWhenMovedFrom) {
  SecretText a("hunter2");
  SecretText b(std::move(a));
  EXPECT_EQ(b.view(), "hunter2");
  EXPECT_TRUE(a.view().empty());  // NOLINT(bugprone-use-after-move): the point of the test
  std::string plain = "typed secret";
  wipe_string(plain);
  EXPECT_TRUE(plain.empty());
}

}  // namespace
