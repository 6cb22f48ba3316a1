// The front end's asset pack: the names the screens load, the size of each picture, and the flat colours that
// let a pixel read-back tell one screen, or one button state, from another. The generator (mkfrontend) draws
// from these lists and the tests check the bundle against them, so both always agree.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frontend_assets {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Colour number i of a 6 x 6 x 6 cube walked with a stride prime to 216, so the first 216 are all different and
// any two differ by at least 46 in one channel.
constexpr Rgb signatureColour(int i) {
  const int j = (i * 47 + 5) % 216;
  constexpr std::uint8_t levels[6] = {24, 70, 116, 162, 208, 254};
  return Rgb{levels[j / 36], levels[(j / 6) % 6], levels[j % 6]};
}

// A background carries its identity in its own art: the sky's gradient settles into a flat floor, the full width
// of the picture and backgroundPatchSide() high, tinted by its signature colour mixed a third of the way into the
// picture's base (dark for the space scenes and splashes, light for the white one). Any two different signatures
// leave floors at least 16 apart in one channel, so a read-back still tells the screens apart.
enum class BackgroundBase { kDark, kLight };
constexpr Rgb backgroundTint(int colourIndex, BackgroundBase base = BackgroundBase::kDark) {
  const Rgb s = signatureColour(colourIndex);
  const Rgb b = base == BackgroundBase::kDark ? Rgb{6, 6, 16} : Rgb{232, 232, 236};
  auto mix = [](int from, int to) { return static_cast<std::uint8_t>((from * 65 + to * 35 + 50) / 100); };
  return Rgb{mix(b.r, s.r), mix(b.g, s.g), mix(b.b, s.b)};
}
constexpr BackgroundBase backgroundBase(std::string_view name) {
  return name == "fond_blanc" ? BackgroundBase::kLight : BackgroundBase::kDark;
}

struct Picture {
  const char* name;  // without extension; ".png" in the bundle
  int width, height;
};

// Backgrounds: each with its tinted floor (above), min(w, h) / 6 high.
inline constexpr std::array<Picture, 11> kBackgrounds{{
    {"menu_ppal", 1280, 720},
    {"bg_select_mode", 1280, 720},
    {"bg_player_select", 1280, 720},
    {"cn_bg_nowLoading", 1280, 720},
    {"bg_mission_mode", 1280, 720},
    {"cn_menu_multiplayer", 1280, 720},
    {"cn_taptostart", 1280, 720},
    {"cn_bg_settings", 1280, 720},
    {"fond_blanc", 1280, 720},
    {"splash_vel", 1280, 720},
    {"splash_kel", 1280, 720},
}};
constexpr int backgroundPatchSide(int width, int height) { return (width < height ? width : height) / 6; }

// Buttons, each drawn in three states: the plain name, "_roll" (selected) and "_disabled". The body is one flat
// colour per state; the point (width / 6, height / 2) always shows it (decorations stay in the middle third).
inline constexpr std::array<Picture, 9> kButtons{{
    {"settings", 96, 96},
    {"facebook", 96, 96},
    {"btn_back", 96, 96},
    {"btn_start", 256, 88},
    {"btn_left", 88, 88},
    {"btn_right", 88, 88},
    {"box_select_mode", 400, 100},
    {"cn_selectmode_button", 320, 96},
    {"button_settings", 384, 72},
}};
inline constexpr std::array<const char*, 3> kButtonStates{{"", "_roll", "_disabled"}};

// Background b has the floor of signature b; button k in state s has colour 11 + 3k + s.
constexpr Rgb backgroundColour(int index) {
  return backgroundTint(index, backgroundBase(kBackgrounds[static_cast<size_t>(index)].name));
}
constexpr Rgb buttonColour(int button, int state) { return signatureColour(11 + 3 * button + state); }
constexpr int kSignatureColourCount = 11 + 3 * 9;

// Other pictures of the front end.
inline std::vector<Picture> sprites() {
  std::vector<Picture> list{{"difficulty_slide", 760, 56}, {"stage_locked", 256, 160}};
  static const char* const speeds[] = {"shipSpeed1", "shipSpeed2", "shipSpeed3"};
  for (const char* s : speeds) list.push_back({s, 128, 24});
  static const char* const persos[] = {"bg_perso1", "bg_perso2", "bg_perso3", "bg_perso4", "bg_perso5", "bg_perso6"};
  for (const char* p : persos) list.push_back({p, 224, 288});
  static const char* const stages[] = {"stage1", "stage2", "stage3", "stage4", "stage5", "stage6", "stage7"};
  for (const char* s : stages) list.push_back({s, 256, 160});
  return list;
}

// Ship animation frames "ship%d_%d_iphone": ships 1 to 6, frames 1, 4, 7, ..., 31.
inline constexpr int kShipCount = 6;
inline constexpr int kShipFrameStep = 3;
inline constexpr int kShipLastFrame = 31;
inline constexpr int kShipSize = 96;
inline std::string shipFrameName(int ship, int frame) {
  return "ship" + std::to_string(ship) + "_" + std::to_string(frame) + "_iphone";
}

inline constexpr std::array<const char*, 4> kEffects{
    {"preSelectEffect.mp3", "selectEffect.mp3", "backButtonEffect.mp3", "chooseDifficultyEffect.mp3"}};
inline constexpr std::array<const char*, 2> kMusic{{"02 - GO AHEAD.mp3", "03 - RETURN.mp3"}};
inline constexpr int kSampleRate = 44100;

// String tables: the title's prefix and the eleven language files.
inline constexpr std::array<const char*, 11> kStringFiles{
    {"cn_strings_en.xml", "cn_strings_fr.xml", "cn_strings_jp.xml", "cn_strings_zh.xml", "cn_strings_de.xml",
     "cn_strings_it.xml", "cn_strings_sp.xml", "cn_strings_bp.xml", "cn_strings_pl.xml", "cn_strings_ru.xml",
     "cn_strings_ko.xml"}};

// The settings screens of the sibling family: backgrounds with the floor of signature 90 + i, buttons in
// three states with colour base(k) + s at (width / 6, height / 2), as above; the bar is dark under its
// orange text.
inline constexpr std::array<Picture, 2> kSettingsBackgrounds{{
    {"hf_bg_settings", 1280, 720},
    {"hf_bg_settings_empty", 1280, 720},
}};
inline constexpr std::array<Picture, 2> kSettingsButtons{{
    {"hf_back", 96, 96},
    {"hf_barre_long", 640, 64},
}};
constexpr int kSettingsColourBase = 90;
constexpr Rgb settingsBackgroundColour(int index) { return backgroundTint(kSettingsColourBase + index); }
inline constexpr int kSettingsButtonColourBase[] = {92, 111};
constexpr Rgb settingsButtonColour(int button, int state) {
  return signatureColour(kSettingsButtonColourBase[button] + state);
}
inline std::vector<std::string> settingsFiles() {
  std::vector<std::string> files;
  for (const auto& b : kSettingsBackgrounds) files.push_back(std::string(b.name) + ".png");
  for (const auto& b : kSettingsButtons)
    for (const char* s : kButtonStates) files.push_back(std::string(b.name) + s + ".png");
  return files;
}

// The online screens' pictures, each with the first of its signature colours (a button takes three in a row, one
// per state; a background shows backgroundTint() of it in its floor). Their range is 120-149; 120, 125, 130 and 135 are already the stage pictures' skies. The sibling
// screens' back button, bar and empty background are the settings screens' pictures above.
enum class OnlineKind { kBackground, kButton, kSprite };
struct OnlinePicture {
  const char* name;
  int width, height;
  OnlineKind kind;
  int colour;
};
inline constexpr std::array<OnlinePicture, 8> kOnlinePictures{{
    {"cn_menu_achievements", 1280, 720, OnlineKind::kBackground, 121},
    {"hf_bg_twitter", 1280, 720, OnlineKind::kBackground, 123},
    {"hf_bg_achiev", 1280, 720, OnlineKind::kBackground, 124},
    {"hf_default_button", 384, 72, OnlineKind::kButton, 131},
    {"hf_box_title", 560, 80, OnlineKind::kSprite, 136},
    {"hf_gallery_boxNumPage", 200, 72, OnlineKind::kSprite, 137},
    {"fg_editBox", 256, 48, OnlineKind::kSprite, 138},
    {"fg_editBox_lock", 256, 48, OnlineKind::kSprite, 139},
}};
// The files of the online pictures, relative to the bundle.
template <size_t N>
inline std::vector<std::string> pictureFiles(const std::array<OnlinePicture, N>& pictures) {
  std::vector<std::string> files;
  for (const auto& p : pictures) {
    if (p.kind != OnlineKind::kButton) {
      files.push_back(std::string(p.name) + ".png");
      continue;
    }
    for (const char* s : kButtonStates) files.push_back(std::string(p.name) + s + ".png");
  }
  return files;
}
inline std::vector<std::string> onlineFiles() { return pictureFiles(kOnlinePictures); }

// The sibling family's lobby: range 190-199, drawn as the online pictures are.
inline constexpr std::array<OnlinePicture, 1> kSiblingLobbyPictures{{
    {"hf_bg_multi", 1280, 720, OnlineKind::kBackground, 190},
}};

// The sibling family's screens (replay list, replay-time menu, selections, lobby): range 170-199, drawn as the
// online pictures are. The hf_ pictures those screens share with the online ones are not repeated here.
inline constexpr std::array<OnlinePicture, 4> kSiblingPictures{{
    {"hf_bg_menu_record", 1280, 720, OnlineKind::kBackground, 170},
    {"hf_slot_record", 560, 96, OnlineKind::kButton, 171},
    {"hf_bouton_menu_record", 256, 72, OnlineKind::kButton, 174},
    {"hf_ascenseur_record", 32, 96, OnlineKind::kSprite, 177},
}};

// The sibling family's selection screens (mode, mission, character): range 178-189. A frame lies over the
// screen's entries, so only its rim and its floor are drawn and the rest stays clear; the others are
// drawn as the online backgrounds and sprites are. Every mission picture shares one colour: the mission
// selection shows one at a time.
enum class SelectKind { kBackground, kFrame, kSprite };
struct SelectPicture {
  std::string name;
  int width, height;
  SelectKind kind;
  int colour;
};
inline std::vector<SelectPicture> siblingSelectPictures(int missionCount) {
  std::vector<SelectPicture> list{
      {"hf_bg_select_mode", 1280, 720, SelectKind::kBackground, 178},
      {"hf_bg_select_mission", 1280, 720, SelectKind::kFrame, 179},
      {"bg_empty", 1280, 720, SelectKind::kBackground, 180},
      {"hf_bg_playerselect", 1280, 720, SelectKind::kFrame, 181},
      {"hf_barrelevels_selectmode", 760, 56, SelectKind::kSprite, 182},
      {"hf_cartouche_selectmode", 520, 112, SelectKind::kSprite, 183},
      {"hf_start", 160, 88, SelectKind::kSprite, 184},
      {"hf_left", 88, 120, SelectKind::kSprite, 185},
      {"hf_right", 88, 120, SelectKind::kSprite, 185},
      {"hf_p1_image", 96, 56, SelectKind::kSprite, 189},
      {"hf_p2_image", 96, 56, SelectKind::kSprite, 189},
  };
  for (int i = 1; i < missionCount; ++i)
    list.push_back({"hf_mission" + std::to_string(i), 560, 340, SelectKind::kSprite, 186});
  list.push_back({"hf_missionfinal", 560, 340, SelectKind::kSprite, 186});
  for (int i = 1; i <= 4; ++i) {
    list.push_back({"hf_slot" + std::to_string(i), 200, 300, SelectKind::kSprite, 187});
    list.push_back({"hf_slide_slot_perso" + std::to_string(i), 196, 150, SelectKind::kSprite, 188});
  }
  return list;
}
// The characters' voices, one per slot.
inline constexpr std::array<const char*, 4> kSiblingVoices{
    {"hfen_brann.mp3", "hfen_lise.mp3", "hfen_odrik.mp3", "hfen_wenna.mp3"}};

// The control layout editor and the controller remapping screen: the editor's background (the floor of
// signature 150), the slider's track, bar and thumb (flat colours 151, 152, 153 at their centre) and the
// description box (colour 154 at its centre).
inline constexpr int kKeyConfigColourBase = 150;
inline constexpr std::array<Picture, 1> kKeyConfigBackgrounds{{{"cn_bg_keyconfig", 1280, 720}}};
inline constexpr std::array<Picture, 4> kKeyConfigSprites{{
    {"hf_slider_background", 320, 24},
    {"hf_slider_progress", 320, 24},
    {"hf_slider_thumb", 24, 24},
    {"bbox_description", 640, 96},
}};
constexpr Rgb keyConfigSpriteColour(int index) { return signatureColour(kKeyConfigColourBase + 1 + index); }
inline std::vector<std::string> keyConfigFiles() {
  std::vector<std::string> files;
  for (const auto& b : kKeyConfigBackgrounds) files.push_back(std::string(b.name) + ".png");
  for (const auto& p : kKeyConfigSprites) files.push_back(std::string(p.name) + ".png");
  return files;
}

// Every file the generator writes, relative to the bundle.
inline std::vector<std::string> allFiles() {
  std::vector<std::string> files;
  for (const auto& b : kBackgrounds) files.push_back(std::string(b.name) + ".png");
  for (const auto& b : kButtons)
    for (const char* s : kButtonStates) files.push_back(std::string(b.name) + s + ".png");
  for (const auto& p : sprites()) files.push_back(std::string(p.name) + ".png");
  for (int ship = 1; ship <= kShipCount; ++ship)
    for (int frame = 1; frame <= kShipLastFrame; frame += kShipFrameStep) files.push_back(shipFrameName(ship, frame) + ".png");
  for (const char* e : kEffects) files.push_back(e);
  for (const char* m : kMusic) files.push_back(m);
  for (const char* s : kStringFiles) files.push_back(s);
  for (const auto& f : settingsFiles()) files.push_back(f);
  for (const auto& f : keyConfigFiles()) files.push_back(f);
  return files;
}

}  // namespace frontend_assets
