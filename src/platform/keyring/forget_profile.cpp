#include <memory>

#include "platform/keyring/secret_store.hpp"
#include "platform/sys/thread.hpp"

namespace vexa::keyring {

using Outcome = std::expected<void, std::string>;

sys::OneshotReceiver<Outcome> forget_profile_in_background(std::string profile_id) {
  auto [sender, receiver] = sys::oneshot<Outcome>();
  // std::function wants a copyable body; the sender is moved in once and sent from once.
  auto shared_sender = std::make_shared<sys::OneshotSender<Outcome>>(std::move(sender));
  sys::spawn_detached("remote-keyring", [id = std::move(profile_id), shared_sender] {
    // Without a reachable keyring nothing can have been remembered there for the person to
    // lose track of: a desktop without one deletes profiles without a warning.
    auto store = SecretStore::connect();
    shared_sender->send(store.available() ? store.erase_profile(id) : Outcome{});
  });
  return receiver;
}

}  // namespace vexa::keyring
