// The one list of the user-defaults keys the front end and the host use, with their types, and the
// first-run values the splash writes. Keys are case-sensitive.
#pragma once

#include <string>

namespace settings {

enum class KeyType { Bool, Int, Float, String };

struct Key {
  const char* name;
  KeyType type;
};

// Persisted settings.
inline constexpr Key kVolume{"volume", KeyType::Int};                      // sound level: volumeLevel below
inline constexpr Key kLanguage{"language", KeyType::Int};                  // language id 1..11
inline constexpr Key kAspectRatioState{"aspectRatioState", KeyType::Int};
inline constexpr Key kFilteringState{"filteringState", KeyType::Int};      // 1 off, 2 on
inline constexpr Key kEnableFiltering{"enableFiltering", KeyType::Bool};
inline constexpr Key kScanlinesID{"scanlinesID", KeyType::Int};            // 0 none, 1, 2
inline constexpr Key kControlsSizePercent{"ControlsSizePercent", KeyType::Int};
inline constexpr Key kOriginalSizePercent{"OriginalSizePercent", KeyType::Int};
inline constexpr Key kMinSizePercent{"MinSizePercent", KeyType::Int};
inline constexpr Key kMaxSizePercent{"MaxSizePercent", KeyType::Int};
inline constexpr Key kOpacity{"Opacity", KeyType::Float};
inline constexpr Key kOriginalOpacity{"OriginalOpacity", KeyType::Float};
inline constexpr Key kEnableAutofire{"EnableAutofire", KeyType::Bool};
inline constexpr Key kEnableSmalljump{"EnableSmalljump", KeyType::Bool};
inline constexpr Key kTouchControlState{"touchControlState", KeyType::Int};  // 1..3
inline constexpr Key kNbSimultaneousPlayers{"nb_simultaneous_players", KeyType::Int};
inline constexpr Key kUseCustomXML{"useCustomXML", KeyType::Bool};
inline constexpr Key kCurrentController{"currentController", KeyType::Int};
inline constexpr Key kAskedForRating{"askedForRating", KeyType::Bool};
inline constexpr Key kDeveloperPageUrl{"developerPageUrl", KeyType::String};  // the maker's store page
inline constexpr Key kPlayerName{"playerName", KeyType::String};  // the local player's name; login name if empty

// "volume" holds a step 1..5 (a fifth of full volume each) or off, which the settings menu and the splash
// store as 0 and the in-game menus as 6. Every reader takes it by this rule: above the loudest step is the
// loudest, below 0 is the default, and only the off values themselves are off.
inline constexpr int kVolumeLoudest = 5;
inline constexpr int kVolumeDefault = 3;
inline constexpr int kVolumeOff = 6;
// The level 0..5 of a stored "volume", 0 silent.
inline int volumeLevel(int stored) {
  if (stored == 0 || stored == kVolumeOff) return 0;
  if (stored < 0) return kVolumeDefault;
  return stored > kVolumeLoudest ? kVolumeLoudest : stored;
}
// The same as the in-game menus count it: 1..5, kVolumeOff for off.
inline int volumeStep(int stored) { return volumeLevel(stored) == 0 ? kVolumeOff : volumeLevel(stored); }
// Music and effects volume (0..1) and the emulator's sound level (percent) of a stored "volume".
inline float volumeMixerLevel(int stored) { return float(volumeLevel(stored)) * 0.2f; }
inline int volumeEmulatorLevel(int stored) { return volumeLevel(stored) * 20; }

// The touch controls' size ("ControlsSizePercent", "OriginalSizePercent", ...) is 10..100 percent of their
// largest rectangle and their opacity ("Opacity", "OriginalOpacity") above 0 and at most 1. A stored value
// outside (a hand edit) reads as the fallback, 100 and 0.5 unless said: the controls never vanish.
inline constexpr int kControlsSizeMin = 10;
inline constexpr int kControlsSizeMax = 100;
inline constexpr float kControlsOpacityDefault = 0.5f;
inline int controlsSizePercent(int stored, int fallback = kControlsSizeMax) {
  return stored >= kControlsSizeMin && stored <= kControlsSizeMax ? stored : fallback;
}
inline float controlsOpacity(float stored) {
  return stored > 0.f && stored <= 1.f ? stored : kControlsOpacityDefault;  // NaN too
}

// Per-player keys: "p" + N + "_" + name, e.g. "p1_btn_a_pad" or "p2_currentController".
// The network match maker: the last address:port joined, and the port to host on (0..65535; 0 any).
inline constexpr Key kNetplayJoinAddress{"netplayJoinAddress", KeyType::String};
inline constexpr Key kNetplayHostPort{"netplayHostPort", KeyType::Int};
inline constexpr int kNetplayDefaultHostPort = 47610;

inline std::string playerKey(int player, const char* name) {
  return "p" + std::to_string(player) + "_" + name;
}

// Flags one scene leaves for the next.
inline constexpr Key kComeFromEmuScene{"comeFromEmuScene", KeyType::Bool};
inline constexpr Key kPauseGame{"pauseGame", KeyType::Bool};
inline constexpr Key kIsComingFromPlayerSelect{"isComingFromPlayerSelect", KeyType::Bool};
inline constexpr Key kComeFromMissionSelect{"ComeFromMissionSelect", KeyType::Bool};
inline constexpr Key kIsFirstPlayer{"isFirstPlayer", KeyType::Bool};
inline constexpr Key kIsHighScoreEnabled{"isHighScoreEnabled", KeyType::Bool};
inline constexpr Key kIsNewHighScore{"isNewHighScore", KeyType::Bool};
inline constexpr Key kNewHighScore{"newHighScore", KeyType::Int};
inline constexpr Key kPlayer1Score{"player1Score", KeyType::Int};
inline constexpr Key kDifficulty{"difficulty", KeyType::Int};
inline constexpr Key kArrivedInTTS{"arrivedInTTS", KeyType::Bool};
inline constexpr Key kIsFirstLaunch{"isFirstLaunch", KeyType::Bool};
inline constexpr Key kCheatedLeaderBoards{"cheatedLeaderBoards", KeyType::Bool};
inline constexpr Key kRecordFile{"recordFile", KeyType::String};
inline constexpr Key kIsRecordScreen{"isRecordScreen", KeyType::Bool};
inline constexpr Key kShipsAreLoaded{"shipsAreLoaded", KeyType::Bool};
inline constexpr Key kBackButton{"back_button", KeyType::Bool};
inline constexpr Key kBrannUsed{"brannUsed", KeyType::Int};
inline constexpr Key kLiseUsed{"liseUsed", KeyType::Int};
inline constexpr Key kOdrikUsed{"odrikUsed", KeyType::Int};
inline constexpr Key kWennaUsed{"wennaUsed", KeyType::Int};

// Keys of the emulation host that the front end does not touch.
inline constexpr Key kBlendEnabled{"blendEnabled", KeyType::Bool};
inline constexpr Key kBlendSource{"blendSource", KeyType::Int};
inline constexpr Key kBlendDest{"blendDest", KeyType::Int};
inline constexpr Key kBootGameOver{"bootGameOver", KeyType::Bool};
inline constexpr Key kComeFromBillingScreen{"comeFromBillingScreen", KeyType::Bool};
inline constexpr Key kChangeRes{"changeRes", KeyType::Bool};
inline constexpr Key kPopupVideo{"popupVideo", KeyType::Bool};
inline constexpr Key kShowAlertView{"showAlertView", KeyType::Bool};
inline std::string shipSelectedKey(int ship) { return "ship" + std::to_string(ship) + "Selected"; }

// Bookkeeping keys the splash writes and nothing reads.
inline constexpr Key kAchievementsUnlocked{"achievementsUnlocked", KeyType::Bool};
inline constexpr Key kComeFromKeyConfig{"comeFromKeyConfig", KeyType::Bool};
inline constexpr Key kComeFromVideoOptions{"comeFromVideoOptions", KeyType::Bool};
inline constexpr Key kComeFromHF3EmuScene{"comeFromHF3EmuScene", KeyType::Bool};
inline constexpr Key kComeFromSettings{"comeFromSettings", KeyType::Bool};
inline constexpr Key kComeFromGameSelect{"comeFromGameSelect", KeyType::Bool};
inline constexpr Key kIsArcadeMode{"isArcadeMode", KeyType::Bool};
inline constexpr Key kKeyconfigChanged{"keyconfigChanged", KeyType::Bool};
inline constexpr Key kNbGamesPlayed{"nbGamesPlayed", KeyType::Int};
inline std::string splashStepKey(int step) { return "Splash" + std::to_string(step); }  // 1..9

// Keys of the microblog scenes.
inline constexpr Key kAutoTweetsActivated{"autoTweetsActivated", KeyType::Bool};
inline constexpr Key kIsConnectedToTwitter{"isConnectedToTwitter", KeyType::Bool};
inline constexpr Key kTwitterLogin{"twitterLogin", KeyType::String};
inline constexpr Key kUsername{"username", KeyType::String};
// The microblog service: its API host ("host" or "host:port", empty: none), a PEM file of trusted certificates
// (empty: the system's), and this title's consumer credentials (empty in this build).
inline constexpr Key kMicroblogApiHost{"microblogApiHost", KeyType::String};
inline constexpr Key kMicroblogCaFile{"microblogCaFile", KeyType::String};
inline constexpr Key kMicroblogConsumerKey{"microblogConsumerKey", KeyType::String};
inline constexpr Key kMicroblogConsumerSecret{"microblogConsumerSecret", KeyType::String};

// First-run values the splash writes on every start (those that do not depend on what is stored).
struct FirstRunValue {
  Key key;
  bool b;
  int i;
  float f;
};
inline constexpr FirstRunValue kFirstRunFlags[] = {
    {kComeFromEmuScene, false, 0, 0},   {kIsHighScoreEnabled, false, 0, 0}, {kIsNewHighScore, false, 0, 0},
    {kArrivedInTTS, false, 0, 0},       {kIsFirstLaunch, true, 0, 0},       {kAchievementsUnlocked, false, 0, 0},
    {kComeFromKeyConfig, false, 0, 0},  {kComeFromVideoOptions, false, 0, 0}, {kComeFromHF3EmuScene, false, 0, 0},
    {kComeFromSettings, false, 0, 0},   {kComeFromGameSelect, false, 0, 0}, {kIsArcadeMode, false, 0, 0},
};
// Written only when absent.
inline constexpr FirstRunValue kFirstRunWhenAbsent[] = {
    {kVolume, false, 3, 0},
    {kControlsSizePercent, false, 100, 0},
    {kOpacity, false, 0, 0.5f},
    {kNbGamesPlayed, false, 0, 0},
};
// "aspectRatioState": absent or 0 becomes 1 (2 for title id 5 or app id 14).
inline int firstRunAspectRatio(int stored, int titleId, int appId) {
  if (stored != 0) return stored;
  return (titleId == 5 || appId == 14) ? 2 : 1;
}
// "filteringState": 1 and 2 stay, anything else becomes 2; "enableFiltering" follows it.
inline int firstRunFilteringState(int stored) { return (stored == 1 || stored == 2) ? stored : 2; }
inline bool firstRunEnableFiltering(int filteringState) { return filteringState != 1; }

}  // namespace settings
