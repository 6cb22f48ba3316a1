/*
 * Builds the scene GameCenter pushes for achievements or leaderboards: a full-window panel with a
 * header band holding the title, the player's name and a Done button, and a node of rows beneath
 * it. Achievement rows are built at once from the wrapper's caches; score rows wait for the
 * backend's best-score completion, and layoutRows rebuilds the rows node each time. Done or the
 * back key calls close, which hands dismissal to the wrapper while it is alive and still keeps
 * this page, and otherwise pops the page itself.
 */
#include "GameCenterPage.h"

#include <cmath>
#include <cstdio>

#include "Achievement.h"
#include "GameCenter.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGLayer.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "StringsLoader.h"

using namespace sg2d;

namespace {

// The string table's text, or the English fallback when the table lacks the key.
std::string text(const char* key, const char* fallback) {
  // A result equal to the key is treated as missing text.
  const std::string found = StringsLoader::getInstance().getString(key);
  return found == key ? std::string(fallback) : found;
}

// The page's body: takes the back key (Escape on the desktop) as Done.
class PagePanel : public SGLayerColor {
 public:
  static PagePanel* create(GameCenterPage* page, const Color4B& colour, float w, float h) {
    auto* panel = new PagePanel();
    panel->page_ = page;
    if (!panel->initWithColorAndSize(colour, w, h)) {
      delete panel;
      return nullptr;
    }
    // Keypad input is what routes the back key to onBackKey.
    panel->setKeypadEnabled(true);
    panel->autorelease();
    return panel;
  }
  void onBackKey() override {
    // Passes the panel as sender, which close ignores.
    if (page_) page_->close(this);
  }

 private:
  GameCenterPage* page_ = nullptr;  // the parent scene; outlives the panel
};

SGLabelTTF* label(const std::string& s, float size, const SGPoint& at, const SGPoint& anchor) {
  // Null when the label cannot be made; callers add it only when it exists.
  SGLabelTTF* l = SGLabelTTF::create(s.c_str(), GameCenterPage::kFont, size);
  if (l) {
    l->setAnchorPoint(anchor);
    l->setPosition(at);
  }
  return l;
}

// This title's boards by the difficulty names of the menus; any other board by its identifier.
std::string boardName(const std::string& id) {
  struct Board {
    const char* id;
    const char* key;
    const char* english;
    bool fast;
  };
  static const Board kBoards[] = {
      {"LB_EASY", "easy", "Easy", false},           {"LB_MEDIUM", "medium", "Medium", false},
      {"LB_HARD", "hard", "Hard", false},           {"LB_VERYHARD", "very_hard", "Very hard", false},
      {"CN_EASY_FAST", "easy", "Easy", true},       {"CN_MEDIUM_FAST", "medium", "Medium", true},
      {"CN_HARD_FAST", "hard", "Hard", true},       {"CN_VERYHARD_FAST", "very_hard", "Very hard", true},
  };
  // An empty identifier gets the default-board text.
  if (id.empty()) return text("gc_default_board", "Default");
  for (const Board& b : kBoards)
    if (id == b.id) return text(b.key, b.english) + (b.fast ? " - " + text("fast_touch", "Fast touch") : "");
  return id;
}

std::string percentText(double percent) {
  char buffer[16];
  // Floors rather than rounds, so 99.9 shows as 99% and stays below the Unlocked mark.
  std::snprintf(buffer, sizeof buffer, "%d%%", static_cast<int>(std::floor(percent)));
  return buffer;
}

}  // namespace

GameCenterPage* GameCenterPage::create(GameCenter& owner, int viewState) {
  // Without a director there is no window size to lay out against, so no page.
  if (!SGDirector::hasSharedDirector()) return nullptr;
  auto* page = new GameCenterPage();
  if (!page->initPage(owner, viewState)) {
    delete page;
    return nullptr;
  }
  // The caller keeps the page alive by retaining it, as GameCenter::keepView does.
  page->autorelease();
  return page;
}

SGRect GameCenterPage::headerRect() const {
  // The header is the top eighth of the window, floored; e.g. height 768 gives a 96-pixel band
  // starting at y 672.
  const float h = std::floor(height_ / 8);
  return SGRect(0, height_ - h, width_, h);
}

SGRect GameCenterPage::markerRect(int row) const {
  // Rows are a sixteenth of the space below the header, counted downward; e.g. height 768: row
  // height 42, side 21, row 0 top 630, marker y 630 + 10 = 640.
  const float rowHeight = std::floor((height_ - headerRect().size.height) / 16);
  const float side = std::floor(rowHeight * 0.5f);
  const float top = headerRect().origin.y - rowHeight * static_cast<float>(row + 1);
  return SGRect(std::floor(width_ * 0.04f), top + std::floor((rowHeight - side) / 2), side, side);
}

bool GameCenterPage::initPage(GameCenter& owner, int viewState) {
  if (!SGScene::init()) return false;
  owner_ = &owner;
  // The alive token lets close tell whether owner_ still points to a live wrapper.
  ownerAlive_ = owner.aliveToken();
  viewState_ = viewState;
  const SGSize win = SGDirector::sharedDirector()->getWinSize();
  width_ = win.width;
  height_ = win.height;

  // The panel takes the back key and holds every other node of the page.
  PagePanel* panel = PagePanel::create(this, Color4B(kBackground.r, kBackground.g, kBackground.b, 255), width_, height_);
  if (!panel) return false;
  addChild(panel);
  const SGRect header = headerRect();
  SGLayerColor* band = SGLayerColor::createWithColorAndSize(Color4B(kHeader.r, kHeader.g, kHeader.b, 255),
                                                            header.size.width, header.size.height);
  band->setPosition(header.origin);
  panel->addChild(band);

  const float titleSize = std::floor(header.size.height * 0.45f);
  const bool achievements = viewState == GameCenter::kViewStateAchievements;
  const std::string title = achievements ? text("achievement_title", "Trophies") : text("leaderboard_button", "Leaderboards");
  if (SGLabelTTF* l = label(title, titleSize, SGPoint(width_ * 0.04f, header.size.height / 2), SGPoint(0, 0.5f)))
    band->addChild(l);
  const std::string player = owner.backend().playerDisplayName();
  if (SGLabelTTF* l = label(player, titleSize * 0.6f, SGPoint(width_ * 0.62f, header.size.height / 2), SGPoint(1, 0.5f)))
    band->addChild(l);

  SGLabelTTF* doneLabel = label(text("finish_button", "Done"), titleSize, SGPoint(0, 0), SGPoint(0.5f, 0.5f));
  // Without its label there is no Done button, so the page is not made.
  if (!doneLabel) return false;
  done_ = SGMenuItemLabel::create(doneLabel, this, menu_selector(GameCenterPage::close));
  done_->setAnchorPoint(SGPoint(1, 0.5f));
  done_->setPosition(SGPoint(width_ * 0.96f, header.origin.y + header.size.height / 2));
  SGMenu* menu = SGMenu::createWithItem(done_);
  // The menu sits at the origin so done_'s position is in panel coordinates.
  menu->setPosition(SGPoint(0, 0));
  panel->addChild(menu);

  rowsNode_ = SGNode::create();
  panel->addChild(rowsNode_);

  if (achievements) {
    showAchievements(owner);
  } else {
    // The scores arrive at a later frame; the page shows them when they do.
    retain();
    // The retain just above keeps this page alive until the completion, which releases it whether
    // or not the load succeeded; a failed load calls nothing else, so not even the no-scores text
    // appears.
    owner.backend().loadBestScores([this](std::vector<ServiceScore> scores, bool ok) {
      if (ok) showScores(scores);
      release();
    });
  }
  return true;
}

void GameCenterPage::showAchievements(GameCenter& owner) {
  std::vector<ServiceAchievementDescription> descriptions;
  // Rows follow the description map's identifier order.
  for (const auto& [id, d] : owner.descDictionary()) descriptions.push_back(d);
  if (descriptions.empty()) descriptions = Achievement::catalogueDescriptions();  // not signed in yet
  const int language = StringsLoader::getInstance().getLanguage();
  const std::string unlocked = text("gc_unlocked", "Unlocked");
  const std::string locked = text("gc_locked", "Locked");
  const std::string points = text("gc_points", "pts");
  rows_.clear();
  for (const ServiceAchievementDescription& d : descriptions) {
    const auto found = owner.achievementsDictionary().find(d.identifier);
    // An achievement absent from the cache counts as 0 percent.
    const double percent = found == owner.achievementsDictionary().end() ? 0 : found->second;
    const bool done = percent >= 100;
    // 100 or more shows Unlocked, above 0 the floored percentage, otherwise Locked; the marker
    // colour has only the two states.
    std::string state = done ? unlocked : percent > 0 ? percentText(percent) : locked;
    rows_.push_back({Achievement::shortenTitle(d.title, language), std::to_string(d.points) + " " + points, state,
                     done ? kUnlocked : kLocked});
  }
  layoutRows();
}

void GameCenterPage::showScores(const std::vector<ServiceScore>& scores) {
  rows_.clear();
  for (const ServiceScore& s : scores) {
    // The middle column stays empty, so layoutRows adds no label for it.
    rows_.push_back({boardName(s.leaderboard), "", std::to_string(s.value), kScore});
  }
  layoutRows();
}

void GameCenterPage::layoutRows() {
  // Everything in rowsNode_ is rebuilt from rows_ on each call.
  rowsNode_->removeAllChildrenWithCleanup(true);
  const float rowHeight = std::floor((height_ - headerRect().size.height) / 16);
  const float fontSize = std::floor(rowHeight * 0.55f);
  if (rows_.empty()) {
    // An empty achievements page shows an empty label; only the scores page says there are none.
    const std::string none = viewState_ == GameCenter::kViewStateAchievements ? "" : text("gc_no_scores", "No scores yet");
    if (SGLabelTTF* l = label(none, fontSize, SGPoint(width_ / 2, headerRect().origin.y - rowHeight), SGPoint(0.5f, 0.5f)))
      rowsNode_->addChild(l);
    return;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const SGRect marker = markerRect(static_cast<int>(i));
    const Row& row = rows_[i];
    SGLayerColor* box = SGLayerColor::createWithColorAndSize(Color4B(row.marker.r, row.marker.g, row.marker.b, 255),
                                                             marker.size.width, marker.size.height);
    box->setPosition(marker.origin);
    rowsNode_->addChild(box);
    // Each row's marker and labels share the marker's vertical middle.
    const float middle = marker.origin.y + marker.size.height / 2;
    if (SGLabelTTF* l = label(row.left, fontSize, SGPoint(width_ * 0.08f, middle), SGPoint(0, 0.5f)))
      rowsNode_->addChild(l);
    if (!row.middle.empty())
      if (SGLabelTTF* l = label(row.middle, fontSize, SGPoint(width_ * 0.76f, middle), SGPoint(1, 0.5f)))
        rowsNode_->addChild(l);
    if (SGLabelTTF* l = label(row.right, fontSize, SGPoint(width_ * 0.96f, middle), SGPoint(1, 0.5f)))
      rowsNode_->addChild(l);
  }
}

void GameCenterPage::close(SGObject*) {
  // While the wrapper is alive and still keeps this very page, it pops the page and drops its
  // retain.
  if (ownerAlive_ && *ownerAlive_ && owner_->gameCenterViewController() == this) {
    owner_->gameCenterViewControllerDidFinish();
    return;
  }
  // Its wrapper is gone: the page takes itself down.
  if (SGDirector::hasSharedDirector() && SGDirector::sharedDirector()->getRunningScene() == this &&
      SGDirector::sharedDirector()->getSceneStackCount() >= 2)
    SGDirector::sharedDirector()->popScene();
}
