/*
 * Builds one screen that shows either a new high score or a paged list of achievements, chosen in
 * init from the stored new-high-score flag and from whether any achievement is new. The high-score
 * view reports the score through SocialManager. The list view fills a fixed set of row labels from
 * Achievement::at on each page, highlights new entries, and can post each new entry once to a
 * microblog account when that setting is on. highScoreMode_ and listMode_ record the mode. Paging
 * does nothing outside list mode, and leaveFor clears both flags along with every label and button
 * pointer. goBack goes from a high score to a fresh copy of this screen showing the list, or else
 * to the main menu.
 */
#include "AchievementsScreen.h"

#include <algorithm>
#include <cstdio>

#include "Achievement.h"
#include "AppBridge.h"
#include "EmuCommands.h"
#include "MicroblogAccount.h"
#include "OnlineSceneSupport.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SocialManager.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {

constexpr const char* kListFont = "Thonburi";
const Color3B kWhite{255, 255, 255};
const Color3B kGold{255, 201, 22};

std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

int appId() { return PlatformProfile::getInstance().getAppId(); }
int titleId() { return PlatformProfile::getInstance().getTitleId(); }
// App ids 18 and 19 share one layout: their own background, the toolkit font and different row
// positions.
bool isFamilyLayout() { return appId() == 18 || appId() == 19; }

// Colours of a new entry and of any other, by title.
std::pair<Color3B, Color3B> rowColours(int title) {
  // The first colour is for entries marked new, the second for all others; unlisted title ids get
  // the default pair.
  switch (title) {
    case 1: case 2: return {Color3B(0, 179, 255), kWhite};
    case 15: return {Color3B(255, 0, 0), kWhite};
    case 19: return {Color3B(242, 35, 1), kGold};
    case 20: return {Color3B(255, 161, 162), kWhite};
    default: return {Color3B(222, 130, 0), kWhite};
  }
}

// Title 20 posts but does not read the auto-post setting through this test; setUpAutoPost also
// lets app id 19 read it.
bool titleReadsAutoPost(int title) { return (title >= 3 && title <= 8) || title == 15 || title == 19; }
bool titlePosts(int title) { return (title >= 3 && title <= 8) || title == 15 || title == 19 || title == 20; }

// Texts carry an "X" where a value goes; they are never used as a format.
std::string replaceFirstX(std::string text, const std::string& with) {
  // Only the first uppercase X is replaced, wherever it sits; a text without one comes back
  // unchanged, so "Score: X" with 1200 becomes "Score: 1200".
  const size_t x = text.find('X');
  if (x != std::string::npos) text.replace(x, 1, with);
  return text;
}

SGLabelTTF* makeLabel(const std::string& s, const std::string& font, float size) {
  return SGLabelTTF::create(s.c_str(), font.c_str(), size);
}

}  // namespace

SGScene* AchievementsScreen::scene() { return online::sceneWith<AchievementsScreen>(); }
AchievementsScreen* AchievementsScreen::create() { return online::createLayer<AchievementsScreen>(); }

std::string AchievementsScreen::scoreText(const std::string& text, int score) {
  return replaceFirstX(text, std::to_string(score));
}

// Rounds up and never goes below 1. With 15 entries and 5 rows a page, (15 + 4) / 5 = 3 pages; an
// empty list still has page 1.
int AchievementsScreen::pageCount() { return std::max(1, (Achievement::count() + kRowsPerPage - 1) / kRowsPerPage); }

// Each layout insets the back button from the top-right corner by its own fractions of the
// background size.
SGPoint AchievementsScreen::backPosition() const {
  const float w = getBackgroundWidth(), h = getBackgroundHeight();
  if (appId() == 18) return SGPoint(w - w / 8, h - h / 20);
  if (appId() == 19) return SGPoint(w - w / 9.5f, h - h / 7.5f);
  return SGPoint(w - w / 14.5f, h - h / 9.8f);
}

bool AchievementsScreen::init() {
  if (!KelLayer::init()) return false;
  setKeypadEnabled(true);
  // The sibling titles' own background belongs to their packs; ours stands in when it is missing.
  if (isFamilyLayout()) setBackground("fg_bg_default");
  // When the family background is missing, or for any other app, the default background is tried.
  // The screen fails to initialise only when neither can be set.
  if (getBackground() == nullptr) setBackground(kBackground);
  if (getBackground() == nullptr) return false;
  largeFontSize_ = toolkit().getLargeFontSize();

  const float w = getBackgroundWidth(), h = getBackgroundHeight();
  if (appId() == 18) {
    addToBackgroundAtWithZOrder(createSprite("fg_perso_achiev"), 2, w / 2.5f, h / 2);
    addToBackgroundAt(createSprite("slide2"), w / 2, h - h / 3.5f);
    addToBackgroundAt(createSprite("slide_keyconf"), w / 2, h / 2.5f);
  } else if (appId() == 19) {
    addToBackgroundAt(createSprite("title_box"), w / 2, h / 6 * 5.2f);
    addToBackgroundAtWithZOrder(createSprite("perso_score"), 2, w / 2.5f, h / 2);
    addToBackgroundAt(createSprite("slide_multi"), w / 2, h / 2.5f);
  }

  // The stored high-score flag takes priority, so a screen reached with both a new high score and
  // new achievements shows the score first.
  if (userDefaultsGetBool(settings::kIsNewHighScore.name)) {
    buildHighScore();
  } else if (Achievement::anyNew()) {
    buildList();
  }
  // Neither: only the background, with back and activate still working.
  return true;
}

void AchievementsScreen::addBackMenu(SGMenuItem* left, SGMenuItem* right, int z) {
  back_ = UiToolkit::createMenuItem("btn_back", this, menu_selector(AchievementsScreen::goBack));
  back_->setPosition(backPosition());
  // The menu item list ends with a null, and both side buttons are added only when left is given;
  // right is not checked.
  SGMenu* menu = left != nullptr ? SGMenu::createWithItems(back_, left, right, nullptr)
                                 : SGMenu::createWithItems(back_, nullptr);
  menu->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(menu, z);
}

void AchievementsScreen::buildHighScore() {
  highScoreMode_ = true;
  const float w = getBackgroundWidth(), h = getBackgroundHeight();
  const std::string font = UiToolkit::getFontName();
  SGLabelTTF* title = makeLabel(text("high_score_title"), font, float(largeFontSize_));
  title->setPosition(appId() == 19 ? SGPoint(w / 2, h / 6 * 5.1f) : SGPoint(w - w / 2.1f, h - h / 3.5f));
  const int score = userDefaultsGetInt(settings::kNewHighScore.name);
  scoreLabel_ = makeLabel(scoreText(text("score"), score), font, 16);
  scoreLabel_->setPosition(SGPoint(w - w / 2.2f, h / 2));
  SGLabelTTF* congratulations = makeLabel(text("congratulations"), font, 16);
  congratulations->setPosition(SGPoint(w - w / 2.2f, h / 3));
  for (SGLabelTTF* label : {title, scoreLabel_, congratulations}) {
    // Only app id 18 recolours the three labels; the others keep the label default.
    if (appId() == 18) label->setColor(kGold);
    addToBackground(label);
  }

  // The fast board takes the games played with the game's speed-ups.
  const bool cheated = userDefaultsGetBoolOr(settings::kCheatedLeaderBoards.name, false);
  SocialManager& social = SocialManager::getInstance();
  // One stored flag drives both the fast-mode and the story-mode setting before the score is
  // reported.
  social.setFastMode(cheated);
  social.setStoryMode(cheated);
  social.setSubTitleType(-1);
  social.setScore(score);
  social.setDifficulty(getSessionDifficulty());
  social.reportScore();

  addBackMenu(nullptr, nullptr, 0);
}

void AchievementsScreen::buildList() {
  // listMode_ must be set before showPage(0) below; otherwise showPage returns without filling the
  // rows.
  listMode_ = true;
  page_ = 0;
  const float w = getBackgroundWidth(), h = getBackgroundHeight();
  const bool family = isFamilyLayout();
  const std::string font = family ? UiToolkit::getFontName() : kListFont;

  setLabelFont(font, family ? largeFontSize_ : 24);
  SGLabelTTF* title = createLabelAt("achievement_title", w - w / 2.1f, h - h / 3.5f);
  if (appId() == 19) title->setPosition(SGPoint(w / 2, h / 6 * 5.1f));
  if (appId() == 18) title->setColor(kGold);
  addToBackground(title);

  // Family layouts space the rows evenly downward from just above mid-height. The others use
  // fractions of the height measured from the top and from the bottom.
  const std::array<float, kRowsPerPage> rows =
      family ? std::array<float, kRowsPerPage>{h * 4.2f / 8, h * 3.7f / 8, h * 3.2f / 8, h * 2.7f / 8, h * 2.2f / 8}
             : std::array<float, kRowsPerPage>{h - h / 2.8f, h - h / 2.3f, h - h / 1.9f, h / 2.58f, h / 3.3f};
  // Titles 3 and 4 squeeze the last title when the whole list fits on one page.
  const bool smallLast = (appId() == 3 || appId() == 4) && Achievement::count() <= kRowsPerPage;
  for (int i = 0; i < kRowsPerPage; ++i) {
    const float size = i == kRowsPerPage - 1 && smallLast ? float(largeFontSize_ - 12) : 14.f;
    titles_[i] = makeLabel("", smallLast && i == kRowsPerPage - 1 ? kListFont : font, size);
    titles_[i]->setAnchorPoint(SGPoint(0, 0.5f));
    addToBackgroundAt(titles_[i], w / 3.5f, rows[i]);
    points_[i] = makeLabel("", font, 14);
    addToBackgroundAt(points_[i], appId() == 19 ? w - w / 5 : w - w / 3.6f, rows[i]);
  }

  pageLabel_ = makeLabel("", font, 20);
  SGPoint pagePosition(w - w / 2.1f, h / 4.5f);
  if (appId() == 18) {
    pagePosition = SGPoint(w - w / 2.1f, h / 8);
    addToBackgroundAt(createSprite("slide2"), w / 2, h / 8);
    pageLabel_->setColor(kGold);
  } else if (appId() == 19) {
    pagePosition = SGPoint(w - w / 2.1f, h / 12);
    addToBackgroundAtWithZOrder(createSprite("slide"), 1, w / 2, h / 12);
  }
  addToBackgroundAtWithZOrder(pageLabel_, 2, pagePosition.x, pagePosition.y);

  // Auto-post is set up before the first page is shown, so new entries on page 0 can be posted
  // during showPage(0).
  setUpAutoPost();
  showPage(0);

  previous_ = UiToolkit::createMenuItem("btn_left", this, menu_selector(AchievementsScreen::previousPage));
  previous_->setPosition(SGPoint(w / 12, h / 10));
  previous_->setVisible(false);
  next_ = UiToolkit::createMenuItem("btn_right", this, menu_selector(AchievementsScreen::nextPage));
  next_->setPosition(SGPoint(w - w / 12, h / 10));
  // The buttons start for page 0: previous is hidden and next shows only when there is a second
  // page.
  next_->setVisible(pageCount() > 1);
  addBackMenu(previous_, next_, 3);
}

void AchievementsScreen::setUpAutoPost() {
  // These early returns leave autoPost_ as it was; only a successful setting read assigns it.
  if (!titleReadsAutoPost(titleId()) && appId() != 19) return;
  autoPost_ = userDefaultsGetBoolOr(settings::kAutoTweetsActivated.name, false);
  if (!autoPost_) return;
  MicroblogAccount::configureClient(client_);
  client_.setUserName(userDefaultsGetString(settings::kTwitterLogin.name));
  // Only the pair the sign-in screen obtained: this screen has no way to take a PIN, so without one it
  // posts nothing.
  const auto token = MicroblogAccount::loadToken();
  if (!token) {
    sg2d::sgLog("AchievementsScreen: no microblog sign-in; nothing will be posted");
    autoPost_ = false;
    return;
  }
  client_.getOAuthSigner().setTokenKey(token->key);
  client_.getOAuthSigner().setTokenSecret(token->secret);
}

void AchievementsScreen::showPage(int page) {
  if (!listMode_) return;
  // Out-of-range pages are clamped, so a request for page -1 shows page 0 again.
  page_ = std::clamp(page, 0, pageCount() - 1);
  const auto [newColour, otherColour] = rowColours(titleId());
  const int count = Achievement::count();
  const bool lastPage = page_ == pageCount() - 1;
  for (int i = 0; i < kRowsPerPage; ++i) {
    // Rows map to list indices as page times rows-per-page plus the row; indices at or past count
    // get no entry.
    const int index = page_ * kRowsPerPage + i;
    Achievement* a = index < count ? Achievement::at(index) : nullptr;
    // Rows past the end of the list stay empty; title 6 shows only the first row of its last page.
    if (a == nullptr || (appId() == 6 && lastPage && i > 0)) {
      titles_[i]->setString("");
      points_[i]->setString("");
      titles_[i]->setOpacity(0);
      points_[i]->setOpacity(0);
      continue;
    }
    const bool isNew = a->isNew();
    // New entries are fully opaque in the first colour; the rest are dimmed to 150 in the second.
    const GLubyte opacity = isNew ? 255 : 150;
    const Color3B colour = isNew ? newColour : otherColour;
    const std::string title = a->getTitle();
    // insert().second is true only the first time an index enters posted_, so revisiting a page
    // never posts the same entry twice. Because of the && order, an index is recorded only once
    // the other conditions hold.
    if (autoPost_ && isNew && titlePosts(titleId()) && posted_.insert(index).second)
      postAchievement(replaceFirstX(text("twitter_message"), title));
    titles_[i]->setString(title.c_str());
    points_[i]->setString((std::to_string(a->getPoints()) + " pts").c_str());
    for (SGLabelTTF* label : {titles_[i], points_[i]}) {
      label->setColor(colour);
      label->setOpacity(opacity);
    }
  }
  // For example, the second of three pages reads "2 / 3 " with a trailing space.
  pageLabel_->setString((std::to_string(page_ + 1) + " / " + std::to_string(pageCount()) + " ").c_str());
}

void AchievementsScreen::previousPage(SGObject*) {
  if (!listMode_) return;
  SoundHelper::playEffect("preSelectEffect.mp3");
  // showPage clamps, so on page 0 the sound still plays but the page stays; the button visibility
  // is then recomputed from the clamped page.
  showPage(page_ - 1);
  if (previous_ != nullptr) previous_->setVisible(page_ > 0);
  if (next_ != nullptr) next_->setVisible(page_ < pageCount() - 1);
}

void AchievementsScreen::nextPage(SGObject*) {
  if (!listMode_) return;
  SoundHelper::playEffect("preSelectEffect.mp3");
  showPage(page_ + 1);
  if (previous_ != nullptr) previous_->setVisible(page_ > 0);
  if (next_ != nullptr) next_->setVisible(page_ < pageCount() - 1);
}

void AchievementsScreen::moveFocusLeft() {
  if (listMode_) previousPage();
}

void AchievementsScreen::moveFocusRight() {
  if (listMode_) nextPage();
}

bool AchievementsScreen::postAchievement(const std::string& status) {
  // Returns true only when statusUpdate reports success. On failure it logs the HTTP status and
  // transport error text and returns false; the caller ignores the result.
  if (client_.statusUpdate(status, "")) {
    sg2d::sgLogDebug("AchievementsScreen: achievement posted (HTTP %ld)", client_.getLastHttpStatus());
    return true;
  }
  std::string error;
  client_.getLastCurlError(error);
  sg2d::sgLog("AchievementsScreen: the post failed (HTTP %ld) %s", client_.getLastHttpStatus(), error.c_str());
  return false;
}

bool AchievementsScreen::leaveFor(SGScene* next) {
  // A null scene returns false and keeps every pointer and mode, so the screen stays usable.
  if (next == nullptr) return false;
  titles_.fill(nullptr);
  points_.fill(nullptr);
  pageLabel_ = scoreLabel_ = nullptr;
  previous_ = next_ = back_ = nullptr;
  // Clearing both modes makes the paging and focus methods return early instead of reaching the
  // labels nulled above.
  listMode_ = highScoreMode_ = false;
  return online::leaveFor(this, next);
}

void AchievementsScreen::goBack(SGObject*) {
  SoundHelper::playEffect("backButtonEffect.mp3");
  const bool wasHighScore = userDefaultsGetBool(settings::kIsNewHighScore.name);
  // The flag is cleared before scene() builds the new screen, because that screen's init reads it;
  // it then builds the list instead of the score.
  userDefaultsSetBool(settings::kIsNewHighScore.name, false);
  if (wasHighScore && Achievement::anyNew()) {
    // The list of this same screen comes next.
    if (!leaveFor(scene())) userDefaultsSetBool(settings::kIsNewHighScore.name, true);
    return;
  }
  SGScene* menu = SceneFactory::createScene(kSceneMainMenu);
  if (menu == nullptr) {
    // No main menu in this build: stay, with nothing lost.
    userDefaultsSetBool(settings::kIsNewHighScore.name, wasHighScore);
    return;
  }
  // New markers are cleared only when leaving for the main menu, so they survive the move from the
  // high score to the list and stay highlighted there.
  Achievement::clearAllNew();
  userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
  leaveFor(menu);
}
