/*
 * Wraps a GameServiceBackend for sign-in, achievements, scores and the engine-drawn page.
 * Construction records reachability and starts sign-in; a successful sign-in loads achievements
 * and their descriptions, resends the waiting failed reports and posts the enable-UI notification.
 * Every backend completion captures a shared alive flag and does nothing once the destructor has
 * cleared it. Failed achievement and score reports are kept in maps keyed by identifier or board
 * holding the highest value, and are swapped out and resent as a whole. The page comes from a
 * factory, is retained in view_, pushed over the running scene and popped on dismiss.
 */
#include "GameCenter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "AppBridge.h"
#include "Achievement.h"
#include "GameCenterPage.h"
#include "LocalGameService.h"
#include "Reachability.h"
#include "SGDirector.h"
#include "SGNode.h"
#include "SGScene.h"
#include "SGNotificationCenter.h"
#include "SocialManager.h"
#include "sgLog.h"

namespace {

#if defined(__GNUC__)
// Lets the compiler check the format string against the arguments as it does for printf.
__attribute__((format(printf, 1, 2)))
#endif
void gkLog(const char* format, ...) {
  if (!sg2d::sgVerboseLogging()) return;  // trace lines: only with --verbose
  // Longer lines are cut by vsnprintf to 1023 characters plus the terminator.
  char line[1024];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  sg2d::sgLogDebug("%s", line);
}

// Guards only creating and swapping the shared instance; the reference handed out is used without
// the lock.
std::mutex g_sharedLock;
std::unique_ptr<GameCenter> g_shared;

// Status 0 when no probe can be made, which the constructor treats as not reachable.
int internetStatus() {
  Reachability* probe = Reachability::reachabilityForInternetConnection();
  return probe ? probe->currentReachabilityStatus() : 0;
}

}  // namespace

// The default instance sits over a LocalGameService at its default store path, fed with the
// catalogue descriptions.
GameCenter& GameCenter::sharedInstance() {
  std::lock_guard<std::mutex> guard(g_sharedLock);
  if (!g_shared) {
    auto backend = std::make_shared<LocalGameService>(LocalGameService::defaultStorePath(),
                                                      &Achievement::catalogueDescriptions, nullptr);
    g_shared = std::make_unique<GameCenter>(std::move(backend));
  }
  return *g_shared;
}

// The old instance is moved out under the lock and destroyed only when old leaves scope after the
// lock is released, so its destructor runs unlocked and its pending completions then see the alive
// flag false.
void GameCenter::installSharedInstance(std::unique_ptr<GameCenter> instance) {
  std::unique_ptr<GameCenter> old;
  {
    std::lock_guard<std::mutex> guard(g_sharedLock);
    old = std::move(g_shared);
    g_shared = std::move(instance);
  }
}

GameCenter::GameCenter(std::shared_ptr<GameServiceBackend> backend) : GameCenter(std::move(backend), internetStatus()) {}

GameCenter::GameCenter(std::shared_ptr<GameServiceBackend> backend, int reachabilityStatus)
    : backend_(std::move(backend)), alive_(std::make_shared<bool>(true)) {
  // The default factory; setPageFactory replaces it.
  pageFactory_ = [](GameCenter& owner, int viewState) -> sg2d::SGScene* {
    return GameCenterPage::create(owner, viewState);
  };
  // Statuses 1 and 2 both count as reachable; any other value leaves networkReachable_ false.
  switch (reachabilityStatus) {
    case 1:
      gkLog("reachable via wifi");
      networkReachable_ = true;
      break;
    case 2:
      gkLog("reachable via wwan");
      networkReachable_ = true;
      break;
    default:
      gkLog("not reachable");
      break;
  }
  // Since auth_ is still false here, this call always goes on to authenticateLocalPlayer.
  authenticateGameCenter(networkReachable_);
}

// Clearing the shared flag makes every pending completion and any page holding the alive token
// ignore this object from now on.
GameCenter::~GameCenter() {
  *alive_ = false;
  // Drops the retain taken in keepView.
  if (view_) view_->release();
}

// Always true in this build, so the checks on it in reports and showPage never stop anything.
bool GameCenter::isGameCenterAvailable() const {
  gkLog("GK isGameCenterAvailable");
  gkLog("GK available ? : %s", "true");
  return true;
}

void GameCenter::registerForAuthenticationNotification() {
  // The lambda captures this as a raw pointer and relies on the copied alive flag to know whether
  // it still exists.
  std::shared_ptr<bool> alive = alive_;
  backend_->setAuthenticationChangedHandler([this, alive] {
    if (*alive) authenticationChanged();
  });
}

void GameCenter::authenticationChanged() {
  gkLog("GK authenticationChanged");
  // auth_ follows the backend's current answer, so a sign-out seen here blocks the fast path in
  // authenticateGameCenter.
  auth_ = backend_->isAuthenticated();
}

void GameCenter::authenticateGameCenter(bool reachable) {
  gkLog("GK authenticateGameCenter");
  networkReachable_ = reachable;
  // Fast path only when the backend and the cached flag both say signed in and the network is
  // reachable: waiting reports are resent and the UI enabled without a new sign-in.
  if (backend_->isAuthenticated() && auth_ && networkReachable_) {
    gkLog("Authenticated, just load everything else");
    if (!achievementsFailed_.empty()) loadAchievementsFailed();
    if (!scoreFailed_.empty()) loadScoreFailed();
    sg2d::SGNotificationCenter::sharedNotificationCenter()->postNotification(kEnableUiNotification);
    return;
  }
  authenticateLocalPlayer();
}

void GameCenter::authenticateLocalPlayer() {
  gkLog("GK authenticateLocalPlayer");
  std::shared_ptr<bool> alive = alive_;
  // The handler runs on a later completion; a refusal only clears enableGameCenter_ and leaves
  // auth_ as it was.
  backend_->setAuthenticateHandler([this, alive](bool authenticated) {
    if (!*alive) return;
    if (!authenticated) {
      enableGameCenter_ = false;
      return;
    }
    enableGameCenter_ = true;
    auth_ = true;
    loadEverything();
    // The match transport listens for invitations once a player is signed in.
    MultiGameCenterBridge().initListener();
  });
}

void GameCenter::loadEverything() {
  // Caches are emptied so entries from an earlier sign-in do not linger; the loads refill them on
  // later completions.
  achievementsDictionary_.clear();
  descDictionary_.clear();
  loadAchievements();
  retrieveAchievementMetadata();
  gkLog("GK retrieveAchievementMetadata f2");
  gkLog("step1");
  // Whatever is waiting is sent again, however the last report ended.
  if (!achievementsFailed_.empty()) loadAchievementsFailed();
  gkLog("step2");
  if (!scoreFailed_.empty()) loadScoreFailed();
  gkLog("step3");
  sg2d::SGNotificationCenter::sharedNotificationCenter()->postNotification(kEnableUiNotification);
  gkLog("step4");
  // Set once the loads are requested, before their completions have filled the caches.
  loaded_ = true;
  // The authentication-changed handler is installed only after a successful sign-in.
  registerForAuthenticationNotification();
}

void GameCenter::loadAchievements() {
  gkLog("GK loadAchievements");
  std::shared_ptr<bool> alive = alive_;
  backend_->loadAchievements([this, alive](std::vector<ServiceAchievement> list, bool ok) {
    // A failed load leaves the cache as loadEverything emptied it; each listed entry overwrites
    // its identifier.
    if (!*alive || !ok) return;
    for (const ServiceAchievement& a : list) {
      gkLog("%s = %f", a.identifier.c_str(), a.percentComplete);
      achievementsDictionary_[a.identifier] = a.percentComplete;
    }
  });
  // Logged when the request is made; the list arrives later in the completion.
  gkLog("GK loadAchievements finish");
}

void GameCenter::retrieveAchievementMetadata() {
  gkLog("GK retrieveAchievementMetadata");
  std::shared_ptr<bool> alive = alive_;
  backend_->loadAchievementDescriptions([this, alive](std::vector<ServiceAchievementDescription> list, bool ok) {
    if (!*alive) return;
    if (ok) {
      for (ServiceAchievementDescription& d : list) {
        gkLog("%s = %s", d.identifier.c_str(), d.title.c_str());
        // Keeps the key as its own copy before d is moved into the map.
        std::string id = d.identifier;
        descDictionary_[id] = std::move(d);
      }
    }
    gkLog("GK retrieveAchievementMetadata f1");
  });
}

double GameCenter::getAchievementForIdentifier(const std::string& identifier) {
  gkLog("GK getAchievementForIdentifier:");
  return achievementsDictionary_[identifier];
}

void GameCenter::reportAchievementIdentifier(const std::string& identifier, double percent) {
  if (!isGameCenterAvailable()) return;
  gkLog("GK reportAchievementIdentifier:%s percentComplete:%f", identifier.c_str(), percent);
  const auto cached = achievementsDictionary_.find(identifier);
  // A cached value of 100 or more is final: later reports are neither cached nor sent. Below that
  // the cache takes the new value even when it is lower.
  if (cached != achievementsDictionary_.end() && cached->second >= 100) return;
  achievementsDictionary_[identifier] = percent;
  sendAchievement(identifier, percent, true);
}

void GameCenter::sendAchievement(const std::string& identifier, double percent, bool fresh) {
  std::shared_ptr<bool> alive = alive_;
  // Identifier and percent are captured by value because the completion runs on a later frame.
  backend_->reportAchievement(identifier, percent, [this, alive, identifier, percent, fresh](bool ok) {
    if (!*alive) return;
    if (!ok) {
      sg2d::sgLog("error reporting achievement %s", identifier.c_str());
      // operator[] creates a 0 entry, so max keeps the highest failed percentage; e.g. failures at
      // 40 then 70 leave 70 waiting.
      double& slot = achievementsFailed_[identifier];
      slot = std::max(slot, percent);
      return;
    }
    if (fresh) gkLog("achievement %s correctly report", identifier.c_str());
    // displayAchievementWith is an empty hook here.
    if (percent >= 100) displayAchievementWith(identifier);
    // A waiting report at or below what just arrived has nothing left to say.
    const auto waiting = achievementsFailed_.find(identifier);
    // E.g. 70 waiting and 100 just sent erases the entry; 100 waiting and 70 sent keeps it.
    if (waiting != achievementsFailed_.end() && waiting->second <= percent) achievementsFailed_.erase(waiting);
  });
}

double GameCenter::getAchievementFailedForIdentifier(const std::string& identifier) {
  gkLog("GK getAchievementFailedForIdentifier:");
  // An unknown identifier gets a 0 entry here, so resending it reports 0 percent.
  return achievementsFailed_[identifier];
}

// The entry stays in achievementsFailed_ until a success at or above its percentage erases it.
void GameCenter::reportAchievementFailedIdentifier(const std::string& identifier) {
  gkLog("GK reportAchievementFailedIdentifier:%s", identifier.c_str());
  sg2d::sgLog("reporting achievement failed %s", identifier.c_str());
  // Sent again at the percentage that failed, not at completion.
  sendAchievement(identifier, getAchievementFailedForIdentifier(identifier), false);
}

void GameCenter::loadAchievementsFailed() {
  gkLog("GK loadAchievementsFailed");
  // The set is emptied first and walked as a copy: the resends that fail again come back into it.
  std::map<std::string, double> waiting;
  waiting.swap(achievementsFailed_);
  for (const auto& [identifier, percent] : waiting) {
    gkLog("GK reportAchievementFailedIdentifier:%s", identifier.c_str());
    sg2d::sgLog("reporting achievement failed %s", identifier.c_str());
    // Successes find nothing to erase in the emptied map; failures put the identifier back with
    // its percentage.
    sendAchievement(identifier, percent, false);
  }
}

void GameCenter::resetAchievements() {
  gkLog("GK resetAchievements");
  achievementsDictionary_.clear();
  // Only the achievement cache is cleared at once; the failed set and descriptions stay, and the
  // backend's result is ignored.
  backend_->resetAchievements([](bool) {});
}

void GameCenter::reportScoreForCategory(int64_t value, const std::string& leaderboard) {
  gkLog("GK reportScore:forCategory:%s", leaderboard.c_str());
  sendScore(value, leaderboard);
}

void GameCenter::reportScoreForLeaderboardID(int64_t value, const std::string& leaderboard) {
  // The same send as reportScoreForCategory without its trace line.
  sendScore(value, leaderboard);
}

void GameCenter::sendScore(int64_t value, const std::string& leaderboard) {
  std::shared_ptr<bool> alive = alive_;
  backend_->reportScore(leaderboard, value, 0, [this, alive, leaderboard, value](bool ok) {
    if (!*alive) return;
    if (!ok) {
      sg2d::sgLog("Report error");
      rememberFailedScore(leaderboard, value);
      return;
    }
    gkLog("You made a SCORE of %lld!", static_cast<long long>(value));
    // A board keeps its best score, so a waiting score no better than this one need not be sent.
    const auto waiting = scoreFailed_.find(leaderboard);
    if (waiting != scoreFailed_.end() && waiting->second <= value) scoreFailed_.erase(waiting);
  });
}

void GameCenter::rememberFailedScore(const std::string& leaderboard, int64_t value) {
  // emplace leaves an existing entry in place, so max keeps the best waiting score per board; e.g.
  // 900 waiting and 1200 failing leaves 1200.
  auto [it, added] = scoreFailed_.emplace(leaderboard, value);
  if (!added) it->second = std::max(it->second, value);
}

void GameCenter::loadScoreFailed() {
  gkLog("GK loadScoreFailed");
  std::map<std::string, int64_t> waiting;
  // Swapped out like the achievements, so resends that fail land back in scoreFailed_ through
  // rememberFailedScore.
  waiting.swap(scoreFailed_);
  for (const auto& [board, value] : waiting) reportScoreForCategory(value, board);
}

// Retaining the new scene before releasing the old keeps a repeated call with the current view
// from freeing it; null just drops the current one.
void GameCenter::keepView(sg2d::SGScene* view) {
  if (view) view->retain();
  if (view_) view_->release();
  view_ = view;
}

void GameCenter::showPage(int viewState, const char* what) {
  if (!isGameCenterAvailable()) return;
  // An existing page is reused as it is, even when another view state is asked for, so viewState_
  // keeps the state it was made for.
  if (view_ == nullptr) {
    gkLog("Loading view %s", what);
    sg2d::SGScene* page = pageFactory_ ? pageFactory_(*this, viewState) : nullptr;
    // A missing factory or a null page logs the problem and presents nothing.
    if (page == nullptr) {
      sg2d::sgLog("Problem with %s", what);
      return;
    }
    keepView(page);
    viewState_ = viewState;
  }
  displayGameCenterMenu();
}

void GameCenter::showAchievementsMenu() {
  gkLog("GK showAchievementsMenu");
  showPage(kViewStateAchievements, "GKAchievementViewController");
}

void GameCenter::showLeaderboardMenu() {
  gkLog("GK showLeaderboardMenu");
  showPage(kViewStateLeaderboards, "GKLeaderboardViewController");
}

void GameCenter::displayGameCenterMenu() {
  // Presenting the page that is already up would stack it twice.
  if (view_ == nullptr || presented_) return;
  // Needs a director with at least one scene on its stack to push over.
  if (!sg2d::SGDirector::hasSharedDirector() || sg2d::SGDirector::sharedDirector()->getSceneStackCount() == 0) {
    gkLog("No running scene to show the page over");
    return;
  }
  sg2d::SGDirector::sharedDirector()->pushScene(view_);
  // dismissModalView checks this flag before popping.
  presented_ = true;
}

void GameCenter::gameCenterViewControllerDidFinish() {
  gkLog("GK gameCenterViewControllerDidFinish");
  dismissModalView();
}

void GameCenter::dismissModalView() {
  // Pops only when this wrapper pushed the page and a scene lies beneath it; the flag and the
  // retained view are reset either way.
  if (presented_ && sg2d::SGDirector::hasSharedDirector() &&
      sg2d::SGDirector::sharedDirector()->getSceneStackCount() >= 2)
    sg2d::SGDirector::sharedDirector()->popScene();
  presented_ = false;
  keepView(nullptr);
  // Section navigation in SocialManager is enabled again once the page is gone.
  SocialManager::getInstance().enableSectionNavigation();
  forceDeteleSoftwareKeyborad();
}
