// The title's achievements with their local state. Unlocked state lives in the flag file "achievements"
// (the authority) and progress in the counter file "KRB_PROGRESS"; every unlock is reported through
// SocialManager. The list is built once on the UI thread; entries are read there and unlocked from the
// emulation thread as well, so every entry operation runs under one lock.
#pragma once

#include <string>
#include <vector>

#include "GameServiceBackend.h"

class Achievement {
 public:
  struct CatalogueEntry {
    const char* gameCenterId;
    const char* titleKey;
    const char* numericId;
    int points;
  };
  static constexpr int kCount = 15;
  static const CatalogueEntry kCatalogue[kCount];
  static constexpr const char* kFlagFile = "achievements";
  static constexpr const char* kProgressFile = "KRB_PROGRESS";
  // Titles longer than this are shortened in the languages that cut them.
  static constexpr std::size_t kTitleLimit = 21;
  static constexpr std::size_t kTitleKeep = 17;

  // Reads the title and the flag file; an entry that starts unlocked is reported at 100 percent.
  Achievement(int index, const char* gameCenterId, const char* titleKey, int points, const char* numericId,
              int progress, int target);
  Achievement(const Achievement&) = delete;
  Achievement& operator=(const Achievement&) = delete;

  // The list: the catalogue's 15 entries in order, each with progress 0 and target 1. Building again
  // replaces the list (entries of the old list must no longer be used).
  static void buildList();
  static void clearList();
  static int count();
  // The entry at an index, or null outside the list.
  static Achievement* at(int index);

  void unlock();
  void addProgress(int amount);
  void setProgress(int value);
  // Indices outside the list are ignored.
  static void unlockByIndex(int index);
  static void addProgressByIndex(int index, int amount);
  static void setProgressByIndex(int index, int value);
  static void unlockLastIfAllUnlocked();
  static bool anyNew();
  static void clearAllNew();

  bool isNew() const;
  bool isUnlocked() const;
  int getIndex() const { return index_; }
  int getPoints() const { return points_; }
  int getProgress() const;
  int getTarget() const { return target_; }
  const std::string& getGameCenterId() const { return gameCenterId_; }
  const std::string& getNumericId() const { return numericId_; }
  // In the string table's current language; shortened where that language cuts long titles.
  std::string getTitle();

  // English, French, Italian and Spanish (languages 1, 2, 6, 7) show a title over 21 bytes as its first
  // 17 bytes and "..."; the cut never falls inside a UTF-8 character. Other languages keep the whole title.
  static std::string shortenTitle(const std::string& title, int language);
  // The catalogue as service descriptions, titles from the string table (the local service's metadata).
  static std::vector<ServiceAchievementDescription> catalogueDescriptions();

 private:
  void unlockLocked();
  void report() const;

  std::string titleKey_;
  int index_;
  std::string gameCenterId_;
  int points_;
  std::string numericId_;
  bool locked_ = true;
  bool new_ = false;
  std::string title_;
  int titleLanguage_ = 0;
  int progress_;
  int target_;
};
