/*
 * Holds the front end's choices for scores and achievements under one mutex and turns them into
 * reports posted to the UI thread. A score report reads the title from PlatformProfile, picks a
 * board through leaderboardFor and calls the GameCenter wrapper there. An achievement report goes
 * to a test sink when one is set, and otherwise to the same wrapper. Each report copies its values
 * before posting, so setter calls made afterwards do not change a report that is already queued. A
 * retained section node is held between setSection and enableSectionNavigation, and the URL
 * operations open the stored page address.
 */
#include "SocialManager.h"

#include <cstdio>
#include <utility>

#include "AppBridge.h"
#include "GameCenter.h"
#include "KelLayer.h"
#include "SGNode.h"
#include "SGUserDefault.h"
#include "UrlOpener.h"
#include "platform_profile.h"
#include "settings_keys.h"

namespace {

// Guards g_achievementSink for every thread that posts a report or replaces the sink; it is
// separate from the instance's lock_.
std::mutex g_sinkLock;
std::function<void(const std::string&, float)> g_achievementSink;

// Only KelLayer sections have navigation to switch; any other node passes through untouched.
void switchNavigation(sg2d::SGNode* section, bool enabled) {
  if (auto* layer = dynamic_cast<KelLayer*>(section)) layer->setNavigationEnabled(enabled);
}

// d = 1, 2, 3 pick the second, third and fourth name; anything else the first.
std::string byDifficulty(int d, const char* other, const char* one, const char* two, const char* three) {
  switch (d) {
    case 1: return one;
    case 2: return two;
    case 3: return three;
    default: return other;
  }
}

// d = 3..5 the middle board, 6 or 7 the top one, anything else the first.
std::string byLevel(int d, const std::string& prefix, const char* low, const char* mid, const char* high) {
  // For example d = 4 gives prefix + mid, while d = 0, 2 or 8 all give prefix + low.
  if (d >= 3 && d <= 5) return prefix + mid;
  if (d == 6 || d == 7) return prefix + high;
  return prefix + low;
}

// An empty URL is logged and never reaches openUrl; a failed open is only logged, so callers get
// no result either way.
void open(const std::string& url) {
  if (url.empty()) {
    std::printf("No page to open\n");
    return;
  }
  if (!openUrl(url)) std::printf("Page not opened: %s\n", url.c_str());
}

}  // namespace

// Function-local static: built on the first call, and the language runs that construction once
// even if first calls race.
SocialManager& SocialManager::getInstance() {
  static SocialManager instance;
  return instance;
}

// Pure mapping from title and mode to a board that reads no member state. An app id with no case
// keeps the defaults: report is true and the identifier is empty, which the header defines as the
// service's default board.
SocialManager::Leaderboard SocialManager::leaderboardFor(int appId, int titleId, int subTitleType, bool storyMode,
                                                         int d, bool fastMode) {
  Leaderboard board;
  switch (appId) {
    case 2:
      // Fast mode has its own set of four boards; for example fastMode with d = 2 gives
      // "CN_HARD_FAST", and d = 0 or 5 gives "CN_EASY_FAST".
      board.identifier = fastMode ? byDifficulty(d, "CN_EASY_FAST", "CN_MEDIUM_FAST", "CN_HARD_FAST", "CN_VERYHARD_FAST")
                                  : byDifficulty(d, "LB_EASY", "LB_MEDIUM", "LB_HARD", "LB_VERYHARD");
      break;
    case 7:
      board.identifier = byDifficulty(d, "HF3_LB_EASY", "HF3_LB_MEDIUM", "HF3_LB_HARD", "HF3_LB_VERYHARD");
      break;
    case 3:
      board.identifier =
          byDifficulty(d, "harrowfen_1_easy", "harrowfen_1_medium", "harrowfen_1_hard", "harrowfen_1_very_hard");
      break;
    case 6:
      board.identifier =
          byDifficulty(d, "harrowfen_2_easy", "harrowfen_2_medium", "harrowfen_2_hard", "harrowfen_2_very_hard");
      break;
    case 8:
      board.identifier =
          byDifficulty(d, "harrowfen_X_easy", "harrowfen_X_medium", "harrowfen_X_hard", "harrowfen_X_very_hard");
      break;
    case 14: {
      static const char* const kPrefixes[] = {"GRWT_", "GRWT2_", "GRJX_", "PELLOR_"};
      // A subTitleType outside 0..3, such as the default -1, adds no prefix, leaving just "HARD"
      // or "MEDIUM"; only d = 1 picks HARD.
      const std::string prefix = (subTitleType >= 0 && subTitleType <= 3) ? kPrefixes[subTitleType] : "";
      board.identifier = prefix + (d == 1 ? "HARD" : "MEDIUM");
      break;
    }
    case 15: {
      // titleId 14 picks the second pair of boards; any other title uses the first pair.
      const bool second = titleId == 14;
      if (d == 1) board.identifier = second ? "kestrix2_normal" : "kestrix_normal";
      else if (d == 2) board.identifier = second ? "kestrix2_insane" : "kestrix_insane";
      else board.report = false;
      break;
    }
    case 16:
      // d 2..4 and d 5..7 share boards; 1, 0, negatives and anything above 7 go to the lvl1 board.
      if (d >= 2 && d <= 4) board.identifier = "varrow_saga_2_lvl4";
      else if (d >= 5 && d <= 7) board.identifier = "varrow_saga_2_lvl8";
      else board.identifier = "varrow_saga_2_lvl1";
      break;
    case 17: {
      // Any other subtitle type leaves the identifier empty, so the score is still reported, to
      // the default board.
      if (subTitleType != 0 && subTitleType != 1) break;
      const std::string prefix = std::string(subTitleType == 0 ? "tw1_" : "tw2_") + (storyMode ? "story_" : "arcade_");
      // For example subTitleType 1, storyMode true and d = 2 build "tw2_story_expert"; any d other
      // than 1 or 2 ends in "mobile".
      board.identifier = prefix + (d == 1 ? "original" : d == 2 ? "expert" : "mobile");
      break;
    }
    case 18:
      board.identifier = byLevel(d, "sth97_", "lvl1", "lvl4", "lvl8");
      break;
    case 19:
      board.identifier = byLevel(d, "sth98_", "lvl1", "lvl4", "lvl8");
      break;
    case 20:
      board.identifier = byLevel(d, "qelvo_", "easy", "medium", "hard");
      break;
    default:
      break;
  }
  return board;
}

void SocialManager::setSubTitleType(int32_t type) {
  // Setters and getters all take lock_, because settings may be written on one thread while a
  // report reads them on another.
  std::lock_guard<std::mutex> guard(lock_);
  subTitleType_ = type;
}
void SocialManager::setStoryMode(bool story) {
  std::lock_guard<std::mutex> guard(lock_);
  storyMode_ = story;
}
void SocialManager::setDifficulty(int32_t difficulty) {
  std::lock_guard<std::mutex> guard(lock_);
  difficulty_ = difficulty;
}
void SocialManager::setFastMode(bool fast) {
  std::lock_guard<std::mutex> guard(lock_);
  fastMode_ = fast;
}
void SocialManager::setAchievementId(const char* identifier) {
  std::lock_guard<std::mutex> guard(lock_);
  achievementId_ = identifier ? identifier : "";
}
void SocialManager::setAchievementPercent(float percent) {
  std::lock_guard<std::mutex> guard(lock_);
  achievementPercent_ = percent;
}
void SocialManager::setScore(int32_t score) {
  std::lock_guard<std::mutex> guard(lock_);
  score_ = score;
}
void SocialManager::setPageUrl(const char* url) {
  std::lock_guard<std::mutex> guard(lock_);
  pageUrl_ = url ? url : "";
}
void SocialManager::setAppUrl(const char* url) {
  std::lock_guard<std::mutex> guard(lock_);
  appUrl_ = url ? url : "";
}
std::string SocialManager::getPageUrl() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pageUrl_;
}
std::string SocialManager::getAppUrl() const {
  std::lock_guard<std::mutex> guard(lock_);
  return appUrl_;
}

// Retains the new node before storing it and releases the old one only after the swap. Passing the
// current node returns early, so its retain count is not raised twice.
void SocialManager::setSection(sg2d::SGNode* section) {
  sg2d::SGNode* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (section == section_) return;
    if (section) section->retain();
    old = section_;
    section_ = section;
  }
  // Navigation switching and release run after the lock is dropped, so node code they reach can
  // call back into this manager without blocking on the non-recursive lock_.
  if (section) switchNavigation(section, false);
  if (old) old->release();
}

void SocialManager::enableSectionNavigation() {
  sg2d::SGNode* section = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The swap takes the node and clears the member in one locked step, so a second call finds
    // null and cannot release the node twice.
    std::swap(section, section_);
  }
  if (!section) return;
  switchNavigation(section, true);
  section->release();
}

// Returned without a retain: the node is kept alive by this manager's retain until
// enableSectionNavigation or a new setSection releases it.
sg2d::SGNode* SocialManager::getSection() const {
  std::lock_guard<std::mutex> guard(lock_);
  return section_;
}

void SocialManager::showAchievements() { GameCenter::sharedInstance().showAchievementsMenu(); }

void SocialManager::showLeaderboards() { GameCenter::sharedInstance().showLeaderboardMenu(); }

// Copies both values under lock_ and reports outside it.
void SocialManager::reportAchievement() {
  std::string identifier;
  float percent = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    identifier = achievementId_;
    percent = achievementPercent_;
  }
  reportAchievement(identifier, percent);
}

void SocialManager::reportAchievement(const std::string& identifier, float percent) {
  // Captures by value because the lambda runs later on the UI thread, after the caller's string
  // may be gone.
  postToUiThread([identifier, percent] {
    std::function<void(const std::string&, float)> sink;
    {
      std::lock_guard<std::mutex> guard(g_sinkLock);
      // The sink is copied under its lock and called after unlocking, so a sink can replace the
      // sink without deadlocking.
      sink = g_achievementSink;
    }
    if (sink) sink(identifier, percent);
    else GameCenter::sharedInstance().reportAchievementIdentifier(identifier, percent);
  });
}

void SocialManager::setAchievementSinkForTesting(std::function<void(const std::string&, float)> sink) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  g_achievementSink = std::move(sink);
}

void SocialManager::reportScore() {
  int32_t score = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    score = score_;
  }
  queueScore(score);
}

void SocialManager::reportScore(int32_t score) { queueScore(score); }

void SocialManager::queueScore(int32_t score) {
  Leaderboard board;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const PlatformProfile& profile = PlatformProfile::getInstance();
    // The board is chosen from the settings as they stand when the report is queued, with the app
    // and title ids taken from PlatformProfile.
    board = leaderboardFor(profile.getAppId(), profile.getTitleId(), subTitleType_, storyMode_, difficulty_, fastMode_);
  }
  // A board with report false, such as difficulty 0 for app 15, sends nothing.
  if (!board.report) return;
  // A non-positive system version falls back to DeviceInfo::kSystemVersion. Below 7 the category
  // call is used, otherwise the leaderboard-ID call, both with the same identifier.
  const float version = DeviceInfo::getInstance().getSystemVersion() > 0 ? DeviceInfo::getInstance().getSystemVersion()
                                                                         : DeviceInfo::kSystemVersion;
  postToUiThread([board, score, version] {
    if (version < 7) GameCenter::sharedInstance().reportScoreForCategory(score, board.identifier);
    else GameCenter::sharedInstance().reportScoreForLeaderboardID(score, board.identifier);
  });
}

void SocialManager::resetAchievements() { GameCenter::sharedInstance().resetAchievements(); }

bool SocialManager::isGameCenterAvailable() { return GameCenter::sharedInstance().isGameCenterAvailable(); }

void SocialManager::openPageUrl() { open(getPageUrl()); }

void SocialManager::openAppUrl() {
  // canOpenAppUrl() answers no here.
  open(getPageUrl());
}

// The stored developer URL also becomes the page URL, so a later openPageUrl or openAppUrl opens
// the same address; an empty setting is only logged by open.
void SocialManager::openDeveloperPage() {
  const std::string url =
      sg2d::SGUserDefault::sharedUserDefault()->getStringForKey(settings::kDeveloperPageUrl.name);
  setPageUrl(url.c_str());
  open(url);
}
