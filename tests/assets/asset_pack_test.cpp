/*
 * Checks the bundled front-end asset pack against the tables in frontend_assets. It confirms that
 * every listed file exists, that pictures decode at their recorded sizes and show their assigned
 * colours at known spots, and that every string table has the English keys and loads through
 * StringsLoader. It also checks that sounds decode to plausible lengths and loudness, and that
 * every picture uploads as a GL texture. Helpers build paths under CORVANE_BUNDLE_DIR and read
 * RGBA pixels, while allBackgrounds gathers every background family with the floor tint it should
 * show.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "SGAudioReaders.h"
#include "SGFileKeeper.h"
#include "SGImage.h"
#include "SGTexture2D.h"
#include "SGUserDefault.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "frontend_assets.h"
#include "platform_profile.h"
#include "render_test_support.h"

namespace {

namespace fa = frontend_assets;
using sg2d::SGImage;

std::string bundleFile(const std::string& name) { return std::string(CORVANE_BUNDLE_DIR) + "/" + name; }

// The colour of pixel (x, y), row 0 at the top, of a decoded image (straight or premultiplied: the
// signature areas are opaque, where both agree).
fa::Rgb pixelOf(SGImage& image, int x, int y) {
  // Pixels are four bytes each, in rows of getWidth() pixels. For example, (3, 2) in a 100-wide
  // image starts at byte (2 * 100 + 3) * 4 = 812. Requiring alpha 255 is what lets one check cover
  // straight and premultiplied data alike.
  const unsigned char* p = image.getData() + (size_t(y) * image.getWidth() + x) * 4;
  EXPECT_EQ(p[3], 255) << "at " << x << ", " << y;
  return fa::Rgb{p[0], p[1], p[2]};
}

int backgroundIndexOf(const char* name) {
  for (size_t i = 0; i < fa::kBackgrounds.size(); ++i)
    if (std::string(fa::kBackgrounds[i].name) == name) return int(i);
  // An unknown name is reported as a failure, but index 0 is returned so the calling test can run
  // on.
  ADD_FAILURE() << "no background " << name;
  return 0;
}

std::string describe(fa::Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

TEST(AssetPack, EveryListedFileIsInTheBundle) {
  const auto files = fa::allFiles();
  // The expected total is kept as a sum of terms, so any change in the number of listed files must
  // be mirrored here.
  EXPECT_EQ(files.size(), 11u + 27u + 18u + 66u + 4u + 2u + 11u + 8u + 5u);
  for (const auto& f : files) EXPECT_TRUE(std::filesystem::is_regular_file(bundleFile(f))) << f;
}

TEST(AssetPack, SignatureColoursAreAllDifferent) {
  std::set<std::tuple<int, int, int>> seen;
  for (int i = 0; i < fa::kSignatureColourCount; ++i) {
    const fa::Rgb c = fa::signatureColour(i);
    // insert's second member is false when the triple is already in the set, so every repeat fails
    // and names its index.
    EXPECT_TRUE(seen.insert({c.r, c.g, c.b}).second) << "colour " << i << " repeats " << describe(c);
  }
}

// Every background of every screen family, with the floor tint it should show.
struct Background {
  std::string name;
  int width, height;
  fa::Rgb tint;
};
// Settings backgrounds have their own colour function, and key-config backgrounds are offset by
// kKeyConfigColourBase. The online and sibling lists add only their kBackground entries, tinted
// from each entry's own colour.
std::vector<Background> allBackgrounds() {
  std::vector<Background> list;
  for (size_t i = 0; i < fa::kBackgrounds.size(); ++i) {
    const auto& p = fa::kBackgrounds[i];
    list.push_back({p.name, p.width, p.height, fa::backgroundColour(int(i))});
  }
  for (size_t i = 0; i < fa::kSettingsBackgrounds.size(); ++i) {
    const auto& p = fa::kSettingsBackgrounds[i];
    list.push_back({p.name, p.width, p.height, fa::settingsBackgroundColour(int(i))});
  }
  for (size_t i = 0; i < fa::kKeyConfigBackgrounds.size(); ++i) {
    const auto& p = fa::kKeyConfigBackgrounds[i];
    list.push_back({p.name, p.width, p.height, fa::backgroundTint(fa::kKeyConfigColourBase + int(i))});
  }
  auto addFlat = [&list](const auto& pictures) {
    for (const auto& p : pictures)
      if (p.kind == fa::OnlineKind::kBackground) list.push_back({p.name, p.width, p.height, fa::backgroundTint(p.colour)});
  };
  addFlat(fa::kOnlinePictures);
  addFlat(fa::kSiblingPictures);
  return list;
}

int channelDistance(fa::Rgb a, fa::Rgb b) {
  // The largest single-channel difference; for example, (10, 20, 30) against (14, 12, 30) gives 8.
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The identity lies in the picture's floor: flat across the whole width (no square pasted in a corner), and the
// sky above fades into it without an edge.
TEST(AssetPack, BackgroundsSettleIntoAFloorOfTheirOwnTint) {
  const auto backgrounds = allBackgrounds();
  EXPECT_EQ(backgrounds.size(), 11u + 2u + 1u + 3u + 1u);
  for (const Background& b : backgrounds) {
    SCOPED_TRACE(b.name);
    auto* image = new SGImage();
    ASSERT_TRUE(image->initWithFullPath(bundleFile(b.name + ".png").c_str())) << image->getLastError();
    ASSERT_EQ(image->getWidth(), b.width);
    ASSERT_EQ(image->getHeight(), b.height);
    const int side = fa::backgroundPatchSide(b.width, b.height);
    // Columns at both edges, on either side of the patch width, and in the middle, each checked on
    // three rows of the bottom band that is side pixels high.
    for (int x : {0, side / 2, side + 1, b.width / 2, b.width - side / 2, b.width - 1}) {
      for (int y : {b.height - 1, b.height - side / 2, b.height - side}) {
        EXPECT_EQ(pixelOf(*image, x, y), b.tint) << "at " << x << ", " << y << ": " << describe(pixelOf(*image, x, y));
      }
      // The row just above that band may differ from the tint by at most 6 on any channel, so no
      // edge shows where the sky meets the floor.
      const fa::Rgb above = pixelOf(*image, x, b.height - side - 1);
      EXPECT_LE(channelDistance(above, b.tint), 6) << "at " << x << " the sky meets the floor in " << describe(above);
    }
    image->release();
  }
}

// Tints of different signatures stay apart by more than any read-back's tolerance, on either base.
TEST(AssetPack, FloorTintsOfDifferentSignaturesStayApart) {
  for (auto base : {fa::BackgroundBase::kDark, fa::BackgroundBase::kLight}) {
    // All 23,220 pairs of the 216 signatures on each base are checked. ASSERT stops at the first
    // pair that is too close instead of reporting thousands.
    for (int i = 0; i < 216; ++i) {
      for (int j = i + 1; j < 216; ++j) {
        const int d = channelDistance(fa::backgroundTint(i, base), fa::backgroundTint(j, base));
        ASSERT_GE(d, 16) << i << " and " << j << ": " << describe(fa::backgroundTint(i, base)) << " "
                         << describe(fa::backgroundTint(j, base));
      }
    }
  }
  // The white background takes the light base, the others the dark one.
  EXPECT_GT(fa::backgroundColour(backgroundIndexOf("fond_blanc")).r, 150);
  EXPECT_LT(fa::backgroundColour(backgroundIndexOf("menu_ppal")).r, 100);
}

TEST(AssetPack, ButtonStatesEachShowTheirOwnColour) {
  for (size_t k = 0; k < fa::kButtons.size(); ++k) {
    for (size_t s = 0; s < fa::kButtonStates.size(); ++s) {
      const auto& p = fa::kButtons[k];
      const std::string name = std::string(p.name) + fa::kButtonStates[s];
      SCOPED_TRACE(name);
      auto* image = new SGImage();
      ASSERT_TRUE(image->initWithFullPath(bundleFile(name + ".png").c_str())) << image->getLastError();
      // The sample point is a sixth of the width in and halfway down.
      EXPECT_EQ(pixelOf(*image, p.width / 6, p.height / 2), fa::buttonColour(int(k), int(s)));
      // Corners are cut away, so buttons do not look like boxes.
      EXPECT_EQ(image->getData()[3], 0);
      image->release();
    }
  }
}

TEST(AssetPack, SettingsPicturesCarryTheirOwnColours) {
  struct Shown {
    std::string name;
    int x, y;
    fa::Rgb colour;
  };
  std::vector<Shown> cases;
  for (size_t i = 0; i < fa::kSettingsBackgrounds.size(); ++i) {
    const auto& p = fa::kSettingsBackgrounds[i];
    const int side = fa::backgroundPatchSide(p.width, p.height);
    cases.push_back({p.name, side / 2, p.height - side / 2, fa::settingsBackgroundColour(int(i))});
  }
  for (size_t k = 0; k < fa::kSettingsButtons.size(); ++k)
    for (size_t s = 0; s < fa::kButtonStates.size(); ++s) {
      const auto& p = fa::kSettingsButtons[k];
      cases.push_back({std::string(p.name) + fa::kButtonStates[s], p.width / 6, p.height / 2,
                       fa::settingsButtonColour(int(k), int(s))});
    }
  std::set<std::tuple<int, int, int>> seen;
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.name);
    // Colours must differ across all settings backgrounds and button states taken together, not
    // just within each list.
    EXPECT_TRUE(seen.insert({c.colour.r, c.colour.g, c.colour.b}).second) << "colour repeats";
    auto* image = new SGImage();
    ASSERT_TRUE(image->initWithFullPath(bundleFile(c.name + ".png").c_str())) << image->getLastError();
    EXPECT_EQ(pixelOf(*image, c.x, c.y), c.colour) << describe(pixelOf(*image, c.x, c.y));
    image->release();
  }
}

TEST(AssetPack, StringTablesHoldTheEnglishKeysInEveryLanguage) {
  // Collects the name attribute of each string child of the root and can also fill texts. An
  // ASSERT failing inside this lambda returns only from the lambda, so the test itself carries on.
  auto keysOf = [](const std::string& file, std::set<std::string>* keys,
                   std::map<std::string, std::string>* texts = nullptr) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(bundleFile(file).c_str()), tinyxml2::XML_SUCCESS) << file;
    for (auto* e = doc.RootElement()->FirstChildElement("string"); e; e = e->NextSiblingElement("string")) {
      ASSERT_NE(e->Attribute("name"), nullptr);
      ASSERT_NE(e->GetText(), nullptr) << file << ": " << e->Attribute("name") << " has no text";
      keys->insert(e->Attribute("name"));
      if (texts) (*texts)[e->Attribute("name")] = e->GetText();
    }
  };
  std::set<std::string> english;
  keysOf(fa::kStringFiles[0], &english);
  // The keys the base layer and the front-end screens show must be among them.
  for (const char* key : {"select", "back", "yes", "no", "game_name", "easy", "very_hard", "desc_stage", "sound_volume",
                          "gamepad_button_label", "corvane_015", "title_disconnected", "save_replay"})
    EXPECT_TRUE(english.count(key)) << key;

  // The loader stores the language it settles on: in a store of the test's own, never the user's.
  char folder[] = "/tmp/asset_pack_XXXXXX";
  // mkdtemp replaces the XXXXXX in folder in place with a unique name.
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The user's store path is kept so it can be put back at the end, before the temporary folder is
  // removed.
  const std::string userStore = sg2d::SGUserDefault::getStoreFilePath();
  sg2d::SGUserDefault::setStoreFilePath(std::string(folder) + "/store.txt");
  PlatformProfile::getInstance().setAppId(2);  // the "cn_" prefix
  StringsLoader& loader = StringsLoader::getInstance();
  // Languages are numbered from 1, so file index language - 1 puts English first, matching
  // kStringFiles[0] read above.
  for (int language = 1; language <= StringsLoader::kLanguageCount; ++language) {
    const std::string file = fa::kStringFiles[size_t(language - 1)];
    SCOPED_TRACE(file);
    std::set<std::string> keys;
    std::map<std::string, std::string> texts;
    keysOf(file, &keys, &texts);
    EXPECT_EQ(keys, english);
    // Through the game's own loader: every name pairs with its own text.
    ASSERT_TRUE(loader.parseFile(StringsLoader::fileNameForLanguage(language)));
    // A loader count equal to the English key count means the file has no extra or missing
    // entries.
    EXPECT_EQ(loader.size(), english.size());
    for (const auto& [key, text] : texts) EXPECT_EQ(loader.getString(key), text) << key;
  }
  sg2d::SGUserDefault::setStoreFilePath(userStore);
  sg2d::sgSaveEverything(std::chrono::seconds(30));  // a save in flight would put a file back as the folder goes
  std::filesystem::remove_all(folder);
}

TEST(AssetPack, SoundsDecodeToSamples) {
  for (const char* name : fa::kEffects) {
    SCOPED_TRACE(name);
    const auto pcm = SGAudio::cdLoadConvertedFileData(bundleFile(name));
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->frequency, fa::kSampleRate);
    // Short effects: between 0.05 s and 0.5 s of mono 16-bit sound, and not silence.
    const size_t samples = pcm->bytes.size() / 2;
    EXPECT_GT(samples, size_t(fa::kSampleRate / 20));
    EXPECT_LT(samples, size_t(fa::kSampleRate / 2 + 4096));
    int peak = 0;
    for (size_t i = 0; i < samples; ++i)
      peak = std::max(peak, std::abs(int(reinterpret_cast<const std::int16_t*>(pcm->bytes.data())[i])));
    // The loudest sample must exceed 8000 of the 32767 a signed 16-bit sample can reach.
    EXPECT_GT(peak, 8000);
  }
  for (const char* name : fa::kMusic) {
    SCOPED_TRACE(name);
    const auto pcm = SGAudio::cdLoadConvertedFileData(bundleFile(name));
    ASSERT_TRUE(pcm.has_value());
    const double seconds = double(pcm->bytes.size()) / 4 / pcm->frequency;  // stereo 16-bit
    EXPECT_GT(seconds, 6.0);
    EXPECT_LT(seconds, 10.0);
  }
}

// Gives each test a GL context, which texture uploads need.
class AssetPackGL : public sg2d::test::RenderGLTest {};

TEST_F(AssetPackGL, EveryPictureUploadsAsATextureOfItsSize) {
  for (const auto& f : fa::allFiles()) {
    // Only the PNG files are pictures; every other listed file is skipped.
    if (!f.ends_with(".png")) continue;
    SCOPED_TRACE(f);
    auto* image = new SGImage();
    ASSERT_TRUE(image->initWithFullPath(bundleFile(f).c_str())) << image->getLastError();
    auto* texture = new sg2d::SGTexture2D();
    EXPECT_TRUE(texture->initWithImage(image));
    EXPECT_NE(texture->getGLName(), 0u);
    EXPECT_EQ(texture->getContentSizeInPixels().width, image->getWidth());
    EXPECT_EQ(texture->getContentSizeInPixels().height, image->getHeight());
    texture->release();
    image->release();
  }
  // After every upload, no GL error may be left pending.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
