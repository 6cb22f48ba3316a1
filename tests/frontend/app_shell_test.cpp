// The shell's small services: the application's keyed stores, the web-page opener, the match bridge and
// the scripted alerts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Alerts.h"
#include "AppBridge.h"
#include "AppDelegate.h"
#include "UrlOpener.h"

namespace {

namespace fs = std::filesystem;

TEST(AppDelegateStore, TextsConvertAsStoredAndNullsAreIgnored) {
  AppDelegate& app = AppDelegate::sharedInstance();
  // Values are stored as text and read back as stored. getBoolValue gives false for "TRUE" and "1"
  // even with a default of true; the default is used for absent keys. A stored bool reads back as
  // the string "true".
  app.setStringValue("upper", "TRUE");
  app.setStringValue("one", "1");
  app.setBoolValue("yes", true);
  app.setBoolValue("no", false);
  EXPECT_FALSE(app.getBoolValue("upper", true));
  EXPECT_FALSE(app.getBoolValue("one", true));
  EXPECT_TRUE(app.getBoolValue("yes", false));
  EXPECT_FALSE(app.getBoolValue("no", true));
  EXPECT_TRUE(app.getBoolValue("absent", true));
  EXPECT_EQ(app.getStringValue("yes", "d"), "true");

  // An int is stored as the decimal text "-42".
  app.setIntValue("int", -42);
  EXPECT_EQ(app.getStringValue("int", ""), "-42");
  EXPECT_EQ(app.getIntValue("int", 7), -42);
  // "12abc" reads as its leading digits, 12. The value 99999999999 overflows an int and comes back
  // as 2147483647.
  app.setStringValue("int", "12abc");
  EXPECT_EQ(app.getIntValue("int", 7), 12);
  app.setStringValue("int", "99999999999");
  EXPECT_EQ(app.getIntValue("int", 7), 2147483647);
  EXPECT_EQ(app.getIntValue("absent", 7), 7);

  app.setDoubleValue("d", 1.5);
  // A double is stored with six decimals, so 1.5 becomes "1.500000".
  EXPECT_EQ(app.getStringValue("d", ""), "1.500000");
  app.setFloatValue("f", 0.25f);
  EXPECT_FLOAT_EQ(app.getFloatValue("f", 9.f), 0.25f);
  app.setDoubleValue("huge", 1e300);  // all its digits fit
  EXPECT_DOUBLE_EQ(app.getDoubleValue("huge", 0), 1e300);
  EXPECT_DOUBLE_EQ(app.getDoubleValue("absent", 2.5), 2.5);

  // A null key is ignored on set, and get then returns the caller's default.
  app.setStringValue(nullptr, "x");
  EXPECT_EQ(app.getStringValue(nullptr, "default"), "default");
}

TEST(AppDelegateStore, NullObjectRemovesTheName) {
  AppDelegate& app = AppDelegate::sharedInstance();
  int a = 1, b = 2;
  // Setting a name again replaces the object, storing nullptr removes the name, and an unknown
  // name reads as nullptr.
  app.setObject("thing", &a);
  EXPECT_EQ(app.getObject("thing"), &a);
  app.setObject("thing", &b);
  EXPECT_EQ(app.getObject("thing"), &b);
  app.setObject("thing", nullptr);
  EXPECT_EQ(app.getObject("thing"), nullptr);
  EXPECT_EQ(app.getObject("never"), nullptr);
}

// A stub xdg-open first on PATH that writes its arguments, one per line, to a file.
class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-url-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const fs::path stub = dir_ / "xdg-open";
    // The stub empties the argv file, then writes each argument followed by a "--" line, so a
    // single argument appears as the URL plus "\n--\n".
    std::ofstream(stub) << "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/argv\"\n"
                           ": > \"$out\"\n"
                           "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> \"$out\"; done\n";
    ASSERT_EQ(chmod(stub.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    // Putting the stub's folder first on PATH means this xdg-open is the one found. TearDown
    // restores the saved PATH.
    setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Returns an empty string when the stub never wrote the file.
  std::string recorded() {
    std::ifstream in(dir_ / "argv");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string savedPath_;
};

TEST_F(UrlOpenerTest, HttpsUrlArrivesUnchangedAsOneArgument) {
  // Backquotes make this URL unopenable even though it is otherwise like the accepted one.
  const std::string url = "https://example.org/a;b&c=$(id)|`x`'q'*?#frag";
  // Backquotes are refused; the rest of the shell's metacharacters pass untouched.
  EXPECT_FALSE(isOpenableUrl(url));
  const std::string ok = "https://example.org/p;a&b=$(id)|x'q'*?x=1#frag";
  // openUrlAndWait waits for the stub to finish. The file then holds exactly one argument equal to
  // the URL, so ;, &, $( ), |, quotes, * and ? reach it unexpanded.
  ASSERT_TRUE(openUrlAndWait(ok));
  EXPECT_EQ(recorded(), ok + "\n--\n");
}

TEST_F(UrlOpenerTest, OtherSchemesAndUnsafeCharactersAreRefused) {
  // Refused inputs include plain http and other schemes, an uppercase scheme, an empty host,
  // spaces, control bytes, DEL, quote and backslash, non-ASCII bytes, the empty string and a
  // leading space.
  const char* refused[] = {
      "http://example.org/",       "file:///etc/passwd",        "javascript:alert(1)",
      "HTTPS://example.org/",      "https://",                  "https:///path",
      "https://exa mple.org/",     "https://example.org/\n-x",  "https://example.org/\r",
      "https://example.org/\t",    "https://example.org/\x7f",  "https://example.org/\"x",
      "https://example.org/\\x",   "https://example.org/\xc3\xa9", "",
      " https://example.org/",
  };
  for (const char* url : refused) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(isOpenableUrl(url));
    EXPECT_FALSE(openUrlAndWait(url));
  }
  EXPECT_FALSE(fs::exists(dir_ / "argv")) << "the opener never ran";
}

TEST_F(UrlOpenerTest, OpenDoesNotWaitForTheOpener) {
  // Rewriting the existing file keeps its 0755 mode. The stub now sleeps for 5 s, so returning
  // within 4 s shows that openUrl does not wait for it.
  std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nsleep 5\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(openUrl("https://example.org/"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// A transport that records what reached it.
class RecordingTransport : public MatchTransport {
 public:
  void initListener() override { calls.push_back("initListener"); }
  void showLobby() override { calls.push_back("showLobby"); }
  void sendReliableData(const void* bytes, std::size_t length) override {
    calls.push_back("reliable:" + std::string(static_cast<const char*>(bytes), length));
  }
  void sendUnreliableData(const void* bytes, std::size_t length) override {
    calls.push_back("unreliable:" + std::string(static_cast<const char*>(bytes), length));
  }
  const std::uint8_t* fetchRollbackPackets(std::size_t* length) override {
    calls.push_back("fetch");
    *length = packets.size();
    return packets.empty() ? nullptr : packets.data();
  }
  void disconnect(bool sendQuit) override { calls.push_back(sendQuit ? "disconnect:quit" : "disconnect"); }
  void showCustomDisconnectDialog(const char* message) override { calls.push_back(std::string("custom:") + message); }
  void showDisconnectDialog() override { calls.push_back("dialog"); }
  void showDisconnectAlert() override { calls.push_back("alert"); }
  void showWaitDialog() override { calls.push_back("showWait"); }
  void hideWaitDialog() override { calls.push_back("hideWait"); }
  std::vector<std::string> calls;
  std::vector<std::uint8_t> packets;
};

TEST(MatchBridge, ForwardsAtOnceOrOnTheUiThreadAndNothingWithoutATransport) {
  // Drains requests that earlier tests may have left queued.
  runQueuedUiRequests();
  MultiGameCenterBridge bridge;
  std::size_t length = 99;
  // With no transport installed, fetch overwrites 99 with 0 and returns null.
  EXPECT_EQ(bridge.fetchRollbackPackets(&length), nullptr);
  EXPECT_EQ(length, 0u);
  bridge.sendReliableData("x", 1);  // nowhere to go: nothing happens

  RecordingTransport transport;
  transport.packets = {1, 2, 3};
  installMatchTransport(&transport);
  // showLobby, initListener, showWaitDialog and hideWaitDialog are queued for the UI thread. The
  // sends, disconnect, dialogs and fetch reach the transport at once, which is why the two call
  // lists differ.
  bridge.showLobby();
  bridge.initListener();
  bridge.showWaitDialog();
  bridge.sendReliableData("hello", 5);
  bridge.sendUnreliableData("roll", 4);
  bridge.disconnect(true);
  // A null message arrives as an empty text, "custom:".
  bridge.showCustomDisconnectDialog(nullptr);
  bridge.showDisconnectDialog();
  bridge.showDisconnectAlert();
  const std::uint8_t* got = bridge.fetchRollbackPackets(&length);
  // fetch returns the transport's own buffer, not a copy.
  EXPECT_EQ(got, transport.packets.data());
  EXPECT_EQ(length, 3u);
  // Pools are not kept on this platform: two creates and releases in any order are harmless.
  bridge.createAutoreleasePool();
  bridge.createAutoreleasePool();
  bridge.releaseAutoreleasePool();
  bridge.releaseAutoreleasePool();
  EXPECT_EQ(transport.calls, (std::vector<std::string>{"reliable:hello", "unreliable:roll", "disconnect:quit",
                                                       "custom:", "dialog", "alert", "fetch"}));
  transport.calls.clear();
  bridge.hideWaitDialog();
  // Running the queue delivers the queued requests in the order they were called.
  runQueuedUiRequests();
  EXPECT_EQ(transport.calls,
            (std::vector<std::string>{"showLobby", "initListener", "showWait", "hideWait"}));

  // A request queued before the transport goes away reaches nothing.
  bridge.showLobby();
  installMatchTransport(nullptr);
  transport.calls.clear();
  runQueuedUiRequests();
  EXPECT_TRUE(transport.calls.empty());
}

TEST(ScriptedAlerts, AnswersInOrderThenCancel) {
  ScriptedAlertBackend alerts;
  AlertRequest request;
  request.buttons = {"a", "b", "c"};
  request.cancelIndex = 2;
  // The two scripted answers are used in order. The third show has no answer left and returns
  // cancelIndex, 2. shown() records all three requests.
  alerts.pushAnswer(0);
  alerts.pushAnswer(1);
  EXPECT_EQ(alerts.show(request), 0);
  EXPECT_EQ(alerts.show(request), 1);
  EXPECT_EQ(alerts.show(request), 2);
  EXPECT_EQ(alerts.shown().size(), 3u);
}

TEST(MessageBoxAlerts, WithoutAWindowTheAnswerIsCancel) {
  MessageBoxAlertBackend box;
  AlertRequest request;
  request.title = "t";
  request.buttons = {"no", "yes"};
  request.cancelIndex = 0;
  // With no window, show returns whatever cancelIndex is set: 0, then 1.
  EXPECT_EQ(box.show(request), 0);
  request.cancelIndex = 1;
  EXPECT_EQ(box.show(request), 1);
}

}  // namespace
