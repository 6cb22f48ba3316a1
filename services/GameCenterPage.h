// The engine-drawn page of the achievements and leaderboards service, pushed over the running scene: the
// achievements (title, points, state) or the local best score of each leaderboard. Closing it (the Done
// button or the back key) tells the wrapper, which takes it down.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GameServiceBackend.h"
#include "SGScene.h"
#include "sgTypes.h"

class GameCenter;

namespace sg2d {
class SGLayerColor;
class SGMenuItem;
}  // namespace sg2d

class GameCenterPage : public sg2d::SGScene {
 public:
  static constexpr const char* kFont = "DejaVu Sans";
  static inline const sg2d::Color3B kBackground{12, 14, 24};
  static inline const sg2d::Color3B kHeader{32, 48, 96};
  static inline const sg2d::Color3B kUnlocked{64, 200, 96};
  static inline const sg2d::Color3B kLocked{90, 90, 100};
  static inline const sg2d::Color3B kScore{80, 140, 220};

  // Autoreleased; null when it cannot be made (no director).
  static GameCenterPage* create(GameCenter& owner, int viewState);

  int viewState() const { return viewState_; }
  // Closes the page through the wrapper that made it.
  void close(sg2d::SGObject* sender = nullptr);

  // What the page shows, row by row (tests and the layout read it).
  struct Row {
    std::string left;
    std::string middle;  // right-aligned before the last column
    std::string right;
    sg2d::Color3B marker;
  };
  const std::vector<Row>& rows() const { return rows_; }
  // The window rectangle of a row's marker square, in points from the bottom-left.
  sg2d::SGRect markerRect(int row) const;
  sg2d::SGRect headerRect() const;
  sg2d::SGMenuItem* doneItem() const { return done_; }

 private:
  GameCenterPage() = default;
  bool initPage(GameCenter& owner, int viewState);
  void showAchievements(GameCenter& owner);
  void showScores(const std::vector<ServiceScore>& scores);
  void layoutRows();

  GameCenter* owner_ = nullptr;
  std::shared_ptr<bool> ownerAlive_;
  int viewState_ = 1;
  std::vector<Row> rows_;
  sg2d::SGNode* rowsNode_ = nullptr;
  sg2d::SGMenuItem* done_ = nullptr;
  float width_ = 0;
  float height_ = 0;
};
