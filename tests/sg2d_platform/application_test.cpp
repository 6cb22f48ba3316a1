// The application object: language from the locale environment, launch and main loop, life-cycle events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SGApplication.h"
#include "SGDirector.h"
#include "SGDirectorCaller.h"

namespace sg2d {
namespace {

// Restores the four locale variables after a test.
class LocaleEnv {
public:
    // Records each variable's value, or nullptr when unset, so the destructor can tell an unset
    // variable from an empty one.
    LocaleEnv() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v != nullptr ? std::make_unique<std::string>(v) : nullptr);
        }
    }
    // Puts each variable back as it was found, unsetting those that were absent, so the cases can
    // overwrite all four freely.
    ~LocaleEnv() {
        for (size_t i = 0; i < saved_.size(); ++i) set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // nullptr unsets the variable; any other value, even an empty string, is set with overwrite.
    static void set(const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }
    // The same order indexes saved_ in both the constructor and the destructor.
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::vector<std::unique_ptr<std::string>> saved_;
};

class TestApp : public SGApplication {
public:
    // Counts every call; with no launchResult set, the launch reports failure.
    bool applicationDidFinishLaunching() override {
        launches += 1;
        return launchResult ? launchResult() : false;
    }
    void applicationDidEnterBackground() override { log.push_back("background"); }
    void applicationWillEnterForeground() override { log.push_back("foreground"); }

    std::function<bool()> launchResult;
    int launches = 0;
    std::vector<std::string> log;
};

// Each case sets all four variables, unsetting the nulls, and checks the language chosen. The
// cases show LANGUAGE read ahead of LANG, an empty LANGUAGE skipped for LC_ALL, LC_MESSAGES ahead
// of LANG, only the first entry of a colon list used, case ignored (AR_EG), both _ and - before a
// region, and unsupported or unknown values such as sv, C, german or nothing at all giving
// English.
TEST(ApplicationLanguage, FirstSetLocaleVariableByTheTable) {
    LocaleEnv restore;
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        LanguageType expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", kLanguagePortuguese},
        {nullptr, nullptr, nullptr, "sv_SE.UTF-8", kLanguageEnglish},
        {"ja:en", nullptr, nullptr, "de_DE.UTF-8", kLanguageJapanese},  // LANGUAGE first, its first entry
        {"", "fr_FR@euro", nullptr, "de_DE", kLanguageFrench},           // an empty one is skipped
        {nullptr, nullptr, "ko_KR.UTF-8", "ru_RU", kLanguageKorean},
        {nullptr, nullptr, nullptr, "zh_TW.Big5", kLanguageChinese},
        {nullptr, nullptr, nullptr, "C", kLanguageEnglish},
        {nullptr, nullptr, nullptr, nullptr, kLanguageEnglish},
        {"pt-BR", nullptr, nullptr, nullptr, kLanguagePortuguese},
        {nullptr, "AR_EG", nullptr, nullptr, kLanguageArabic},
        {nullptr, nullptr, nullptr, "hu", kLanguageHungarian},
        {nullptr, nullptr, nullptr, "nl_BE", kLanguageDutch},
        {nullptr, nullptr, nullptr, "es_MX", kLanguageSpanish},
        {nullptr, nullptr, nullptr, "it_IT", kLanguageItalian},
        {nullptr, nullptr, nullptr, "ru_UA", kLanguageRussian},
        {nullptr, nullptr, nullptr, "en_GB", kLanguageEnglish},
        {nullptr, nullptr, nullptr, "german", kLanguageEnglish},  // a code must match whole, not by prefix
    };
    // One application serves every case because only one may exist; the language is read afresh on
    // each call, so each case's variables take effect.
    TestApp app;
    for (const auto& c : cases) {
        LocaleEnv::set("LANGUAGE", c.language);
        LocaleEnv::set("LC_ALL", c.lcAll);
        LocaleEnv::set("LC_MESSAGES", c.lcMessages);
        LocaleEnv::set("LANG", c.lang);
        EXPECT_EQ(app.getCurrentLanguage(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// The second constructor must abort; EXPECT_DEATH runs it in a child process, so the first app
// stays registered here.
TEST(Application, OnlyOneApplicationMayExist) {
    TestApp app;
    EXPECT_EQ(SGApplication::sharedApplication(), &app);
    EXPECT_DEATH({ TestApp second; }, "");
}

// A launch returning false makes run return 1 after one call, before the director caller starts
// looping; destroy drops the shared caller that the query created.
TEST(Application, AFailedLaunchNeverStartsTheLoop) {
    TestApp app;
    app.launchResult = [] { return false; };
    EXPECT_EQ(app.run(), 1);
    EXPECT_EQ(app.launches, 1);
    EXPECT_FALSE(SGDirectorCaller::sharedDirectorCaller()->isLooping());
    SGDirectorCaller::destroy();
}

// Time moves only when the loop waits.
class SteppedClock : public SGLoopClock {
public:
    double now() override { return t; }
    void waitUntil(double deadline, const std::function<void()>&) override {
        if (deadline > t) t = deadline;
    }
    double t = 10.0;
};

// The caller's clock and the director's clock read the same t, so the director sees the frames the
// caller schedules. A director interval of 1/30 s becomes 2 refreshes, so consecutive ticks come
// 2/60 s apart.
TEST(Application, RunDrivesTheDirectorAtItsIntervalUntilItEnds) {
    TestApp app;  // installs the platform hooks before the director exists
    SGDirectorCaller* caller = SGDirectorCaller::sharedDirectorCaller();
    auto clock = std::make_unique<SteppedClock>();
    SteppedClock* time = clock.get();
    caller->setClock(std::move(clock));
    std::vector<double> frames;
    app.launchResult = [&] {
        SGDirector* director = SGDirector::sharedDirector();
        director->setClock([&](double* s) {
            *s = time->t;
            return true;
        });
        director->setAnimationInterval(1.0 / 30.0);
        director->startAnimation();  // reaches the caller through the installed hook
        return true;
    };
    // Replaces the caller's tick, so this lambda must call doCaller itself to run the director's
    // main loop. It ends the director on the third tick, and run must return 0 once that end is
    // handled.
    caller->setTick([&] {
        frames.push_back(time->t);
        if (frames.size() == 3) SGDirector::sharedDirector()->end();
        caller->doCaller();  // the real tick: the director's main loop
    });
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(caller->getInterval(), 2) << "the director's 1/30 s became two refreshes per frame";
    EXPECT_FALSE(SGDirector::hasSharedDirector()) << "the third frame's end was processed";
    ASSERT_GE(frames.size(), 4u);
    EXPECT_NEAR(frames[1] - frames[0], 2.0 / 60.0, 1e-9);
    SGDirectorCaller::destroy();
}

// Each event reaches the application's own override first and then the observers. TestApp has no
// override for WillResignActive, so that event adds only observer. After removeEventObserver, the
// last DidEnterBackground reaches only the application.
TEST(Application, LifeCycleEventsReachTheApplicationThenTheObservers) {
    TestApp app;
    std::vector<std::string> seen;
    const int id = SGApplication::addEventObserver([&](SGAppEvent e) {
        seen.push_back(e == SGAppEvent::DidEnterBackground    ? "bg"
                       : e == SGAppEvent::WillEnterForeground ? "fg"
                       : e == SGAppEvent::WillResignActive    ? "resign"
                                                              : "other");
        app.log.push_back("observer");
    });
    SGApplication::postEvent(SGAppEvent::DidEnterBackground);
    SGApplication::postEvent(SGAppEvent::WillResignActive);
    SGApplication::postEvent(SGAppEvent::WillEnterForeground);
    SGApplication::removeEventObserver(id);
    SGApplication::postEvent(SGAppEvent::DidEnterBackground);
    EXPECT_EQ(seen, (std::vector<std::string>{"bg", "resign", "fg"}));
    EXPECT_EQ(app.log, (std::vector<std::string>{"background", "observer", "observer", "foreground", "observer",
                                                 "background"}));
}

}  // namespace
}  // namespace sg2d
