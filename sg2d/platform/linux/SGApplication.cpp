/*
 * Implements the single desktop application and its life-cycle event fan-out. The constructor
 * registers the one instance and installs a director hook that routes the animation interval to
 * the director caller, which also runs the main loop once `run` has launched the game. The user's
 * language comes from locale environment variables. Observers sit in a process-wide map keyed by
 * increasing ids, and `postEvent` calls the application's background and foreground handlers
 * before the observers.
 */
#include "SGApplication.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "SGDirector.h"
#include "SGDirectorCaller.h"
#include "sgLog.h"

namespace sg2d {

namespace {
// Set by the constructor and cleared by the destructor; `postEvent` checks it, so observers still
// get events while no application exists.
SGApplication* s_sharedApplication = nullptr;

struct Observers {
    // Each added observer takes the next id, starting at 1; removing one does not give its id
    // back.
    int nextId = 1;
    std::map<int, SGApplication::EventObserver> byId;
};
// A function-local static, built on first use, so observers can be added before any application
// exists.
Observers& observers() {
    static Observers list;
    return list;
}

[[noreturn]] void fatal(const char* what) {
    sgLog("application: %s", what);
    std::abort();
}
}  // namespace

void sgInstallPlatformHooks() {
    SGDirector::installHooks([](SGDirectorHooks& hooks) {
        hooks.setApplicationAnimationInterval = [](double seconds) {
            SGDirectorCaller::sharedDirectorCaller()->setAnimationInterval(seconds);
        };
    });
}

SGApplication::SGApplication() {
    if (s_sharedApplication != nullptr) fatal("a second application was made");
    s_sharedApplication = this;
    sgInstallPlatformHooks();
}

SGApplication::~SGApplication() {
    if (s_sharedApplication != this) fatal("destroying an application that is not the registered one");
    s_sharedApplication = nullptr;
}

SGApplication* SGApplication::sharedApplication() {
    if (s_sharedApplication == nullptr) fatal("no application exists");
    return s_sharedApplication;
}

bool SGApplication::hasSharedApplication() {
    return s_sharedApplication != nullptr;
}

int SGApplication::run() {
    if (!applicationDidFinishLaunching()) {
        sgLog("application: launch failed");
        return 1;
    }
    // Runs only after a successful launch, so the game's setup precedes the first frame.
    SGDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return 0;
}

void SGApplication::setAnimationInterval(double seconds) {
    SGDirectorCaller::sharedDirectorCaller()->setAnimationInterval(seconds);
}

LanguageType SGApplication::languageFromLocale(const char* locale) {
    if (locale == nullptr) return kLanguageEnglish;
    // The language code: the letters before a region, encoding, modifier or the next list entry.
    std::string code;
    // "pt_BR.UTF-8" stops at '_' and gives "pt"; "DE" is lowered to "de"; "sv:de" gives "sv",
    // which no entry matches, so English; an empty text gives an empty code and English.
    for (const char* p = locale; *p != '\0' && *p != '_' && *p != '-' && *p != '.' && *p != '@' && *p != ':'; ++p) {
        code.push_back(static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p));
    }
    static const struct {
        const char* code;
        LanguageType language;
    } table[] = {{"zh", kLanguageChinese},   {"en", kLanguageEnglish},    {"fr", kLanguageFrench},
                 {"it", kLanguageItalian},   {"de", kLanguageGerman},     {"es", kLanguageSpanish},
                 {"nl", kLanguageDutch},     {"ru", kLanguageRussian},    {"ko", kLanguageKorean},
                 {"ja", kLanguageJapanese},  {"hu", kLanguageHungarian},  {"pt", kLanguagePortuguese},
                 {"ar", kLanguageArabic}};
    for (const auto& entry : table) {
        if (code == entry.code) return entry.language;
    }
    return kLanguageEnglish;
}

LanguageType SGApplication::getCurrentLanguage() {
    // The first non-empty variable decides, even when its language is unknown; later ones are not
    // consulted.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return languageFromLocale(value);
    }
    return kLanguageEnglish;
}

TargetPlatform SGApplication::getTargetPlatform() {
    return kTargetIpad;
}

int SGApplication::addEventObserver(EventObserver observer) {
    Observers& list = observers();
    const int id = list.nextId++;
    list.byId.emplace(id, std::move(observer));
    return id;
}

void SGApplication::removeEventObserver(int id) {
    // Erasing an id that is absent or already removed does nothing.
    observers().byId.erase(id);
}

void SGApplication::postEvent(SGAppEvent event) {
    if (s_sharedApplication != nullptr) {
        if (event == SGAppEvent::DidEnterBackground) s_sharedApplication->applicationDidEnterBackground();
        if (event == SGAppEvent::WillEnterForeground) s_sharedApplication->applicationWillEnterForeground();
    }
    // A copy: an observer may remove itself or others while being called.
    const auto snapshot = observers().byId;
    for (const auto& [id, observer] : snapshot) {
        // Skips observers removed by an earlier callback in this pass; observers added during the
        // pass are not called until the next event.
        if (observers().byId.count(id) != 0) observer(event);
    }
}

}  // namespace sg2d
