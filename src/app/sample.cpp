// The sample workspace: fixed profiles and devices so every screen can be reviewed offline.
#include <fmt/format.h>

#include "app/sample.hpp"

#include <algorithm>

#include "platform/endpoint/endpoint_key.hpp"

namespace app {

using profiles::AuthMethod;
using profiles::ConnectionKind;
using profiles::Presence;

// The secret is computed from the index and each byte's position, and its public key's text is
// returned. The same index therefore always yields the same endpoint, which lets the profile rows
// and nearby devices below name the same device by passing the same index.
std::string sample_device_endpoint(int index) {
  vexa::endpoint::SecretKey secret{};
  // Four fixed, distinct secrets: a recognisable byte pattern per device.
  for (std::size_t i = 0; i < secret.size(); ++i) {
    secret[i] = static_cast<std::uint8_t>(0x5A ^ (index * 37) ^ (i * 11));
  }
  return vexa::endpoint::to_text(vexa::endpoint::public_key_from_secret(secret));
}

namespace {

// One row of the sample table. host is a std::string rather than a literal because Vexa rows hold
// a computed endpoint text.
struct SampleRow {
  const char* name;
  ConnectionKind kind;
  std::string host;
  std::uint16_t port;
  const char* user;
  AuthMethod auth;
  Presence presence;
  bool favorite;
  const char* last_used;
  const char* group;
};

// Profiles are matched by id. build_sample_workspace gives every row a fresh random id, so in
// practice each row is appended.
void add_or_replace(RemoteApp& app, profiles::ConnectionProfile p) {
  auto it = std::find_if(app.list.profiles.begin(), app.list.profiles.end(), [&](const auto& q) { return q.id == p.id; });
  if (it != app.list.profiles.end()) *it = std::move(p); else app.list.profiles.push_back(std::move(p));
}

// Returns the first profile of the kind in list order, or null when there is none; callers check
// for null.
const profiles::ConnectionProfile* first_of(const RemoteApp& app, ConnectionKind kind) {
  auto it = std::find_if(app.list.profiles.begin(), app.list.profiles.end(), [&](const auto& p) { return p.kind == kind; });
  return it == app.list.profiles.end() ? nullptr : &*it;
}

// With a null profile nothing changes. Otherwise the live target points at the profile, the
// Session screen opens and a status is staged with no worker behind it.
void stage(RemoteApp& app, const profiles::ConnectionProfile* p, vexa::sys::SessionStatus status) {
  if (!p) return;
  app.live.target = {true, p->id};
  app.window.screen = Screen::Session;
  app.live.sessions.stage(std::move(status));
}

}  // namespace

void build_sample_workspace(RemoteApp& app) {
  // Vexa rows carry a device endpoint as host, port 0 and an empty user; the other kinds use
  // ordinary hosts and ports.
  const SampleRow rows[] = {
      {"Build Box", ConnectionKind::Ssh, "build.lab.internal", 22, "admin", AuthMethod::PublicKey, Presence::Online, true, "12m ago", "lab"},
      {"Studio Node", ConnectionKind::Vexa, sample_device_endpoint(1), 0, "", AuthMethod::DeviceIdentity, Presence::Online, true, "just now", "Vexa"},
      {"Office NAS", ConnectionKind::Vnc, "10.0.0.20", 5900, "media", AuthMethod::Password, Presence::Online, false, "2h ago", "home"},
      {"Win Workstation", ConnectionKind::Rdp, "10.0.0.31", 3389, "designer", AuthMethod::Password, Presence::Offline, false, "yesterday", "work"},
      {"Edge Gateway", ConnectionKind::Ssh, "edge.example.net", 2222, "root", AuthMethod::PublicKey, Presence::Online, false, "3d ago", "prod"},
      {"Pi Cluster Head", ConnectionKind::Ssh, "192.168.4.2", 22, "pi", AuthMethod::Password, Presence::Offline, false, "1w ago", "lab"},
      {"Workshop Laptop", ConnectionKind::Vexa, sample_device_endpoint(2), 0, "", AuthMethod::DeviceIdentity, Presence::Online, false, "5h ago", "Vexa"},
      {"Backup Vault", ConnectionKind::Vnc, "vault.backup.lan", 5901, "ops", AuthMethod::Password, Presence::Unknown, false, "Never", "prod"},
  };
  for (const auto& r : rows) {
    profiles::ConnectionProfile p;
    p.name = r.name;
    p.kind = r.kind;
    p.host = r.host;
    p.port = r.port;
    p.user = r.user;
    p.auth = r.auth;
    p.presence = r.presence;
    p.favorite = r.favorite;
    p.last_used = r.last_used;
    p.group = r.group;
    // Each call makes new ids, so building the workspace twice adds a second set of eight profiles
    // instead of replacing the first.
    p.id = profiles::Uuid::new_v4();
    add_or_replace(app, std::move(p));
  }
  // The first two devices reuse endpoints 1 and 2, matching the Studio Node and Workshop Laptop
  // profiles; devices 3 and 4 have no saved profile.
  app.form.nearby_devices = {{"Studio Node", sample_device_endpoint(1), true},
                        {"Workshop Laptop", sample_device_endpoint(2), true},
                        {"Living Room TV", sample_device_endpoint(3), true},
                        {"Garage Pi", sample_device_endpoint(4), false}};
  app.sample_workspace = true;
  // The selection is chosen after the profiles exist, so it lands on the first one the list shows.
  app.list.selected = app.list.first_visible();
}

void lengthen_sample_texts(RemoteApp& app) {
  // Empty texts stay empty. Otherwise the filler is repeated until the text reaches at least 80
  // characters, then cut to exactly 80. For example, "Build Box" (9) plus the 34-character name
  // filler grows to 43, 77, then 111, and is trimmed to 80. Texts already longer than 80 are also
  // cut.
  auto lengthen = [](std::string& text, std::string_view filler) {
    if (text.empty()) return;
    while (text.size() < 80) text += filler;
    text.resize(80);
  };
  for (auto& p : app.list.profiles) {
    lengthen(p.name, " with a very long descriptive name");
    // Device endpoints are key text; a longer one would not be a device any more.
    if (p.kind != ConnectionKind::Vexa) lengthen(p.host, ".subdomain.example");
    lengthen(p.user, "-account");
    lengthen(p.group, " group");
  }
  for (auto& d : app.form.nearby_devices) lengthen(d.name, " in the far corner of the building");
}

// An unknown scene name changes nothing. Scenes that have a command go through execute; the rest
// write dialog or live state directly.
void apply_review_scene(RemoteApp& app, const std::string& scene) {
  using vexa::sys::SessionStatus;
  if (scene == "notice") {
    app.dialogs.notice = "The profile document could not be read and was kept aside as "
                 "/home/someone/.local/share/io.vexa.remote/profiles.vexadoc.unreadable-20261213-010203; "
                 "a new, empty document is in use. Nothing else was changed.";
  } else if (scene == "form-edit") {
    if (auto* p = first_of(app, ConnectionKind::Ssh)) app.execute(cmd::OpenEditForm{p->id});
  } else if (scene == "form") {
    app.execute(cmd::OpenNewForm{});
  } else if (scene == "form-vexa") {
    app.execute(cmd::OpenNewForm{});
    app.execute(cmd::ChooseKind{ConnectionKind::Vexa});
  } else if (scene == "session-ssh" || scene == "session-vnc") {
    // The SSH and VNC scenes connect through the Connect command, while the scenes below only
    // stage a status.
    if (auto* p = first_of(app, scene == "session-ssh" ? ConnectionKind::Ssh : ConnectionKind::Vnc)) {
      app.execute(cmd::Connect{p->id});
    }
  } else if (scene == "session-rdp") {
    stage(app, first_of(app, ConnectionKind::Rdp),
          SessionStatus::unavailable("RDP profiles are preserved, but this Vexa build has no RDP client backend."));
  } else if (scene == "session-vexa") {
    stage(app, first_of(app, ConnectionKind::Vexa), SessionStatus::connecting());
  } else if (scene == "session-connecting") {
    stage(app, first_of(app, ConnectionKind::Ssh), SessionStatus::connecting());
  } else if (scene == "session-failed") {
    stage(app, first_of(app, ConnectionKind::Vnc), SessionStatus::failed("Connection refused"));
  } else if (scene == "prompt-password" || scene == "prompt-code") {
    // staging already ignores a missing profile, but the early return is still needed because the
    // prompt text below dereferences p.
    const auto* p = first_of(app, ConnectionKind::Ssh);
    stage(app, p, SessionStatus::connecting());
    if (!p) return;
    using vexa::sys::SecretPrompt;
    std::string login = fmt::format("{}@{}", p->user, p->host);
    // The password variant has one answer field and the keyboard-interactive variant has two, each
    // with its own title and message.
    SecretPrompt prompt = scene == "prompt-password"
        ? SecretPrompt{SecretPrompt::Kind::Password, "Password for " + login, "", {{"Password", false}},
                       "The server refused the password.", 2, true}
        : SecretPrompt{SecretPrompt::Kind::KeyboardInteractive, "Sign in to " + login,
                       "Enter the six-digit code from the authenticator app on your phone.",
                       {{"Password: ", false}, {"Verification code: ", false}}, "", 1, false};
    // The dialog gets serial 1. sync_secret_prompt leaves it open because the staged session has
    // no prompt channel.
    app.dialogs.secret.emplace(1, std::move(prompt));
    // The first answer is prefilled so the scene shows text already typed.
    app.dialogs.secret->answers[0].set_text("typed so far");
  } else if (scene == "confirm-connect") {
    if (auto* p = first_of(app, ConnectionKind::Vexa)) app.execute(cmd::AskConnect{p->id});
  } else if (scene == "confirm-delete") {
    // The delete confirmation is asked for whichever profile is first in the list.
    if (!app.list.profiles.empty()) app.execute(cmd::AskDelete{app.list.profiles.front().id});
  } else if (scene == "confirm-ssh-trust") {
    if (auto* p = first_of(app, ConnectionKind::Ssh)) {
      // The trust confirmation is built directly, carrying the profile's signature and a waiting
      // host key that needs trust, with the profile's host and port.
      app.dialogs.confirmation = PendingConfirmation{
          PendingConfirmation::Kind::TrustHostKey, p->id, profiles::profile_signature(*p),
          WaitingHostKey{WaitingHostKey::Kind::NeedsTrust,
                         ssh::HostKeyIdentity{"ssh-ed25519", "SHA256:DemoFingerprintForVisualReviewOnly"},
                         p->host, p->port}};
    }
  }
}

}  // namespace app
