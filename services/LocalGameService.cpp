#include "LocalGameService.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "AppBridge.h"
#include "SGAtomicFile.h"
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

LocalGameService::LocalGameService(std::string storePath, DescriptionSource descriptions, Poster post)
    : path_(std::move(storePath)), descriptions_(std::move(descriptions)), post_(std::move(post)) {
  if (!post_) post_ = [](std::function<void()> work) { postToUiThread(std::move(work)); };
  std::string target, why, text;
  sg2d::SGReadResult read = sg2d::SGReadResult::Unreadable;
  if (sg2d::sgWriteTarget(path_, target, &why))
    read = sg2d::sgReadWholeFile(target, text, GameServiceStore::kMaxBytes, &why);
  if (read == sg2d::SGReadResult::Missing) return;  // nothing reported yet
  if (read == sg2d::SGReadResult::Unreadable) {
    // Whatever it holds may be all the player earned: it is neither moved nor written over in this run.
    leaveAlone_ = true;
    loadError_ = why;
    std::printf("Game service store not read (%s): left as it is, nothing is saved in this run\n", why.c_str());
    std::fflush(stdout);
    return;
  }
  std::string report;
  if (GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), store_, report)) return;
  loadError_ = path_ + ": " + report;
  // Kept aside and written back in its own form now, under the lock as any write (another copy may be
  // starting on the same file).
  std::lock_guard<std::mutex> guard(lock_);
  bool untouchable = false;
  update([](GameServiceStore&) { return false; }, &untouchable);
  if (untouchable) leaveAlone_ = true;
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

bool LocalGameService::keepDamaged(const std::string& target, const std::string& text, const std::string& report,
                                   std::string& why) {
  std::string kept;
  if (!sg2d::sgKeepCopyBeside(target, text, kept, &why)) {
    why = "lines do not read (" + report + ") and no copy could be kept: " + why;
    return false;
  }
  std::printf("Game service store %s out of form (%s): every record that reads is kept, the file as it was is "
              "kept as %s\n",
              path_.c_str(), report.c_str(), kept.c_str());
  std::fflush(stdout);
  return true;
}

bool LocalGameService::update(const std::function<bool(GameServiceStore&)>& apply, bool* untouchable) {
  std::string target, why, text, report;
  GameServiceStore current;
  bool damaged = false, refused = false;
  const auto notWritten = [&](bool leaveAlone) {
    if (untouchable) *untouchable = leaveAlone;
    if (leaveAlone && untouchable)
      std::printf("Game service store %s not written (%s): left as it is, nothing is saved in this run\n",
                  path_.c_str(), why.c_str());
    else
      std::printf("Game service store %s not written: %s\n", path_.c_str(), why.c_str());
    std::fflush(stdout);
    return false;
  };
  // A linked store stays linked: the file the link names is read, locked and replaced.
  if (!sg2d::sgWriteTarget(path_, target, &why)) return notWritten(false);
  // Another copy of the program may be writing the same file: what it wrote is read and kept.
  sg2d::SGFileLock fileLock(target, &why);
  if (!fileLock.held()) return notWritten(false);
  switch (sg2d::sgReadWholeFile(target, text, GameServiceStore::kMaxBytes, &why)) {
    case sg2d::SGReadResult::Missing:
      break;
    case sg2d::SGReadResult::Unreadable:
      return notWritten(true);
    case sg2d::SGReadResult::Read:
      damaged = !GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), current,
                                           report);
      if (damaged && !keepDamaged(target, text, report, why)) return notWritten(true);
      break;
  }
  GameServiceStore next = current;
  bool changed = apply(next);
  // The next start must be able to read what is written: a report that would make a store the reader
  // cuts short is refused.
  std::string out = changed || damaged ? next.serialise() : std::string();
  if (changed && (next.size() > GameServiceStore::kMaxEntries || out.size() > GameServiceStore::kMaxBytes)) {
    refused = true;
    changed = false;
    next = current;
    if (damaged) out = next.serialise();
  }
  if (changed || damaged) {
    if (!sg2d::sgWriteFileAtomically(target, out.data(), out.size(), &why)) return notWritten(false);
    ++writes_;
  }
  store_ = std::move(next);
  return !refused;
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
      ok = change([&](GameServiceStore& s) {
        auto it = s.achievements.find(identifier);
        if (it != s.achievements.end() && it->second >= percent) return false;
        s.achievements[identifier] = percent;
        return true;
      });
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
      ok = change([&](GameServiceStore& s) {
        auto it = s.bestScores.find(leaderboard);
        if (it != s.bestScores.end() && it->second >= value) return false;
        s.bestScores[leaderboard] = value;
        return true;
      });
    }
  }
  if (done) post([done, ok] { done(ok); });
}

void LocalGameService::resetAchievements(Done done) {
  bool ok = true;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ok = change([](GameServiceStore& s) {
      if (s.achievements.empty()) return false;
      s.achievements.clear();
      return true;
    });
  }
  if (done) post([done, ok] { done(ok); });
}

bool LocalGameService::change(const std::function<bool(GameServiceStore&)>& apply) {
  if (!leaveAlone_) return update(apply, nullptr);
  // The file is left alone in this run: the report lives in memory. It still succeeds, since sending it
  // again could not save it either, and the start already said that nothing is saved.
  GameServiceStore next = store_;
  if (!apply(next)) return true;
  if (next.size() > GameServiceStore::kMaxEntries || next.serialise().size() > GameServiceStore::kMaxBytes)
    return false;
  store_ = std::move(next);
  return true;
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
