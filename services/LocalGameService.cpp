#include "LocalGameService.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "AppBridge.h"
#include "SGUserDefault.h"
#include "app_paths.h"
#include "atomic_file.h"

namespace {

constexpr const char* kHeader = "corvane-game-service 1";
constexpr const char* kDefaultBoardToken = "*";
constexpr std::size_t kMaxNameBytes = 32;

bool isIdentifierChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// "ddd" or "ddd.dddddd", at most 100.
bool parsePercent(std::string_view text, double& out) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  if (whole.empty() || whole.size() > 3) return false;
  for (char c : whole)
    if (c < '0' || c > '9') return false;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 6) return false;
    for (char c : fraction)
      if (c < '0' || c > '9') return false;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (!(value >= 0 && value <= 100)) return false;
  out = value;
  return true;
}

bool parseScore(std::string_view text, int64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  const std::size_t digits = text[0] == '-' ? 1 : 0;
  if (digits == text.size()) return false;
  for (std::size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string formatPercent(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", percent);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

bool fail(std::string* error, std::size_t line, const char* why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

// Printable, at most kMaxNameBytes, never cut inside a UTF-8 character.
std::string cleanName(const std::string& raw) {
  std::string name;
  for (unsigned char c : raw)
    if (c >= 0x20 && c != 0x7f) name.push_back(static_cast<char>(c));
  if (name.size() > kMaxNameBytes) {
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

std::string loginName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::string buffer(static_cast<std::size_t>(size), '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return {};
}

}  // namespace

bool GameServiceStore::isValidIdentifier(const std::string& identifier) {
  if (identifier.empty() || identifier.size() > kMaxIdentifier) return false;
  for (char c : identifier)
    if (!isIdentifierChar(c)) return false;
  return true;
}

bool GameServiceStore::parse(const uint8_t* data, std::size_t size, GameServiceStore& out, std::string* error) {
  if (size > kMaxBytes) return fail(error, 0, "file too large");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  GameServiceStore parsed;
  std::size_t pos = 0;
  std::size_t lineNo = 0;
  std::size_t entries = 0;
  while (pos < text.size()) {
    ++lineNo;
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return fail(error, lineNo, "unterminated line");
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (lineNo == 1) {
      if (line != kHeader) return fail(error, lineNo, "not a game service store");
      continue;
    }
    const std::size_t s1 = line.find(' ');
    const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
    if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos)
      return fail(error, lineNo, "expected three fields");
    const std::string_view kind = line.substr(0, s1);
    const std::string name(line.substr(s1 + 1, s2 - s1 - 1));
    const std::string_view value = line.substr(s2 + 1);
    if (++entries > kMaxEntries) return fail(error, lineNo, "too many records");
    if (kind == "achievement") {
      double percent = 0;
      if (!isValidIdentifier(name)) return fail(error, lineNo, "bad identifier");
      if (!parsePercent(value, percent)) return fail(error, lineNo, "bad percentage");
      double& slot = parsed.achievements[name];
      slot = std::max(slot, percent);
    } else if (kind == "score") {
      int64_t score = 0;
      const std::string board = name == kDefaultBoardToken ? std::string() : name;
      if (!board.empty() && !isValidIdentifier(board)) return fail(error, lineNo, "bad leaderboard");
      if (!parseScore(value, score)) return fail(error, lineNo, "bad score");
      auto [it, added] = parsed.bestScores.emplace(board, score);
      if (!added) it->second = std::max(it->second, score);
    } else {
      return fail(error, lineNo, "unknown record");
    }
  }
  if (lineNo == 0) return fail(error, 0, "empty file");
  out = std::move(parsed);
  return true;
}

std::string GameServiceStore::serialise() const {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [id, percent] : achievements) text += "achievement " + id + " " + formatPercent(percent) + "\n";
  for (const auto& [board, value] : bestScores)
    text += "score " + (board.empty() ? std::string(kDefaultBoardToken) : board) + " " + std::to_string(value) + "\n";
  return text;
}

LocalGameService::LocalGameService(std::string storePath, DescriptionSource descriptions, Poster post)
    : path_(std::move(storePath)), descriptions_(std::move(descriptions)), post_(std::move(post)) {
  if (!post_) post_ = [](std::function<void()> work) { postToUiThread(std::move(work)); };
  struct stat st{};
  if (::stat(path_.c_str(), &st) != 0) return;  // nothing reported yet
  std::string problem;
  if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (static_cast<std::size_t>(st.st_size) > GameServiceStore::kMaxBytes) {
    problem = "file too large";
  } else {
    // Read at most one byte past the limit: the file may have grown since it was looked at.
    std::ifstream in(path_, std::ios::binary);
    std::string bytes(GameServiceStore::kMaxBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad() || !in.is_open()) {
      problem = "cannot be read";
    } else if (!GameServiceStore::parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), store_,
                                        &problem)) {
      // fall through with the reason
    } else {
      return;
    }
  }
  loadError_ = path_ + ": " + problem;
  std::printf("Game service store unreadable (%s); kept as %s.corrupt, starting empty\n", loadError_.c_str(),
              path_.c_str());
  if (S_ISREG(st.st_mode)) ::rename(path_.c_str(), (path_ + ".corrupt").c_str());
}

std::string LocalGameService::defaultStorePath() { return documentsFilePath(kStoreFileName); }

void LocalGameService::setAuthenticateHandler(std::function<void(bool authenticated)> handler) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    authHandler_ = std::move(handler);
  }
  signInAgain();
}

void LocalGameService::setAuthenticationChangedHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(lock_);
  changedHandler_ = std::move(handler);
}

void LocalGameService::signInAgain() {
  std::function<void(bool)> handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    handler = authHandler_;
  }
  if (handler) post([handler] { handler(true); });
}

std::string LocalGameService::playerDisplayName() const {
  std::string name = cleanName(sg2d::SGUserDefault::sharedUserDefault()->getStringForKey(kPlayerNameKey));
  if (name.empty()) name = cleanName(loginName());
  return name.empty() ? std::string("Player") : name;
}

void LocalGameService::loadAchievements(std::function<void(std::vector<ServiceAchievement>, bool ok)> done) {
  std::vector<ServiceAchievement> list;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [id, percent] : store_.achievements) list.push_back({id, percent});
  }
  if (done) post([done, list = std::move(list)]() mutable { done(std::move(list), true); });
}

void LocalGameService::loadAchievementDescriptions(
    std::function<void(std::vector<ServiceAchievementDescription>, bool ok)> done) {
  std::vector<ServiceAchievementDescription> list;
  if (descriptions_) list = descriptions_();
  if (done) post([done, list = std::move(list)]() mutable { done(std::move(list), true); });
}

bool LocalGameService::takeInjectedFailure() {
  if (failNext_ <= 0) return false;
  --failNext_;
  return true;
}

bool LocalGameService::commit(const GameServiceStore& before) {
  const std::string text = store_.serialise();
  std::string error;
  // The next start must be able to read what is written: a store the reader would refuse is not written.
  if (store_.achievements.size() + store_.bestScores.size() > GameServiceStore::kMaxEntries) {
    error = "more than " + std::to_string(GameServiceStore::kMaxEntries) + " records";
  } else if (text.size() > GameServiceStore::kMaxBytes) {
    error = "larger than " + std::to_string(GameServiceStore::kMaxBytes) + " bytes";
  } else if (writeFileAtomically(path_, text.data(), text.size(), &error)) {
    ++writes_;
    return true;
  }
  std::printf("Game service store not written: %s\n", error.c_str());
  store_ = before;
  return false;
}

void LocalGameService::reportAchievement(const std::string& identifier, double percent, Done done) {
  bool ok = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (takeInjectedFailure() || !GameServiceStore::isValidIdentifier(identifier) || std::isnan(percent)) {
      ok = false;
    } else {
      // Six decimals are what the file keeps: a resend of the same value then changes nothing.
      percent = std::round(std::clamp(percent, 0.0, 100.0) * 1e6) / 1e6;
      auto it = store_.achievements.find(identifier);
      if (it != store_.achievements.end() && it->second >= percent) {
        ok = true;
      } else {
        const GameServiceStore before = store_;
        store_.achievements[identifier] = percent;
        ok = commit(before);
      }
    }
  }
  if (done) post([done, ok] { done(ok); });
}

void LocalGameService::reportScore(const std::string& leaderboard, int64_t value, int64_t, Done done) {
  bool ok = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (takeInjectedFailure() || (!leaderboard.empty() && !GameServiceStore::isValidIdentifier(leaderboard))) {
      ok = false;
    } else {
      auto it = store_.bestScores.find(leaderboard);
      if (it != store_.bestScores.end() && it->second >= value) {
        ok = true;
      } else {
        const GameServiceStore before = store_;
        store_.bestScores[leaderboard] = value;
        ok = commit(before);
      }
    }
  }
  if (done) post([done, ok] { done(ok); });
}

void LocalGameService::resetAchievements(Done done) {
  bool ok = true;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!store_.achievements.empty()) {
      const GameServiceStore before = store_;
      store_.achievements.clear();
      ok = commit(before);
    }
  }
  if (done) post([done, ok] { done(ok); });
}

void LocalGameService::loadBestScores(std::function<void(std::vector<ServiceScore>, bool ok)> done) {
  std::vector<ServiceScore> list;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [board, value] : store_.bestScores) list.push_back({board, value});
  }
  if (done) post([done, list = std::move(list)]() mutable { done(std::move(list), true); });
}

int LocalGameService::writeCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return writes_;
}

void LocalGameService::failNextReportsForTesting(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  failNext_ = count > 0 ? count : 0;
}
