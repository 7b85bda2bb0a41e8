// The real binary: headless scripts, the no-display message, installation.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.hpp"

using namespace test_support;

namespace {

// The built binary's path inside the build directory.
std::string app_binary() { return binary_dir() + "/src/app/vexa-remote"; }

// Runs the app headless on a private document with the given environment and arguments.
ProcessResult run_app(const std::string& args, const std::string& env = "") {
  // Function-local static, so every run_app call in this test binary shares one document
  // directory. DISPLAY and WAYLAND_DISPLAY are removed so the app sees no display, and
  // XDG_DATA_HOME keeps its default document out of the user's home.
  static auto doc_dir = temp_dir("vexa-app-doc");
  return run_shell("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + shell_quote(doc_dir.string()) + " " + env +
                   " " + shell_quote(app_binary()) + " " + args);
}

}  // namespace

TEST(Process, NoDisplayAndNoScriptExitsWithAHint) {
  auto r = run_app("");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("--screenshot"), std::string::npos) << r.err;
  // The hint is a single line: exactly one newline on stderr.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST(Process, BadOptionsAreExplained) {
  // A size without the WxH form is a usage error, exit code 2, and the message names the option.
  auto r = run_app("--size 10");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--size"), std::string::npos);
  EXPECT_EQ(run_app("--key ctrl+nope").exit_code, 2);
  auto help = run_app("--help");
  EXPECT_EQ(help.exit_code, 0);
  // The help text lists the scene names, confirm-ssh-trust among them.
  EXPECT_NE(help.out.find("confirm-ssh-trust"), std::string::npos);
}

// --document names the file, before VEXA_REMOTE_DOCUMENT and the usual place; a relative path is
// taken from the working directory.
TEST(Process, TheCommandLineNamesTheDocument) {
  auto home = temp_dir("vexa-named-doc");
  auto from_env = home / "env.vexadoc";
  auto named = home / "synced" / "profiles.vexadoc";
  // Every run starts in the temp directory and has VEXA_REMOTE_DOCUMENT set, so a relative
  // --document resolves against home and must win over the variable.
  auto run = [&](const std::string& args) {
    return run_shell("cd " + shell_quote(home.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" +
                     shell_quote(home.string()) + " VEXA_REMOTE_DOCUMENT=" + shell_quote(from_env.string()) + " " +
                     shell_quote(app_binary()) + " " + args);
  };
  auto saved = run("--document synced/profiles.vexadoc --perform remote.connection.new "
                   "--perform remote.field:name=Mine --perform remote.field:host=mine.example --perform remote.form.save");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  // The named file was created, including its synced directory, while neither the variable's file
  // nor the default XDG location was written.
  EXPECT_TRUE(std::filesystem::exists(named));
  EXPECT_FALSE(std::filesystem::exists(from_env));
  EXPECT_FALSE(std::filesystem::exists(home / "io.vexa.remote"));
  auto shown = run("--document " + shell_quote(named.string()) + " --a11y-dump");
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  // The saved row's accessible label starts with the name and its protocol.
  EXPECT_NE(shown.out.find("\"Mine, SSH"), std::string::npos);
  EXPECT_EQ(run("--a11y-dump").out.find("\"Mine, SSH"), std::string::npos);  // the variable's file is another

  auto missing = run("--document");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("--document needs a value"), std::string::npos) << missing.err;
  // An empty value is refused the same way as a missing one.
  EXPECT_EQ(run("--document ''").exit_code, 2);
  auto help = run("--help");
  EXPECT_NE(help.out.find("--document PATH"), std::string::npos);
  EXPECT_NE(help.out.find("Syncthing"), std::string::npos);
  std::filesystem::remove_all(home);
}

TEST(Process, ScreenshotWritesAPngOfTheRequestedSize) {
  auto dir = temp_dir("vexa-shot");
  auto png = dir / "out.png";
  // 900x600 logical pixels at scale 2 should produce a 1800x1200 pixel image.
  auto r = run_app("--size 900x600 --scale 2 --screenshot " + shell_quote(png.string()), "VEXA_REMOTE_SAMPLE=1");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto bytes = slurp(png);
  ASSERT_GT(bytes.size(), 24u);
  // Bytes 1 to 3 of the PNG signature spell PNG.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  auto be32 = [&](std::size_t at) {
    // Each byte is cast to unsigned char first so a byte of 0x80 or above is not sign-extended.
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  // Width and height sit at offsets 16 and 20, stored big-endian in the IHDR chunk that follows
  // the 8-byte signature and the chunk's length and type.
  EXPECT_EQ(be32(16), 1800u);
  EXPECT_EQ(be32(20), 1200u);
  std::filesystem::remove_all(dir);
}

TEST(Process, ScriptStepsRunInOrderAndRefusalsFail) {
  auto r = run_app("--a11y-dump --perform remote.connection.new --type Box --a11y-dump");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The second dump is taken to begin at the first newline followed by an opening brace.
  auto second = r.out.find("\n{");
  ASSERT_NE(second, std::string::npos);
  auto before = nlohmann::json::parse(r.out.substr(0, second));
  auto after = nlohmann::json::parse(r.out.substr(second + 1));
  EXPECT_EQ(before.dump().find("remote.form.heading"), std::string::npos);
  EXPECT_NE(after.dump().find("remote.form.heading"), std::string::npos);
  // --type went into the form's focused field, which the second dump reports as its value.
  EXPECT_NE(after.dump().find("\"value\":\"Box\""), std::string::npos);

  auto refused = run_app("--perform remote.no.such.thing --a11y-dump");
  // An unknown target fails the script, and the dump after it never runs, so stdout stays empty.
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.err.find("remote.no.such.thing"), std::string::npos);
  EXPECT_TRUE(refused.out.empty());
}

TEST(Process, InstallsBinaryDesktopEntryAndIcon) {
  auto prefix = temp_dir("vexa-install");
  // Installs the current build into a throwaway prefix.
  auto r = run_shell("cmake --install " + shell_quote(binary_dir()) + " --prefix " + shell_quote(prefix.string()));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(prefix / "bin/vexa-remote"));
  auto desktop = prefix / "share/applications/io.vexa.remote.desktop";
  EXPECT_TRUE(std::filesystem::exists(prefix / "share/icons/hicolor/scalable/apps/io.vexa.remote.svg"));
  auto valid = run_shell("desktop-file-validate " + shell_quote(desktop.string()));
  EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
  // The entry's command, run as a desktop would (the installed binary on PATH, nothing in the
  // environment), may connect: SSH and VNC rows are ready, not "Needs access".
  std::ifstream entry(desktop);
  std::string line, exec;
  while (std::getline(entry, line)) {
    // If the entry has several Exec lines, the last one is used.
    if (line.starts_with("Exec=")) exec = line.substr(5);
  }
  ASSERT_FALSE(exec.empty());
  // exec is spliced in unquoted, so the shell splits its arguments the way a desktop would; PATH
  // reaches the installed binary first.
  auto started = run_shell("env -u REMOTE_LIVE_SESSIONS -u DISPLAY -u WAYLAND_DISPLAY VEXA_REMOTE_SAMPLE=1 PATH=" +
                           shell_quote((prefix / "bin").string()) + ":/usr/bin:/bin " + exec + " --a11y-dump");
  ASSERT_EQ(started.exit_code, 0) << started.err;
  // With REMOTE_LIVE_SESSIONS removed, the SSH row still reads ready, so the entry's command
  // itself must grant live sessions.
  EXPECT_NE(started.out.find("Build Box, SSH, admin@build.lab.internal:22, ready to connect"), std::string::npos);
  EXPECT_EQ(started.out.find("not been granted live network access"), std::string::npos);
  std::filesystem::remove_all(prefix);
}

// Review scenes show their own workspace: they neither read nor write the user's document, so a
// scene looks the same whatever the user saved, and saving nothing leaves no file behind.
TEST(Process, ReviewScenesNeverTouchTheSavedDocument) {
  auto home = temp_dir("vexa-scene-doc");
  auto run = [&](const std::string& args) {
    return run_shell("env -u DISPLAY -u WAYLAND_DISPLAY VEXA_REMOTE_SAMPLE=1 XDG_DATA_HOME=" +
                     shell_quote(home.string()) + " " + shell_quote(app_binary()) + " " + args);
  };
  // The default document location under XDG_DATA_HOME.
  auto doc = home / "io.vexa.remote" / "profiles.vexadoc";
  auto first = run("--scene session-ssh --a11y-dump");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_FALSE(std::filesystem::exists(doc));
  // The user's own document, written by a sample-mode run and then edited.
  auto saved = run("--perform remote.connection.new --perform remote.field:name=Mine "
                   "--perform remote.field:host=mine.example --perform remote.form.save");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  std::string before = slurp(doc);
  ASSERT_FALSE(before.empty());
  // For each scene, the user's profile must not show, no missing-profile error may appear, and the
  // document's bytes must stay the same.
  for (const char* scene : {"session-ssh", "session-vnc", "confirm-delete", "form"}) {
    SCOPED_TRACE(scene);
    auto shown = run(std::string("--scene ") + scene + " --a11y-dump");
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out.find("no longer exists"), std::string::npos);
    EXPECT_EQ(shown.out.find("Mine"), std::string::npos);
    EXPECT_EQ(slurp(doc), before);
  }
  std::filesystem::remove_all(home);
}
