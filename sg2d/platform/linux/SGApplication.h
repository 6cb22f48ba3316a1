// The application object of the desktop build: launch, the main loop, the language of the user's locale, and
// the life-cycle events of the window (background, foreground, focus, quit) for whoever needs them.
#pragma once

#include <functional>

namespace sg2d {

enum LanguageType : int {
    kLanguageEnglish = 0,
    kLanguageChinese = 1,
    kLanguageFrench = 2,
    kLanguageItalian = 3,
    kLanguageGerman = 4,
    kLanguageSpanish = 5,
    kLanguageDutch = 6,
    kLanguageRussian = 7,
    kLanguageKorean = 8,
    kLanguageJapanese = 9,
    kLanguageHungarian = 10,
    kLanguagePortuguese = 11,
    kLanguageArabic = 12,
};

enum TargetPlatform : int {
    kTargetIphone = 4,
    kTargetIpad = 5,
};

class SGApplicationProtocol {
public:
    virtual ~SGApplicationProtocol() = default;
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(double seconds) = 0;
    virtual LanguageType getCurrentLanguage() = 0;
    virtual TargetPlatform getTargetPlatform() = 0;
};

// What happens to the application as a whole; the event pump posts these from the window's events.
enum class SGAppEvent {
    WillResignActive,     // the window lost the input focus
    DidBecomeActive,      // the window got the input focus
    DidEnterBackground,   // minimised or hidden
    WillEnterForeground,  // shown again
    WillTerminate,        // the user closed the window or the program is asked to quit
    LowMemory,
};

class SGApplication : public SGApplicationProtocol {
public:
    // Registers the single application and installs the platform's director hooks (before any director
    // exists, so its first init sees them). A second application is a fatal error.
    SGApplication();
    ~SGApplication() override;
    SGApplication(const SGApplication&) = delete;
    SGApplication& operator=(const SGApplication&) = delete;

    // The application; fatal when there is none.
    static SGApplication* sharedApplication();
    static bool hasSharedApplication();

    // Launches the game and runs the main loop until it ends. 0 when the loop ran and ended, 1 when the
    // launch failed.
    int run();

    void setAnimationInterval(double seconds) override;
    // From the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty (the first entry of
    // a LANGUAGE list): its language code, by the engine's table; anything else is English.
    LanguageType getCurrentLanguage() override;
    // A desktop window is the large-screen layout.
    TargetPlatform getTargetPlatform() override;

    // The language of one locale text ("pt_BR.UTF-8", "ja", "sv:de"...).
    static LanguageType languageFromLocale(const char* locale);

    // Life-cycle observers (the app shell, the emulation host). Background and foreground also reach the
    // application's own calls, before the observers.
    using EventObserver = std::function<void(SGAppEvent)>;
    static int addEventObserver(EventObserver observer);
    static void removeEventObserver(int id);
    static void postEvent(SGAppEvent event);
};

// The platform's director hooks (the main loop's interval). The application's constructor calls it; test
// mains that drive the director without an application call it themselves.
void sgInstallPlatformHooks();

}  // namespace sg2d
