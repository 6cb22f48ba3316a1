/*
 * Keeps the process-wide achievement list built from the constant catalogue and moves each entry
 * from locked to unlocked, writing the unlock bit and the progress counter and reporting each
 * unlock through SocialManager. Because the lock is recursive, public methods can call each other
 * while holding it: unlockByIndex reaches unlockLocked, which can reach unlockLastIfAllUnlocked
 * and a second unlockLocked. Progress that reaches the target unlocks the entry. Unlocking every
 * entry but the last also unlocks the last, except when the app id is 14. Titles are cached
 * together with the string-table language they came from.
 */
#include "Achievement.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "SocialManager.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "save_data.h"

const Achievement::CatalogueEntry Achievement::kCatalogue[kCount] = {
    {"CORVANE_001", "corvane_001", "10001060", 10},  {"CORVANE_002", "corvane_002", "10001061", 10},
    {"CORVANE_003", "corvane_003", "10001062", 20},  {"CORVANE_004", "corvane_004", "10001063", 20},
    {"CORVANE_005", "corvane_005", "10001064", 30},  {"CORVANE_006", "corvane_006", "10001065", 30},
    {"CORVANE_007", "corvane_007", "10001066", 50},  {"CORVANE_008", "corvane_008", "10001067", 100},
    {"CORVANE_009", "corvane_009", "10001068", 20},  {"CORVANE_010", "corvane_010", "10001069", 10},
    {"CORVANE_011", "corvane_011", "10001070", 10},  {"CORVANE_012", "corvane_012", "10001071", 30},
    {"CORVANE_013", "corvane_013", "10001072", 10},  {"CORVANE_014", "corvane_014", "10001073", 50},
    {"CORVANE_015", "corvane_015", "10001074", 100},
};

namespace {

// One lock for the list and every entry: an unlock may unlock the last entry too.
std::recursive_mutex& listLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Function-local static created on first use; the unique_ptrs own every entry, so clearList and
// buildList destroy all of them.
std::vector<std::unique_ptr<Achievement>>& list() {
  static std::vector<std::unique_ptr<Achievement>> entries;
  return entries;
}

bool cutsLongTitles(int language) { return language == 1 || language == 2 || language == 6 || language == 7; }

}  // namespace

// Null C strings become empty strings. An entry starts unlocked when its flag bit is set or
// progress already equals target. With buildList's progress 0 and target 1, only the flag bit
// decides. An entry that starts unlocked is reported again on every construction, so each
// buildList re-reports it.
Achievement::Achievement(int index, const char* gameCenterId, const char* titleKey, int points,
                         const char* numericId, int progress, int target)
    : titleKey_(titleKey ? titleKey : ""),
      index_(index),
      gameCenterId_(gameCenterId ? gameCenterId : ""),
      points_(points),
      numericId_(numericId ? numericId : ""),
      progress_(progress),
      target_(target) {
  StringsLoader& strings = StringsLoader::getInstance();
  title_ = strings.getString(titleKey_);
  titleLanguage_ = strings.getLanguage();
  locked_ = !(flagFileTestBit(index_, kFlagFile) || progress_ == target_);
  new_ = false;
  if (!locked_) report();
}

void Achievement::report() const { SocialManager::getInstance().reportAchievement(gameCenterId_, 100.0f); }

void Achievement::buildList() {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  list().clear();
  for (int i = 0; i < kCount; ++i) {
    const CatalogueEntry& e = kCatalogue[i];
    // The index passed is the catalogue position, which is also the bit and counter slot used in
    // the flag and progress files.
    list().push_back(std::make_unique<Achievement>(i, e.gameCenterId, e.titleKey, e.points, e.numericId, 0, 1));
  }
}

void Achievement::clearList() {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  list().clear();
}

int Achievement::count() {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  return static_cast<int>(list().size());
}

Achievement* Achievement::at(int index) {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  // The lock is released on return, and the pointer stays valid only until the next clearList or
  // buildList.
  if (index < 0 || index >= static_cast<int>(list().size())) return nullptr;
  return list()[static_cast<std::size_t>(index)].get();
}

void Achievement::unlock() {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  unlockLocked();
}

// The caller must already hold listLock(); the public callers take it first.
void Achievement::unlockLocked() {
  if (!locked_) return;
  // locked_ is cleared before the report and the last-entry check. A repeated call then returns at
  // the test above, and the last-entry check finds the last entry's flag already cleared, which
  // stops the recursion.
  locked_ = false;
  new_ = true;
  flagFileSetBit(index_, kFlagFile);
  report();
  if (PlatformProfile::getInstance().getAppId() != 14) unlockLastIfAllUnlocked();
  // Progress is set to the target even on a direct unlock, so getProgress reports the target from
  // then on.
  progress_ = target_;
  counterFileSet(index_, progress_, kProgressFile);
}

void Achievement::addProgress(int amount) {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  if (!locked_) return;
  // The sum is taken in 64 bits so a large amount cannot overflow int. For example, progress 0,
  // target 1 and amount 3 give min(1, 3) = 1, which equals the target and takes the unlock path;
  // that path writes the counter itself.
  const int64_t sum = static_cast<int64_t>(progress_) + amount;
  progress_ = static_cast<int>(std::min<int64_t>(target_, sum));
  if (progress_ < target_) counterFileSet(index_, progress_, kProgressFile);
  else unlockLocked();
}

void Achievement::setProgress(int value) {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  if (!locked_) return;
  // Clamped into [0, target]: with target 1, a value of -5 stores 0 and a value of 7 stores 1,
  // which unlocks the entry.
  progress_ = std::min(target_, std::max(0, value));
  if (progress_ < target_) counterFileSet(index_, progress_, kProgressFile);
  else unlockLocked();
}

void Achievement::unlockByIndex(int index) {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  // at() and unlockLocked run under the same recursive lock, so another thread cannot see or
  // change the list between the lookup and the change.
  if (Achievement* a = at(index)) a->unlockLocked();
}

void Achievement::addProgressByIndex(int index, int amount) {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  if (Achievement* a = at(index)) a->addProgress(amount);
}

void Achievement::setProgressByIndex(int index, int value) {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  if (Achievement* a = at(index)) a->setProgress(value);
}

void Achievement::unlockLastIfAllUnlocked() {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  auto& entries = list();
  // Returning when the last entry is already unlocked also ends the nested call made from that
  // entry's own unlockLocked.
  if (entries.empty() || !entries.back()->locked_) return;
  // Only the entries before the last are checked; any that is still locked stops the automatic
  // unlock.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i)
    if (entries[i]->locked_) return;
  entries.back()->unlockLocked();
}

bool Achievement::anyNew() {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  return std::any_of(list().begin(), list().end(), [](const auto& a) { return a->new_; });
}

void Achievement::clearAllNew() {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  for (auto& a : list()) a->new_ = false;
}

bool Achievement::isNew() const {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  return new_;
}

bool Achievement::isUnlocked() const {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  return !locked_;
}

int Achievement::getProgress() const {
  std::lock_guard<std::recursive_mutex> guard(listLock());
  return progress_;
}

std::string Achievement::getTitle() {
  // The string table is fetched before the lock. The title is reloaded only when the current
  // language differs from the one cached with it.
  StringsLoader& strings = StringsLoader::getInstance();
  std::lock_guard<std::recursive_mutex> guard(listLock());
  if (strings.getLanguage() != titleLanguage_) {
    title_ = strings.getString(titleKey_);
    titleLanguage_ = strings.getLanguage();
  }
  return shortenTitle(title_, titleLanguage_);
}

std::string Achievement::shortenTitle(const std::string& title, int language) {
  if (!cutsLongTitles(language) || title.size() <= kTitleLimit) return title;
  // Example: a 30-byte title in language 2 starts with cut 17. If bytes 16 and 17 form one
  // two-byte character, title[17] has top bits 10, so cut steps back to 16. The result is 16 bytes
  // plus "...".
  std::size_t cut = kTitleKeep;
  // Back to the first byte of the character the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  return title.substr(0, cut) + "...";
}

// Takes no lock and never touches the list; it reads only the constant catalogue, so it works
// before buildList.
std::vector<ServiceAchievementDescription> Achievement::catalogueDescriptions() {
  StringsLoader& strings = StringsLoader::getInstance();
  std::vector<ServiceAchievementDescription> out;
  for (const CatalogueEntry& e : kCatalogue) out.push_back({e.gameCenterId, strings.getString(e.titleKey), e.points});
  return out;
}
