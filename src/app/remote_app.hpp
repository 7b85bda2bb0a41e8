#pragma once
// The application object: all state of the running application, touched only on the UI thread.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <expected>
#include <vector>

#include "actions/remote_action.hpp"
#include "app/form.hpp"
#include "app/state/dialog_state.hpp"
#include "app/state/form_state.hpp"
#include "app/state/live_state.hpp"
#include "app/state/profile_list.hpp"
#include "app/state/window_state.hpp"
#include "app/view_command.hpp"
#include "app/views/ui.hpp"
#include "platform/actions/transport.hpp"
#include "platform/sys/oneshot.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "platform/ui/widgets/tooltip.hpp"
#include "profiles/connection_profile.hpp"
#include "session/session_manager.hpp"
#include "ssh/host_key_identity.hpp"
#include "ssh/session.hpp"
#include "ssh/input.hpp"

namespace app {

// The notice when a command names a saved connection that is gone.
inline constexpr const char* kMissingConnectionNotice = "That saved connection no longer exists.";


class RemoteApp : public vexa_ui::App, public vexa_ui::DeviceSink {
 public:
  RemoteApp();
  // Waits briefly for keyring erasures of deleted profiles still under way.
  ~RemoteApp() override;

  // --- the framework's slots
  vexa_ui::DeviceSink* as_device_sink() override { return this; }
  std::vector<vexa_ui::device_stream::DeviceRequest> take_device_requests() override;
  void on_device_event(vexa_ui::device_stream::DeviceEvent event) override;
  void sync_document(vexa::doc::Document& doc) override;
  void show_notice(const std::string& text) override;
  void layout(vexa_ui::Rect content) override;
  void frame_start() override;
  void draw(vexa_ui::DrawContext& ctx) override;
  void handle_event(const vexa_ui::Event& event) override;
  std::vector<std::string> action_namespaces() const override { return {"remote.operation"}; }
  std::string app_name() const override { return "RemoteApp"; }
  vexa_ui::Rect content_rect() const override { return window.content; }
  vexa_ui::AccessNode accessibility_tree() override;
  bool perform_semantic_action(std::string_view id, const vexa_ui::SemanticAction& action) override;
  void set_reduced_motion(bool reduced) override;
  bool needs_document() const override { return !doc_synced_; }
  bool wants_frame() const override;
  std::optional<vexa_actions::Resource> register_resources() override;
  std::vector<std::string> take_action_heads() override;
  vexa_actions::RunResult run_operation(const vexa_actions::EncodedAction& action) override;
  vexa_actions::StartResult start_operation(const vexa_actions::EncodedAction& action,
                                            vexa_actions::OperationHandle handle) override;
  vexa_actions::PollResult poll_operation(vexa_actions::OperationHandle handle, bool cancel) override;
  bool needs_repaint() const override { return needs_repaint_; }
  void clear_repaint() override { needs_repaint_ = false; }

  // --- commands
  void execute(const ViewCommand& command);

  // --- state, in parts that each view takes only what it draws from
  WindowState window;
  ProfileList list;
  FormState form;
  DialogState dialogs;
  LiveState live;
  // The text fields (search and the form's) and which one has the keyboard.
  std::array<vexa_ui::TextInput, 6> inputs;
  std::optional<std::size_t> focused_input;
  vexa_ui::TooltipHost tooltips;
  std::vector<HitRegion> hit_regions;
  vexa_ui::AccessNode access_tree;  // built by the last frame's pass, with the drawing
  bool sample_workspace = false;

  // --- helpers used across commands and views
  void focus_input(std::optional<std::size_t> index);
  // True when the current screen shows the text field (so it may take the focus).
  bool field_offered(std::size_t index) const;
  void refill_inputs();
  void mark_repaint() { needs_repaint_ = true; }
  void start_session(const Uuid& id);
  void end_session();
  void set_search(std::string text);
  // True when a session surface is open for the profile and the identity has not moved on.
  bool is_current(const Uuid& id, session::SessionId identity) const;
  // True while the profile's SSH terminal session is connected.
  bool ssh_terminal_connected(const Uuid& id) const;
  // Queues text for the profile's SSH terminal; an error text when it cannot be taken.
  std::optional<std::string> send_text(const Uuid& id, const std::string& text, bool tracked);
  // The state of the tracked delivery of the pending SendText.
  vexa_actions::PollResult poll_delivery_outcome();
  // Dispatches a typed profile change through the action framework to the document.
  void dispatch_remote_action(const actions::RemoteAction& action);
  // The host-key decision the current SSH session of this profile waits for, if any.
  std::optional<WaitingHostKey> waiting_host_key(const Uuid& id) const;

 private:
  void on_form_text_changed(std::size_t index);
  void save_form();
  void ask_connect(const Uuid& id);
  void ask_delete(const Uuid& id);
  void ask_trust_key(const Uuid& id);
  void ask_forget_key(const Uuid& id);
  void confirm();
  void confirm_trust(const PendingConfirmation& pending, const profiles::ConnectionProfile& profile);
  void confirm_forget(const PendingConfirmation& pending, const profiles::ConnectionProfile& profile);
  std::optional<std::string> run_decoded(const actions::RemoteOperation& op);
  std::optional<std::string> trust_observed_key(const Uuid& id, const ssh::HostKeyIdentity& observed);
  std::optional<std::string> forget_changed_key(const Uuid& id);
  void toggle_favorite(const Uuid& id);
  // Typed profile changes for the shared document.
  void publish_upsert(const profiles::ConnectionProfile& profile);
  void publish_favorite(const Uuid& id, bool favorite);
  void publish_delete(const Uuid& id);
  void move_selection(int delta);
  bool handle_key(const vexa_ui::Key& key);
  // Input that a live session takes (keys and pointer on its surface); true when taken.
  bool session_key(const vexa_ui::Key& key);
  bool device_key(const vexa_ui::Key& key);
  bool session_pointer(const vexa_ui::Event& event);
  void handle_pointer(const vexa_ui::Event& event);
  // The session's question for a secret: opened when the worker asks, closed when it stops
  // waiting; answered or cancelled by the person.
  void sync_secret_prompt();
  void answer_secret();
  void cancel_secret();
  bool secret_key(const vexa_ui::Key& key);
  // Frame-start work of a live session: shell output into the terminal, a newer desktop image.
  void frame_start_session();

  // Deleted profiles' remembered secrets being erased from the keyring, off the UI thread.
  std::vector<vexa::sys::OneshotReceiver<std::expected<void, std::string>>> keyring_erasures_;
  void poll_keyring_erasures();
  vexa::doc::Document* doc_ = nullptr;  // owned by the framework, set at the first sync
  vexa_actions::LocalTransport transport_;
  std::optional<std::vector<std::string>> action_heads_;
  std::optional<vexa::sys::SessionStatus> last_status_;
  std::optional<ssh::DeliveryTicket> delivery_ticket_;
  bool needs_repaint_ = true;
  bool doc_synced_ = false;
  std::chrono::steady_clock::time_point last_frame_{};
  std::unique_ptr<vexa_ui::TextRenderer> tree_text_;  // for a tree asked for between frames
};

}  // namespace app
