#include "LocalGameService.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "AppBridge.h"
#include "SGUserDefault.h"
#include "app_paths.h"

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

std::string achievementLine(const std::string& id, double percent) {
  return "achievement " + id + " " + formatPercent(percent) + "\n";
}

std::string scoreLine(const std::string& board, int64_t value) {
  return "score " + (board.empty() ? std::string(kDefaultBoardToken) : board) + " " + std::to_string(value) + "\n";
}

// One record line: its kind, key and value, or why it does not read.
struct Record {
  bool achievement = false;
  std::string key;
  double percent = 0;
  int64_t score = 0;
};

const char* readRecord(std::string_view line, Record& out) {
  const std::size_t s1 = line.find(' ');
  const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
  if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos)
    return "expected three fields";
  const std::string_view kind = line.substr(0, s1);
  std::string name(line.substr(s1 + 1, s2 - s1 - 1));
  const std::string_view value = line.substr(s2 + 1);
  if (kind == "achievement") {
    if (!GameServiceStore::isValidIdentifier(name)) return "bad identifier";
    if (!parsePercent(value, out.percent)) return "bad percentage";
    out.achievement = true;
  } else if (kind == "score") {
    // The default board is written "*"; an empty name is no board at all.
    if (name == kDefaultBoardToken)
      name.clear();
    else if (!GameServiceStore::isValidIdentifier(name))
      return "bad leaderboard";
    if (!parseScore(value, out.score)) return "bad score";
    out.achievement = false;
  } else {
    return "unknown record";
  }
  out.key = std::move(name);
  return nullptr;
}

// What salvage() found wrong, within kMaxReport bytes: what does not fit is counted at the end.
class DamageReport {
 public:
  void add(const std::string& item) {
    ++count_;
    if (omitted_ == 0 && text_.size() + 2 + item.size() + kTail <= GameServiceStore::kMaxReport) {
      text_ += text_.empty() ? item : "; " + item;
    } else {
      ++omitted_;
    }
  }
  bool empty() const { return count_ == 0; }
  std::string text() const {
    if (omitted_ == 0) return text_;
    return text_ + (text_.empty() ? "" : "; ") + "and " + std::to_string(omitted_) + " more";
  }

 private:
  // Room for "; and <count> more".
  static constexpr std::size_t kTail = 32;
  std::string text_;
  std::size_t count_ = 0;
  std::size_t omitted_ = 0;
};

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

sg2d::SGFileKind storeKind() {
  sg2d::SGFileKind kind;
  kind.what = "the achievements and scores";
  kind.maxBytes = GameServiceStore::kMaxBytes;
  // Every copy of the program reports into the same file.
  kind.shared = true;
  return kind;
}

sg2d::SGKeptFile<GameServiceStore>::TypedFormat storeFormat() {
  sg2d::SGKeptFile<GameServiceStore>::TypedFormat format;
  format.read = [](const std::string& text, std::string& damage) {
    GameServiceStore store;
    std::string report;
    if (!GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), store, report))
      damage = report.empty() ? std::string("out of form") : report;
    return store;
  };
  format.write = [](const GameServiceStore& store) { return store.serialise(); };
  return format;
}

}  // namespace

bool GameServiceStore::isValidIdentifier(const std::string& identifier) {
  if (identifier.empty() || identifier.size() > kMaxIdentifier) return false;
  for (char c : identifier)
    if (!isIdentifierChar(c)) return false;
  return true;
}

bool GameServiceStore::salvage(const uint8_t* data, std::size_t size, GameServiceStore& out,
                               std::string& report) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  GameServiceStore kept;
  DamageReport damage;
  // Records in the order they first appear, so that a store too large to write back keeps the first ones.
  std::vector<std::pair<bool, std::string>> order;
  std::size_t pos = 0, lineNo = 0, overLimit = 0, firstOver = 0;
  bool unterminated = false, carriageReturns = false;
  while (pos < text.size()) {
    ++lineNo;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      end = text.size();
      unterminated = true;
    }
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      carriageReturns = true;
    }
    Record record;
    const char* why = nullptr;
    if (lineNo == 1 && line != kHeader) {
      // A store that lost its header may still hold records.
      why = readRecord(line, record);
      damage.add(why ? "line 1: not the header" : "no header");
      if (why) continue;
    } else if (lineNo == 1) {
      continue;
    } else if ((why = readRecord(line, record)) != nullptr) {
      damage.add("line " + std::to_string(lineNo) + ": " + why);
      continue;
    }
    const bool fresh = record.achievement ? kept.achievements.count(record.key) == 0
                                          : kept.bestScores.count(record.key) == 0;
    if (fresh && kept.size() >= kMaxEntries) {
      if (overLimit++ == 0) firstOver = lineNo;
      continue;
    }
    if (fresh) order.emplace_back(record.achievement, record.key);
    if (record.achievement) {
      double& slot = kept.achievements[record.key];
      slot = std::max(slot, record.percent);
    } else {
      auto [it, added] = kept.bestScores.emplace(record.key, record.score);
      if (!added) it->second = std::max(it->second, record.score);
    }
  }
  // What is kept must write back to a store the next start reads: a file without its header can be just too
  // large once the header is added.
  std::size_t bytes = kept.serialise().size(), trimmed = 0;
  while (bytes > kMaxBytes && !order.empty()) {
    const auto& [achievement, key] = order.back();
    if (achievement) {
      bytes -= achievementLine(key, kept.achievements.at(key)).size();
      kept.achievements.erase(key);
    } else {
      bytes -= scoreLine(key, kept.bestScores.at(key)).size();
      kept.bestScores.erase(key);
    }
    order.pop_back();
    ++trimmed;
  }
  if (overLimit > 0)
    damage.add("from line " + std::to_string(firstOver) + ": " + std::to_string(overLimit) +
               " records past the limit of " + std::to_string(kMaxEntries));
  if (trimmed > 0) damage.add(std::to_string(trimmed) + " records past the size limit");
  if (unterminated) damage.add("no final newline");
  if (carriageReturns) damage.add("carriage returns");
  out = std::move(kept);
  report = damage.text();
  return damage.empty();
}

std::string GameServiceStore::serialise() const {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [id, percent] : achievements) text += achievementLine(id, percent);
  for (const auto& [board, value] : bestScores) text += scoreLine(board, value);
  return text;
}

// One report or reset, as it is applied to memory at once and again to the file's data when that is written.
struct LocalGameService::Report {
  enum class Kind { Achievement, Score, Reset } kind;
  std::string key;
  double percent = 0;
  int64_t score = 0;

  enum class Effect { Changes, Nothing, TooLarge };
  // A report never lowers a record, and is refused when the store would no longer be one the next start reads
  // whole: the records past the limit would be dropped there, and the file kept aside as damaged.
  Effect effectOn(const GameServiceStore& s) const {
    if (kind == Kind::Reset) return s.achievements.empty() ? Effect::Nothing : Effect::Changes;
    std::size_t oldLine = 0, newLine = 0;
    bool fresh = false;
    if (kind == Kind::Achievement) {
      const auto it = s.achievements.find(key);
      if (it != s.achievements.end() && it->second >= percent) return Effect::Nothing;
      fresh = it == s.achievements.end();
      oldLine = fresh ? 0 : achievementLine(key, it->second).size();
      newLine = achievementLine(key, percent).size();
    } else {
      const auto it = s.bestScores.find(key);
      if (it != s.bestScores.end() && it->second >= score) return Effect::Nothing;
      fresh = it == s.bestScores.end();
      oldLine = fresh ? 0 : scoreLine(key, it->second).size();
      newLine = scoreLine(key, score).size();
    }
    if (fresh && s.size() >= GameServiceStore::kMaxEntries) return Effect::TooLarge;
    if (s.serialise().size() - oldLine + newLine > GameServiceStore::kMaxBytes) return Effect::TooLarge;
    return Effect::Changes;
  }

  // The edit itself: skipped when it changes nothing or would break the limits.
  bool apply(GameServiceStore& s) const {
    if (effectOn(s) != Effect::Changes) return false;
    switch (kind) {
      case Kind::Reset: s.achievements.clear(); break;
      case Kind::Achievement: s.achievements[key] = percent; break;
      case Kind::Score: s.bestScores[key] = score; break;
    }
    return true;
  }
};

LocalGameService::LocalGameService(std::string storePath, DescriptionSource descriptions, Poster post)
    : descriptions_(std::move(descriptions)),
      post_(std::move(post)),
      file_(std::move(storePath), storeKind(), storeFormat()) {
  if (!post_) post_ = [](std::function<void()> work) { postToUiThread(std::move(work)); };
  // Read at start: one that cannot be read is held with one message, a damaged one is mended soon.
  file_.open();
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
  // What another copy saved since shows too.
  file_.refresh();
  file_.with([&](const GameServiceStore& s) {
    for (const auto& [id, percent] : s.achievements) list.push_back({id, percent});
  });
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

bool LocalGameService::record(const std::string& name, const Report& report) {
  file_.refresh();
  // The answer comes from memory now; the edit checks the limits again on the file's data when it is written,
  // which another copy may have filled meanwhile.
  if (file_.with([&](const GameServiceStore& s) { return report.effectOn(s); }) == Report::Effect::TooLarge)
    return false;
  // A later report of the same record takes the place of a pending one: it is higher, or a reset came between.
  file_.change(name, [report](GameServiceStore& s) { return report.apply(s); },
               report.kind != Report::Kind::Reset);
  return true;
}

void LocalGameService::reportAchievement(const std::string& identifier, double percent, Done done) {
  bool ok = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!takeInjectedFailure() && GameServiceStore::isValidIdentifier(identifier) && !std::isnan(percent)) {
      // Six decimals are what the file keeps: a resend of the same value then changes nothing.
      percent = std::round(std::clamp(percent, 0.0, 100.0) * 1e6) / 1e6;
      ok = record("achievement " + identifier, Report{Report::Kind::Achievement, identifier, percent, 0});
    }
  }
  if (done) post([done, ok] { done(ok); });
}

void LocalGameService::reportScore(const std::string& leaderboard, int64_t value, int64_t, Done done) {
  bool ok = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!takeInjectedFailure() && (leaderboard.empty() || GameServiceStore::isValidIdentifier(leaderboard)))
      ok = record("score " + (leaderboard.empty() ? std::string(kDefaultBoardToken) : leaderboard),
                  Report{Report::Kind::Score, leaderboard, 0, value});
  }
  if (done) post([done, ok] { done(ok); });
}

void LocalGameService::resetAchievements(Done done) {
  bool ok = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ok = record("reset of the achievements", Report{Report::Kind::Reset, {}, 0, 0});
  }
  if (done) post([done, ok] { done(ok); });
}

void LocalGameService::loadBestScores(std::function<void(std::vector<ServiceScore>, bool ok)> done) {
  std::vector<ServiceScore> list;
  file_.refresh();
  file_.with([&](const GameServiceStore& s) {
    for (const auto& [board, value] : s.bestScores) list.push_back({board, value});
  });
  if (done) post([done, list = std::move(list)]() mutable { done(std::move(list), true); });
}

void LocalGameService::failNextReportsForTesting(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  failNext_ = count > 0 ? count : 0;
}
