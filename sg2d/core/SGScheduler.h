// Per-frame updates and timers on behalf of target objects.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "SGObject.h"
#include "SGScriptSupport.h"

namespace sg2d {

class SGScheduler;
class SGArray;
class SGSet;

// The repeat count that means "no limit".
constexpr unsigned int kSGRepeatForever = 0xFFFFFFFEu;
// The system priority: the action manager's update, and "everything" for unschedule-all and pause-all.
constexpr int kSGPrioritySystem = INT_MIN;
constexpr int kSGPriorityNonSystemMin = INT_MIN + 1;

class SGTimer : public SGObject {
public:
    SGTimer();

    // Autoreleased timers: interval 0 (or the given one), repeat forever, no delay.
    static SGTimer* timerWithTarget(SGObject* target, SGScheduleSelector selector);
    static SGTimer* timerWithTargetAndInterval(SGObject* target, SGScheduleSelector selector, float interval);
    static SGTimer* timerWithScriptHandler(int handler, float interval);

    bool initWithTarget(SGObject* target, SGScheduleSelector selector, float interval, unsigned int repeat,
                        float delay);
    bool initWithTargetForever(SGObject* target, SGScheduleSelector selector);
    bool initWithScriptHandler(int handler, float interval);

    void update(float dt) override;

    float getInterval() const { return m_interval; }
    void setInterval(float seconds) { m_interval = seconds; }
    SGScheduleSelector getSelector() const { return m_selector; }
    SGObject* getTarget() const { return m_target; }
    int getScriptHandler() const { return m_scriptHandler; }
    float getElapsed() const { return m_elapsed; }
    unsigned int getTimesExecuted() const { return m_timesExecuted; }

    // The scheduler that removes this timer when its repeat count is used up (null: the director's).
    void setOwner(SGScheduler* scheduler) { m_owner = scheduler; }

private:
    void fire();

    SGObject* m_target = nullptr;
    float m_elapsed = -1.f;
    bool m_runForever = false;
    bool m_useDelay = false;
    unsigned int m_timesExecuted = 0;
    unsigned int m_repeat = 0;
    float m_delay = 0.f;
    float m_interval = 0.f;
    SGScheduleSelector m_selector = nullptr;
    int m_scriptHandler = 0;
    SGScheduler* m_owner = nullptr;
};

// A script function scheduled through SGScheduler::scheduleScriptFunc (only with an installed script engine).
class SGSchedulerScriptHandlerEntry : public SGScriptHandlerEntry {
public:
    static SGSchedulerScriptHandlerEntry* create(int handler, float interval, bool paused);
    ~SGSchedulerScriptHandlerEntry() override;
    bool init(float interval, bool paused);

    SGTimer* getTimer() const { return m_timer; }
    bool isPaused() const { return m_paused; }
    void markedForDeletion() { m_markedForDeletion = true; }
    bool isMarkedForDeletion() const { return m_markedForDeletion; }

private:
    explicit SGSchedulerScriptHandlerEntry(int handler) : SGScriptHandlerEntry(handler) {}

    SGTimer* m_timer = nullptr;
    bool m_paused = false;
    bool m_markedForDeletion = false;
};

class SGScheduler : public SGObject {
public:
    SGScheduler();
    ~SGScheduler() override;

    float getTimeScale() const { return m_timeScale; }
    void setTimeScale(float scale) { m_timeScale = scale; }

    void update(float dt) override;

    void scheduleSelector(SGScheduleSelector selector, SGObject* target, float interval, unsigned int repeat,
                          float delay, bool paused);
    void scheduleSelectorForever(SGScheduleSelector selector, SGObject* target, float interval, bool paused);
    void unscheduleSelector(SGScheduleSelector selector, SGObject* target);

    void scheduleUpdateForTarget(SGObject* target, int priority, bool paused);
    void unscheduleUpdateForTarget(const SGObject* target);

    void unscheduleAllForTarget(SGObject* target);
    void unscheduleAll();
    void unscheduleAllWithMinPriority(int minPriority);

    // Returns the entry's id.
    unsigned int scheduleScriptFunc(int handler, float interval, bool paused);
    void unscheduleScriptEntry(unsigned int entryId);

    void pauseTarget(SGObject* target);
    void resumeTarget(SGObject* target);
    bool isTargetPaused(SGObject* target) const;
    SGSet* pauseAllTargets();
    SGSet* pauseAllTargetsWithMinPriority(int minPriority);
    void resumeTargets(SGSet* targets);

    // Introspection used by tests and by the director's purge.
    bool isScheduled(SGScheduleSelector selector, SGObject* target) const;
    bool hasUpdateEntry(const SGObject* target) const;
    unsigned int timerCount(SGObject* target) const;

    // Work handed over from other threads (audio feeder, loaders). Safe to call from any thread; the director
    // runs the queue once per frame on the UI thread, in the order it was posted.
    void performInUiThread(std::function<void()> work);
    // Runs everything posted so far; work posted while it runs waits for the next call. Returns how many ran.
    std::size_t runPendingUiWork();

private:
    struct ListEntry {
        ListEntry* prev = nullptr;
        ListEntry* next = nullptr;
        SGObject* target = nullptr;
        int priority = 0;
        bool paused = false;
        bool markedForDeletion = false;
    };
    struct UpdateList {
        ListEntry* head = nullptr;
        ListEntry* tail = nullptr;
    };
    struct HashUpdateEntry {
        UpdateList* list = nullptr;
        ListEntry* entry = nullptr;
        SGObject* target = nullptr;
    };
    struct TimerEntry {
        TimerEntry* prev = nullptr;  // walk order: targets in the order they first got a timer
        TimerEntry* next = nullptr;
        SGObject* target = nullptr;
        SGTimer** timers = nullptr;
        unsigned int count = 0;
        unsigned int capacity = 0;
        int timerIndex = 0;
        SGTimer* currentTimer = nullptr;
        bool currentTimerSalvaged = false;
        bool paused = false;
    };

    static void listAppend(UpdateList& list, ListEntry* entry);
    static void listInsertBefore(UpdateList& list, ListEntry* before, ListEntry* entry);
    static void listUnlink(UpdateList& list, ListEntry* entry);
    void priorityIn(UpdateList& list, SGObject* target, int priority, bool paused);
    void appendIn(UpdateList& list, SGObject* target, bool paused);
    void removeUpdateFromHash(ListEntry* entry);
    void removeTimerEntry(TimerEntry* entry);
    void removeTimerAt(TimerEntry* entry, unsigned int index);
    TimerEntry* findTimerEntry(const SGObject* target) const;

    float m_timeScale = 1.f;
    UpdateList m_updatesNeg;
    UpdateList m_updates0;
    UpdateList m_updatesPos;
    std::unordered_map<const SGObject*, HashUpdateEntry> m_updateHash;
    std::unordered_map<const SGObject*, TimerEntry*> m_timerHash;
    TimerEntry* m_timersHead = nullptr;
    TimerEntry* m_timersTail = nullptr;
    TimerEntry* m_currentTarget = nullptr;
    bool m_currentTargetSalvaged = false;
    bool m_updateHashLocked = false;
    SGArray* m_scriptHandlerEntries = nullptr;
    std::mutex m_uiWorkMutex;
    std::vector<std::function<void()>> m_uiWork;
};

}  // namespace sg2d
