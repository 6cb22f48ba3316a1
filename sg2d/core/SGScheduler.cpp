/*
 * Runs per-frame callbacks for scheduler targets: selector timers, grouped per target in a linked
 * list indexed by a hash; update entries, kept in three lists for negative, zero and positive
 * priority and indexed by a second hash; and script-handler entries kept in an array. Each frame,
 * update() calls update entries in list order, then steps each target's timers, then the script
 * timers, and finally purges update entries that were marked for deletion. Callbacks may
 * unschedule themselves or other entries while they run. The update hash lock, the per-target
 * salvage flags and the marked-for-deletion flags defer frees until the loops have moved past the
 * entry. A target is retained while it has a timer entry or an update entry. A mutex-guarded queue
 * lets other threads hand work to the thread that calls runPendingUiWork().
 */
#include "SGScheduler.h"

#include <cstdlib>
#include <cstring>

#include "SGArray.h"
#include "SGDirector.h"
#include "SGScriptSupport.h"
#include "SGSet.h"

namespace sg2d {

// ---------------------------------------------------------------------------------------------------------
// SGTimer

SGTimer::SGTimer() = default;

// Interval 0 and forever with no delay, so once the first update has set up the counters, the
// selector fires on every update.
SGTimer* SGTimer::timerWithTarget(SGObject* target, SGScheduleSelector selector) {
    auto* timer = new SGTimer();
    timer->initWithTarget(target, selector, 0.f, kSGRepeatForever, 0.f);
    timer->autorelease();
    return timer;
}

SGTimer* SGTimer::timerWithTargetAndInterval(SGObject* target, SGScheduleSelector selector, float interval) {
    auto* timer = new SGTimer();
    timer->initWithTarget(target, selector, interval, kSGRepeatForever, 0.f);
    timer->autorelease();
    return timer;
}

SGTimer* SGTimer::timerWithScriptHandler(int handler, float interval) {
    auto* timer = new SGTimer();
    timer->initWithScriptHandler(handler, interval);
    timer->autorelease();
    return timer;
}

bool SGTimer::initWithTarget(SGObject* target, SGScheduleSelector selector, float interval, unsigned int repeat,
                             float delay) {
    m_target = target;
    m_selector = selector;
    // Sentinel value -1: the next update() only zeroes the elapsed time and the execution count,
    // so that first frame's dt is never counted.
    m_elapsed = -1.f;
    m_interval = interval;
    m_delay = delay;
    // A delay counts only when it is positive; a zero delay goes straight to interval timing.
    m_useDelay = delay > 0.f;
    m_repeat = repeat;
    m_runForever = repeat == kSGRepeatForever;
    return true;
}

bool SGTimer::initWithTargetForever(SGObject* target, SGScheduleSelector selector) {
    return initWithTarget(target, selector, 0.f, kSGRepeatForever, 0.f);
}

// Sets only the handler, the elapsed sentinel and the interval; fire() reaches the script engine
// through m_scriptHandler.
bool SGTimer::initWithScriptHandler(int handler, float interval) {
    m_scriptHandler = handler;
    m_elapsed = -1.f;
    m_interval = interval;
    return true;
}

void SGTimer::fire() {
    // A timer may have both a selector and a script handler, and then both run; each gets the
    // accumulated m_elapsed.
    if (m_target != nullptr && m_selector != nullptr) {
        (m_target->*m_selector)(m_elapsed);
    }
    if (m_scriptHandler != 0) {
        if (SGScriptEngineProtocol* engine = SGScriptEngineManager::sharedManager()->getScriptEngine()) {
            engine->executeSchedule(m_scriptHandler, m_elapsed);
        }
    }
}

void SGTimer::update(float dt) {
    // Example with interval 1 and dt 0.5 each frame: frame 1 only sets up, frame 2 reaches 0.5,
    // and frame 3 reaches 1.0 and fires.
    if (m_elapsed == -1.f) {
        m_elapsed = 0.f;
        m_timesExecuted = 0;
        return;
    }
    // In this path elapsed is reset to 0 on firing, so any overshoot is dropped: with interval 0.5
    // and dt 0.3 the steps are 0.3, then 0.6 (fire, back to 0), then 0.3.
    if (m_runForever && !m_useDelay) {
        m_elapsed += dt;
        if (m_elapsed >= m_interval) {
            fire();
            m_elapsed = 0.f;
        }
        return;
    }
    m_elapsed += dt;
    if (m_useDelay) {
        if (m_elapsed >= m_delay) {
            fire();
            // After the delay the overshoot is kept: with delay 1 and elapsed 1.2, the interval
            // count starts from 0.2.
            m_elapsed -= m_delay;
            m_timesExecuted += 1;
            m_useDelay = false;
        }
    } else if (m_elapsed >= m_interval) {
        fire();
        m_elapsed = 0.f;
        m_timesExecuted += 1;
    }
    // The count is compared with more-than, so repeat n gives n + 1 firings: repeat 0 fires once,
    // and repeat 2 fires three times before the selector is unscheduled.
    if (!m_runForever && m_timesExecuted > m_repeat) {
        // Removed from the scheduler that runs it, not always the director's.
        SGScheduler* owner = m_owner != nullptr ? m_owner : SGDirector::sharedDirector()->getScheduler();
        if (owner != nullptr) owner->unscheduleSelector(m_selector, m_target);
    }
}

// ---------------------------------------------------------------------------------------------------------
// SGSchedulerScriptHandlerEntry

SGSchedulerScriptHandlerEntry* SGSchedulerScriptHandlerEntry::create(int handler, float interval, bool paused) {
    auto* entry = new SGSchedulerScriptHandlerEntry(handler);
    entry->init(interval, paused);
    entry->autorelease();
    return entry;
}

// Releases the timer that init() created with new; the entry holds that creation reference.
SGSchedulerScriptHandlerEntry::~SGSchedulerScriptHandlerEntry() {
    SG_SAFE_RELEASE(m_timer);
}

bool SGSchedulerScriptHandlerEntry::init(float interval, bool paused) {
    m_timer = new SGTimer();
    m_timer->initWithScriptHandler(m_nHandler, interval);
    m_paused = paused;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// SGScheduler: list helpers

void SGScheduler::listAppend(UpdateList& list, ListEntry* entry) {
    entry->next = nullptr;
    entry->prev = list.tail;
    if (list.tail != nullptr) {
        list.tail->next = entry;
    } else {
        list.head = entry;
    }
    list.tail = entry;
}

// Precondition: before is already linked in list; entry takes its place, and becomes head when
// before was the head.
void SGScheduler::listInsertBefore(UpdateList& list, ListEntry* before, ListEntry* entry) {
    entry->next = before;
    entry->prev = before->prev;
    if (before->prev != nullptr) {
        before->prev->next = entry;
    } else {
        list.head = entry;
    }
    before->prev = entry;
}

void SGScheduler::listUnlink(UpdateList& list, ListEntry* entry) {
    if (entry->prev != nullptr) {
        entry->prev->next = entry->next;
    } else {
        list.head = entry->next;
    }
    if (entry->next != nullptr) {
        entry->next->prev = entry->prev;
    } else {
        list.tail = entry->prev;
    }
    // Links are cleared so that a detached entry does not point back into the list.
    entry->prev = entry->next = nullptr;
}

SGScheduler::SGScheduler() = default;

SGScheduler::~SGScheduler() {
    // Releases every retained target and frees every entry before the script array goes away.
    unscheduleAll();
    SG_SAFE_RELEASE(m_scriptHandlerEntries);
}

unsigned int SGScheduler::scheduleScriptFunc(int handler, float interval, bool paused) {
    SGSchedulerScriptHandlerEntry* entry = SGSchedulerScriptHandlerEntry::create(handler, interval, paused);
    // The array is created only for the first script function, with room for 20.
    if (m_scriptHandlerEntries == nullptr) m_scriptHandlerEntries = new SGArray(20);
    m_scriptHandlerEntries->addObject(entry);
    // The id comes from the entry and is the key unscheduleScriptEntry searches for.
    return static_cast<unsigned int>(entry->getEntryId());
}

void SGScheduler::unscheduleScriptEntry(unsigned int entryId) {
    if (m_scriptHandlerEntries == nullptr) return;
    // Only marks the first matching entry; update() removes marked entries on its next pass, so
    // this call is fine from inside a script callback.
    for (unsigned int i = m_scriptHandlerEntries->count(); i-- > 0;) {
        auto* entry = static_cast<SGSchedulerScriptHandlerEntry*>(m_scriptHandlerEntries->objectAtIndex(i));
        if (static_cast<unsigned int>(entry->getEntryId()) == entryId) {
            entry->markedForDeletion();
            return;
        }
    }
}

SGScheduler::TimerEntry* SGScheduler::findTimerEntry(const SGObject* target) const {
    auto it = m_timerHash.find(target);
    return it == m_timerHash.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------------------
// Timers

void SGScheduler::scheduleSelector(SGScheduleSelector selector, SGObject* target, float interval,
                                   unsigned int repeat, float delay, bool paused) {
    // A null selector or target does nothing.
    if (selector == nullptr || target == nullptr) return;
    TimerEntry* entry = findTimerEntry(target);
    // First timer for this target: the entry is appended to the timer list, hashed, and retains
    // the target once for all its timers. paused applies only here, so later calls keep the
    // entry's current pause state.
    if (entry == nullptr) {
        entry = new TimerEntry();
        entry->target = target;
        target->retain();
        entry->paused = paused;
        entry->prev = m_timersTail;
        if (m_timersTail != nullptr) {
            m_timersTail->next = entry;
        } else {
            m_timersHead = entry;
        }
        m_timersTail = entry;
        m_timerHash[target] = entry;
    }
    if (entry->timers == nullptr) {
        entry->capacity = 10;
        entry->timers = static_cast<SGTimer**>(std::calloc(entry->capacity, sizeof(SGTimer*)));
        // Allocation failure ends the process instead of returning an error.
        if (entry->timers == nullptr) std::exit(-1);
    } else {
        for (unsigned int i = 0; i < entry->count; ++i) {
            // Selectors are unique per target: scheduling one again only updates its interval, and
            // the repeat and delay of this call are ignored.
            if (entry->timers[i]->getSelector() == selector) {
                entry->timers[i]->setInterval(interval);
                return;
            }
        }
        // Capacity doubles when full, for example from 10 to 20 when the 11th timer is added.
        if (entry->count + 1 > entry->capacity) {
            unsigned int capacity = entry->capacity * 2;
            auto* grown = static_cast<SGTimer**>(std::realloc(entry->timers, capacity * sizeof(SGTimer*)));
            if (grown == nullptr) std::exit(-1);
            entry->timers = grown;
            entry->capacity = capacity;
        }
    }
    auto* timer = new SGTimer();
    timer->initWithTarget(target, selector, interval, repeat, delay);
    timer->setOwner(this);
    entry->timers[entry->count++] = timer;  // the creation reference becomes the array's
}

void SGScheduler::scheduleSelectorForever(SGScheduleSelector selector, SGObject* target, float interval,
                                          bool paused) {
    scheduleSelector(selector, target, interval, kSGRepeatForever, 0.f, paused);
}

void SGScheduler::removeTimerAt(TimerEntry* entry, unsigned int index) {
    SGTimer* timer = entry->timers[index];
    // Shifting the tail down keeps the timers in scheduling order, which is the order update()
    // runs them in.
    std::memmove(entry->timers + index, entry->timers + index + 1, (entry->count - index - 1) * sizeof(SGTimer*));
    entry->count -= 1;
    // May destroy the timer, unless the caller has taken an extra salvage retain first.
    timer->release();
}

void SGScheduler::removeTimerEntry(TimerEntry* entry) {
    while (entry->count > 0) removeTimerAt(entry, entry->count - 1);
    std::free(entry->timers);
    if (entry->prev != nullptr) {
        entry->prev->next = entry->next;
    } else {
        m_timersHead = entry->next;
    }
    if (entry->next != nullptr) {
        entry->next->prev = entry->prev;
    } else {
        m_timersTail = entry->prev;
    }
    m_timerHash.erase(entry->target);
    // The target is read before delete because the entry's memory is gone afterwards; its release
    // comes last and may destroy the target.
    SGObject* target = entry->target;
    delete entry;
    target->release();
}

void SGScheduler::unscheduleSelector(SGScheduleSelector selector, SGObject* target) {
    if (target == nullptr || selector == nullptr) return;
    TimerEntry* entry = findTimerEntry(target);
    if (entry == nullptr) return;
    for (unsigned int i = 0; i < entry->count; ++i) {
        SGTimer* timer = entry->timers[i];
        if (timer->getSelector() != selector) continue;
        // When a timer unschedules itself from its own callback, an extra retain keeps it alive
        // until update() releases it after update() returns.
        if (timer == entry->currentTimer && !entry->currentTimerSalvaged) {
            timer->retain();
            entry->currentTimerSalvaged = true;
        }
        removeTimerAt(entry, i);
        // Keeps the running loop on the next unvisited timer: with index 2 removing slot 2,
        // timerIndex becomes 1, then the loop's ++ makes it 2, which now holds the old slot 3.
        if (entry->timerIndex >= static_cast<int>(i)) entry->timerIndex -= 1;
        if (entry->count == 0) {
            // The entry the update loop is inside is not freed now; the flag makes update() remove
            // it once its timers are done.
            if (m_currentTarget == entry) {
                m_currentTargetSalvaged = true;
            } else {
                removeTimerEntry(entry);
            }
        }
        return;
    }
}

bool SGScheduler::isScheduled(SGScheduleSelector selector, SGObject* target) const {
    const TimerEntry* entry = findTimerEntry(target);
    if (entry == nullptr) return false;
    for (unsigned int i = 0; i < entry->count; ++i) {
        if (entry->timers[i]->getSelector() == selector) return true;
    }
    return false;
}

unsigned int SGScheduler::timerCount(SGObject* target) const {
    const TimerEntry* entry = findTimerEntry(target);
    return entry == nullptr ? 0 : entry->count;
}

// ---------------------------------------------------------------------------------------------------------
// Update entries

void SGScheduler::priorityIn(UpdateList& list, SGObject* target, int priority, bool paused) {
    auto* entry = new ListEntry();
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;
    ListEntry* at = list.head;
    while (at != nullptr && at->priority <= priority) at = at->next;
    if (at == nullptr) {
        listAppend(list, entry);
    } else {
        listInsertBefore(list, at, entry);
    }
    // Each update entry holds its own retain on the target, separate from the timer entry's.
    target->retain();
    m_updateHash[target] = HashUpdateEntry{&list, entry, target};
}

void SGScheduler::appendIn(UpdateList& list, SGObject* target, bool paused) {
    auto* entry = new ListEntry();
    entry->target = target;
    entry->paused = paused;
    listAppend(list, entry);
    target->retain();
    m_updateHash[target] = HashUpdateEntry{&list, entry, target};
}

void SGScheduler::scheduleUpdateForTarget(SGObject* target, int priority, bool paused) {
    if (target == nullptr) return;
    auto it = m_updateHash.find(target);
    // A target has at most one update entry: a repeat call ignores the new priority, overwrites
    // paused and cancels a pending deletion.
    if (it != m_updateHash.end()) {
        it->second.entry->paused = paused;
        it->second.entry->markedForDeletion = false;
        return;
    }
    // Priority 0 entries all compare equal, so appending keeps insertion order without a scan.
    if (priority == 0) {
        appendIn(m_updates0, target, paused);
    } else if (priority < 0) {
        priorityIn(m_updatesNeg, target, priority, paused);
    } else {
        priorityIn(m_updatesPos, target, priority, paused);
    }
}

bool SGScheduler::hasUpdateEntry(const SGObject* target) const {
    auto it = m_updateHash.find(target);
    // Entries waiting for deletion count as absent.
    return it != m_updateHash.end() && !it->second.entry->markedForDeletion;
}

void SGScheduler::removeUpdateFromHash(ListEntry* entry) {
    auto it = m_updateHash.find(entry->target);
    if (it == m_updateHash.end()) return;
    HashUpdateEntry found = it->second;
    m_updateHash.erase(it);
    // The hash records which of the three lists holds the entry, so no list search is needed.
    listUnlink(*found.list, found.entry);
    delete found.entry;
    found.target->release();
}

void SGScheduler::unscheduleUpdateForTarget(const SGObject* target) {
    if (target == nullptr) return;
    auto it = m_updateHash.find(target);
    if (it == m_updateHash.end()) return;
    // While update() is walking the lists, removal only marks the entry; the final pass of
    // update() unlinks and frees it.
    if (m_updateHashLocked) {
        it->second.entry->markedForDeletion = true;
    } else {
        removeUpdateFromHash(it->second.entry);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Bulk operations

void SGScheduler::unscheduleAllForTarget(SGObject* target) {
    if (target == nullptr) return;
    TimerEntry* entry = findTimerEntry(target);
    if (entry != nullptr) {
        bool currentInArray = false;
        for (unsigned int i = 0; i < entry->count; ++i) {
            if (entry->timers[i] == entry->currentTimer) currentInArray = true;
        }
        // Same salvage as in unscheduleSelector, for when a callback removes all of its own
        // target's timers.
        if (currentInArray && !entry->currentTimerSalvaged) {
            entry->currentTimer->retain();
            entry->currentTimerSalvaged = true;
        }
        while (entry->count > 0) removeTimerAt(entry, entry->count - 1);
        // Set to -1 so the running loop's ++ gives 0, which is not below the new count of 0, and
        // the loop ends.
        entry->timerIndex = -1;
        if (m_currentTarget == entry) {
            m_currentTargetSalvaged = true;
        } else {
            removeTimerEntry(entry);
        }
    }
    unscheduleUpdateForTarget(target);
}

void SGScheduler::unscheduleAll() {
    unscheduleAllWithMinPriority(kSGPrioritySystem);
}

void SGScheduler::unscheduleAllWithMinPriority(int minPriority) {
    for (TimerEntry* entry = m_timersHead; entry != nullptr;) {
        // next is read first because unscheduleAllForTarget may delete this entry. Timers are
        // removed for every target whatever minPriority is.
        TimerEntry* next = entry->next;
        unscheduleAllForTarget(entry->target);
        entry = next;
    }
    auto sweep = [this](UpdateList& list, bool all, int min) {
        for (ListEntry* e = list.head; e != nullptr;) {
            ListEntry* next = e->next;
            if (all || e->priority >= min) unscheduleUpdateForTarget(e->target);
            e = next;
        }
    };
    // The negative list is swept only when minPriority is below 0, the zero list whole when
    // minPriority is at most 0, and the positive list filtered. Example: minPriority 1 leaves all
    // negative and zero entries.
    if (minPriority < 0) sweep(m_updatesNeg, false, minPriority);
    if (minPriority <= 0) sweep(m_updates0, true, 0);
    sweep(m_updatesPos, false, minPriority);
    // Script entries are removed whatever minPriority is.
    if (m_scriptHandlerEntries != nullptr) m_scriptHandlerEntries->removeAllObjects();
}

void SGScheduler::pauseTarget(SGObject* target) {
    if (TimerEntry* entry = findTimerEntry(target)) entry->paused = true;
    auto it = m_updateHash.find(target);
    if (it != m_updateHash.end()) it->second.entry->paused = true;
}

void SGScheduler::resumeTarget(SGObject* target) {
    if (TimerEntry* entry = findTimerEntry(target)) entry->paused = false;
    auto it = m_updateHash.find(target);
    if (it != m_updateHash.end()) it->second.entry->paused = false;
}

bool SGScheduler::isTargetPaused(SGObject* target) const {
    // When a target has both a timer entry and an update entry, the timer entry's flag is the one
    // returned.
    if (const TimerEntry* entry = findTimerEntry(target)) return entry->paused;
    auto it = m_updateHash.find(target);
    if (it != m_updateHash.end()) return it->second.entry->paused;
    return false;
}

SGSet* SGScheduler::pauseAllTargets() {
    return pauseAllTargetsWithMinPriority(kSGPrioritySystem);
}

// Every timer target is paused whatever the minimum; update entries use the same list rules as
// unscheduleAllWithMinPriority. The returned set is what resumeTargets takes to undo the pause.
SGSet* SGScheduler::pauseAllTargetsWithMinPriority(int minPriority) {
    SGSet* paused = SGSet::create();
    for (TimerEntry* entry = m_timersHead; entry != nullptr; entry = entry->next) {
        entry->paused = true;
        paused->addObject(entry->target);
    }
    auto sweep = [paused](UpdateList& list, bool all, int min) {
        for (ListEntry* e = list.head; e != nullptr; e = e->next) {
            if (all || e->priority >= min) {
                e->paused = true;
                paused->addObject(e->target);
            }
        }
    };
    if (minPriority < 0) sweep(m_updatesNeg, false, minPriority);
    if (minPriority <= 0) sweep(m_updates0, true, 0);
    sweep(m_updatesPos, false, minPriority);
    return paused;
}

void SGScheduler::resumeTargets(SGSet* targets) {
    if (targets == nullptr) return;
    for (SGObject* target : *targets) resumeTarget(target);
}

// ---------------------------------------------------------------------------------------------------------
// Frame step

void SGScheduler::update(float dt) {
    // Lock on, so updates unscheduled from within callbacks are only marked until the purge at the
    // end.
    m_updateHashLocked = true;
    if (m_timeScale != 1.f) dt *= m_timeScale;

    // Lists run negative, then zero, then positive; next is read before the call because a
    // callback may change links, and paused or marked entries are skipped.
    for (UpdateList* list : {&m_updatesNeg, &m_updates0, &m_updatesPos}) {
        for (ListEntry* e = list->head; e != nullptr;) {
            ListEntry* next = e->next;
            if (!e->paused && !e->markedForDeletion) e->target->update(dt);
            e = next;
        }
    }

    for (TimerEntry* entry = m_timersHead; entry != nullptr;) {
        // Recording the current target lets removals made during its timers defer freeing the
        // entry.
        m_currentTarget = entry;
        m_currentTargetSalvaged = false;
        if (!entry->paused) {
            // count is read again on every step because callbacks may remove timers and change
            // timerIndex.
            for (entry->timerIndex = 0; entry->timerIndex < static_cast<int>(entry->count); ++entry->timerIndex) {
                entry->currentTimer = entry->timers[entry->timerIndex];
                entry->currentTimerSalvaged = false;
                entry->currentTimer->update(dt);
                // Balances the salvage retain taken when this timer was unscheduled during its own
                // update.
                if (entry->currentTimerSalvaged) entry->currentTimer->release();
                entry->currentTimer = nullptr;
            }
        }
        TimerEntry* next = entry->next;
        // An entry emptied during its own pass is removed only now, after next has been read from
        // it.
        if (m_currentTargetSalvaged && entry->count == 0) removeTimerEntry(entry);
        entry = next;
    }

    if (m_scriptHandlerEntries != nullptr) {
        for (unsigned int i = m_scriptHandlerEntries->count(); i-- > 0;) {
            auto* entry = static_cast<SGSchedulerScriptHandlerEntry*>(m_scriptHandlerEntries->objectAtIndex(i));
            if (entry->isMarkedForDeletion()) {
                m_scriptHandlerEntries->removeObjectAtIndex(i);
            } else if (!entry->isPaused()) {
                // The extra retain keeps the entry alive if the script unschedules it during the
                // call.
                entry->retain();
                entry->getTimer()->update(dt);
                entry->release();
            }
            // A script function may have emptied the entries (unschedule-all) while it ran.
            if (i > m_scriptHandlerEntries->count()) i = m_scriptHandlerEntries->count();
        }
    }

    // Purges the entries that were marked while the lock was on; each removal releases the entry's
    // retained target.
    for (UpdateList* list : {&m_updatesNeg, &m_updates0, &m_updatesPos}) {
        for (ListEntry* e = list->head; e != nullptr;) {
            ListEntry* next = e->next;
            if (e->markedForDeletion) removeUpdateFromHash(e);
            e = next;
        }
    }

    m_updateHashLocked = false;
    m_currentTarget = nullptr;
}

void SGScheduler::performInUiThread(std::function<void()> work) {
    // Empty functions are dropped; the lock makes enqueueing callable from any thread.
    if (!work) return;
    std::lock_guard<std::mutex> lock(m_uiWorkMutex);
    m_uiWork.push_back(std::move(work));
}

std::size_t SGScheduler::runPendingUiWork() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(m_uiWorkMutex);
        // Swapping takes the whole queue under the lock and runs it outside, so work that enqueues
        // more work adds to the next batch instead of blocking.
        batch.swap(m_uiWork);
    }
    for (auto& work : batch) work();
    // Returns how many queued items were run in this call.
    return batch.size();
}

}  // namespace sg2d
