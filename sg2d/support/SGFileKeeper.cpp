#include "SGFileKeeper.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "sgLog.h"

namespace sg2d {

namespace {

using Clock = std::chrono::steady_clock;

// Changes that come within this of the first one not yet written are written together. It counts from that
// first change, whatever replaced it since: a setting changed without a pause is still written this often.
constexpr auto kGather = std::chrono::milliseconds(40);
// A failed write (or a folder that could not be synced) is tried again after this, doubling up to kLastRetry.
constexpr auto kFirstRetry = std::chrono::milliseconds(100);
constexpr auto kLastRetry = std::chrono::seconds(2);
// A busy lock is tried again this often: a try costs one system call, and another copy that saves often
// leaves the lock free only now and then, so a rare try could keep missing it.
constexpr auto kBusyRetry = std::chrono::milliseconds(100);
// How long a keeper that goes waits for its own pending changes.
constexpr auto kOwnLimit = std::chrono::seconds(2);
// Another copy holds a lock for one read and one write: a lock busy for longer than this is worth a word.
constexpr auto kBusyPatience = std::chrono::seconds(2);
// How often the thread that saves is tried again when it could not be made.
constexpr auto kThreadRetry = std::chrono::seconds(1);
// Names in one message about changes not saved.
constexpr size_t kMostNamed = 8;

bool makeDirectories(const std::string& dir, std::string& why) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        why = dir + " is not a folder";
        return false;
    }
    const size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(dir.substr(0, slash), why)) return false;
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
    why = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
}

// A reason about the file itself, as a message that names the file first puts it.
std::string aboutIt(std::string why, const std::string& target) {
    const size_t at = why.find(target);
    if (at != std::string::npos) why.replace(at, target.size(), "it");
    return why;
}

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size() && i < kMostNamed; ++i) out += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > kMostNamed) out += " and " + std::to_string(names.size() - kMostNamed) + " more";
    return out;
}

struct Pending {
    uint64_t id;
    std::string name;
    SGFileKeeper::Edit edit;
    // Where its gathering window starts: when it was made, or when the first change it replaces was.
    Clock::time_point since;
};

// What one attempt to write a file came to.
struct Outcome {
    enum Kind { Saved, Busy, Failed, Hold } kind = Saved;
    std::string why;
    SGFileKeeper::Data data;
    SGFileStamp stamp;
    bool wrote = false;
    std::string damage, kept;
    // Saved, but the folder could not be synced after the rename: in place, not yet known to be on the disk.
    bool folderSynced = true;
    std::string folderWhy;
    // Only the folder was synced: the file was neither read nor written.
    bool folderOnly = false;
};

// Every keeper of the process, and the one thread that writes for them all.
struct Keepers {
    std::mutex mutex;
    // Made anew in a child after fork: a waiter of the parent's may have left them in use.
    std::condition_variable* wake = new std::condition_variable;
    std::condition_variable* settled = new std::condition_variable;
    std::vector<SGFileKeeper*> all;
    enum class Writer { None, Running, Unavailable } writer = Writer::None;
    // The writer has come through its start and taken the mutex: before that it may be inside the allocator.
    bool writerStarted = false;
    Clock::time_point nextThreadTry{};
    bool threadFailureSaid = false;
};

Keepers& keepers();

}  // namespace

struct SGFileKeeper::State {
    std::mutex openMutex;
    std::atomic<bool> opened{false};
    // Set once by open().
    std::string target;
    bool isLink = false;
    // The rest is guarded by the keepers' mutex.
    Data base;  // the file as last read or written here
    Data data;  // base with the pending changes over it
    std::vector<Pending> pending;
    uint64_t nextId = 1;
    uint64_t takenUpTo = 0;  // the last change the write in flight took; 0 when none is in flight
    uint64_t removals = 0, removalsDone = 0;  // asked for, and carried out
    bool dirty = false;  // a save is due with nothing pending: a damaged file to mend, a save asked for
    bool hurry = false;  // everything pending is wanted on the disk now, not at the end of its window
    // The last save's rename is done but its folder could not be synced: only the sync is tried again, so
    // that no edit is applied twice.
    bool folderUnsynced = false;
    std::string folderWhy;
    bool folderSaid = false;
    Clock::time_point due{};
    Clock::duration backoff = kFirstRetry;
    bool writing = false;
    bool held = false;
    std::string heldWhy;
    Outcome::Kind problem = Outcome::Saved;
    std::string problemWhy;
    bool problemSaid = false;
    Clock::time_point problemSince{};
    bool reported = false;  // what it could not save was named
    bool finished = false;  // the run's end waited for it already
    SGFileStamp stamp;  // the file as last read whole or written here
    SGFileStamp seen;   // the file as last looked at
    int writes = 0;
    // Used only by whoever has `writing` set.
    std::unique_ptr<SGFileLock> lock;
};

// The keepers' shared machinery, with access to their state.
struct SGFileKeeperAccess {
    using State = SGFileKeeper::State;
    using Lock = std::unique_lock<std::mutex>;

    static State& of(SGFileKeeper* k) { return *k->m_state; }

    static bool hasWork(const State& st) {
        return !st.held &&
               (st.dirty || !st.pending.empty() || st.removals != st.removalsDone || st.folderUnsynced);
    }
    static bool unsettled(const State& st) { return st.writing || hasWork(st); }

    static void rebuild(State& st) {
        st.data = st.base;
        for (Pending& p : st.pending) p.edit(st.data);
    }

    // The latest first: a list cut short still names what the player just did.
    static std::vector<std::string> names(const State& st) {
        std::vector<std::string> out;
        for (auto p = st.pending.rbegin(); p != st.pending.rend(); ++p)
            if (std::find(out.begin(), out.end(), p->name) == out.end()) out.push_back(p->name);
        return out;
    }

    static std::string heldMessage(const SGFileKeeper& k, const std::string& why) {
        return k.m_path + ": " + why + "; it is left as it is, and changes to " + k.m_kind.what +
               " made in this run are not saved";
    }

    // The file's write, on the calling thread with no mutex held.
    // With `removing`, the file is gone as far as this run knows: it is not read, and with no change after the
    // removal it is removed. With `syncFolder`, an earlier rename still waits for its folder's sync.
    static Outcome attempt(const SGFileKeeper& k, State& st, const std::vector<Pending>& edits, bool removing,
                           bool syncFolder) {
        Outcome o;
        const std::string& target = st.target;
        std::string why;
        // The program's own folder is made when missing; a link's is the user's, and is not.
        if (!st.isLink && !makeDirectories(sgFolderOf(target), why)) {
            o.kind = Outcome::Failed;
            o.why = why;
            return o;
        }
        struct Release {
            SGFileLock* lock = nullptr;
            ~Release() {
                if (lock) lock->unlock();
            }
        } release;
        if (k.m_kind.shared) {
            if (!st.lock) st.lock = std::make_unique<SGFileLock>(target);
            switch (st.lock->tryLock(&why)) {
                case SGFileLock::Result::Held: release.lock = st.lock.get(); break;
                case SGFileLock::Result::Busy: o.kind = Outcome::Busy; o.why = why; return o;
                case SGFileLock::Result::Failed: o.kind = Outcome::Failed; o.why = why; return o;
            }
        }
        if (removing && edits.empty()) {
            o.data = k.m_format.empty();
            if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
                o.kind = Outcome::Failed;
                o.why = "cannot remove " + target + ": " + std::strerror(errno);
            } else if (!sgSyncParentFolder(target, &why)) {
                o.folderSynced = false;
                o.folderWhy = why;
            }
            return o;
        }
        std::string text;
        const SGReadResult read =
            removing ? SGReadResult::Missing : sgReadWholeFile(target, text, k.m_kind.maxBytes, &why);
        switch (read) {
            case SGReadResult::Missing: o.data = k.m_format.empty(); break;
            case SGReadResult::TooLarge:
            case SGReadResult::Unreadable: o.kind = Outcome::Hold; o.why = aboutIt(why, target); return o;
            case SGReadResult::Read: o.data = k.m_format.read(text, o.damage); break;
        }
        for (const Pending& p : edits) p.edit(o.data);
        const std::string out = k.m_format.write(o.data);
        if (!o.damage.empty() && !sgKeepCopyBeside(target, text, o.kept, &why)) {
            o.kind = Outcome::Hold;
            o.why = o.damage + ", and no copy of it can be kept (" + why + ")";
            return o;
        }
        if (read == SGReadResult::Missing || !o.damage.empty() || out != text) {
            bool inPlace = false;
            if (!sgWriteFileAtomically(target, out.data(), out.size(), &why, true, &o.stamp, &inPlace)) {
                if (!inPlace) {
                    o.kind = Outcome::Failed;
                    o.why = why;
                    return o;
                }
                // The file holds the edits now: writing them again would apply them twice.
                o.folderSynced = false;
                o.folderWhy = why;
            }
            o.wrote = true;
        } else {
            o.stamp = SGFileStamp::of(target);
            if (syncFolder && !sgSyncParentFolder(target, &why)) {
                o.folderSynced = false;
                o.folderWhy = why;
            }
        }
        return o;
    }

    // The folder's sync owed by the last save, alone: the file is not read again, so a removal stays one and a
    // file put there since is left to the next save.
    static Outcome syncFolderOnly(const std::string& target) {
        Outcome o;
        o.folderOnly = true;
        std::string why;
        if (!sgSyncParentFolder(target, &why)) {
            o.folderSynced = false;
            o.folderWhy = why;
        }
        return o;
    }

    // One save of `k`, with the keepers' mutex held by `lock` on entry and on return. A save on the player's
    // command is not tried again: its caller withdraws it.
    static Outcome runOne(SGFileKeeper* k, Lock& lock, bool onCommand = false) {
        State& st = of(k);
        st.writing = true;
        const std::vector<Pending> edits = st.pending;
        const uint64_t upTo = edits.empty() ? 0 : edits.back().id;
        st.takenUpTo = upTo;
        const uint64_t removals = st.removals;
        const bool removing = removals != st.removalsDone;
        const bool syncFolder = st.folderUnsynced;
        const bool folderOnly = syncFolder && edits.empty() && !removing && !st.dirty;
        st.dirty = st.hurry = false;
        lock.unlock();
        Outcome o = folderOnly ? syncFolderOnly(st.target) : attempt(*k, st, edits, removing, syncFolder);
        lock.lock();
        st.takenUpTo = 0;
        std::vector<std::string> messages;
        const auto now = Clock::now();
        switch (o.kind) {
            case Outcome::Saved: {
                st.pending.erase(std::remove_if(st.pending.begin(), st.pending.end(),
                                                [upTo](const Pending& p) { return p.id <= upTo; }),
                                 st.pending.end());
                st.removalsDone = removals;
                if (!o.folderOnly) {
                    // A removal asked for meanwhile: what was written is gone as far as this run knows.
                    st.base = st.removals != removals ? k->m_format.empty() : o.data;
                    rebuild(st);
                    st.stamp = st.seen = o.stamp;
                }
                st.writes += o.wrote ? 1 : 0;
                st.reported = false;
                if (!o.kept.empty())
                    messages.push_back(k->m_path + ": " + o.damage +
                                       "; what reads is kept, and the file as it was is kept as " + o.kept);
                st.problem = Outcome::Saved;
                // What came during the write waits for its own window, unless a save was asked for meanwhile.
                Clock::time_point next = Clock::time_point::max();
                if (st.hurry || st.dirty || st.removals != st.removalsDone) next = st.due;
                for (const Pending& p : st.pending) next = std::min(next, p.since + kGather);
                st.folderUnsynced = !o.folderSynced;
                if (o.folderSynced) {
                    st.backoff = kFirstRetry;
                    st.folderSaid = false;
                } else {
                    st.folderWhy = o.folderWhy;
                    next = std::min(next, now + st.backoff);
                    st.backoff = std::min<Clock::duration>(st.backoff * 2, kLastRetry);
                    if (!st.folderSaid)
                        messages.push_back(k->m_path + ": saved, but not yet known to be on the disk (" +
                                           o.folderWhy + "); the folder's sync is tried again shortly");
                    st.folderSaid = true;
                }
                st.due = next;
                break;
            }
            case Outcome::Busy:
            case Outcome::Failed: {
                st.dirty = true;
                if (o.kind == Outcome::Busy) {
                    st.due = now + kBusyRetry;
                } else {
                    st.due = now + st.backoff;
                    st.backoff = std::min<Clock::duration>(st.backoff * 2, kLastRetry);
                }
                if (st.problem != o.kind) {
                    st.problemSince = now;
                    st.problemSaid = false;
                }
                st.problem = o.kind;
                st.problemWhy = o.why;
                // Said once until a save goes through: a full disk or a lock held all day must not flood the log,
                // and a lock another copy holds for a moment is no news at all.
                const bool patient = o.kind == Outcome::Busy && now - st.problemSince < kBusyPatience;
                if (onCommand || (!st.problemSaid && !patient)) {
                    st.problemSaid = true;
                    messages.push_back(o.kind == Outcome::Busy
                                           ? k->m_path + ": " + o.why + "; changes to " + k->m_kind.what +
                                                 " are saved when it lets go"
                                           : k->m_path + ": cannot save (" + o.why + ")" +
                                                 (onCommand ? "; it is left as it was"
                                                            : "; it is tried again shortly"));
                }
                break;
            }
            case Outcome::Hold:
                st.held = true;
                st.heldWhy = o.why;
                messages.push_back(heldMessage(*k, o.why));
                break;
        }
        // Said before the save counts as done, so that whoever waits for it finds it said; the mutex is not held
        // meanwhile, since a slow terminal must not hold up the game's reads.
        if (!messages.empty()) {
            lock.unlock();
            for (const std::string& m : messages) sgLog("%s", m.c_str());
            lock.lock();
        }
        st.writing = false;
        keepers().settled->notify_all();
        return o;
    }

    // The keeper whose save is due first, when one is due by `now`; else null and when the next one is.
    static SGFileKeeper* next(Clock::time_point now, Clock::time_point& earliest) {
        SGFileKeeper* found = nullptr;
        earliest = Clock::time_point::max();
        for (SGFileKeeper* k : keepers().all) {
            State& st = of(k);
            if (st.writing || !hasWork(st)) continue;
            if (st.due <= now && (!found || st.due < of(found).due)) found = k;
            earliest = std::min(earliest, st.due);
        }
        return found;
    }

    static void writerLoop() {
        Keepers& ks = keepers();
        Lock lock(ks.mutex);
        ks.writerStarted = true;
        ks.settled->notify_all();
        for (;;) {
            Clock::time_point earliest;
            SGFileKeeper* k = next(Clock::now(), earliest);
            if (k) {
                runOne(k, lock);
            } else if (earliest == Clock::time_point::max()) {
                ks.wake->wait(lock);
            } else {
                ks.wake->wait_until(lock, earliest);
            }
        }
    }

    // With the mutex held: the writer is running, or the caller does the work itself (false).
    static bool ensureWriter() {
        Keepers& ks = keepers();
        if (ks.writer == Keepers::Writer::Running) return true;
        const auto now = Clock::now();
        if (ks.writer == Keepers::Writer::Unavailable && now < ks.nextThreadTry) return false;
        try {
            ks.writerStarted = false;
            std::thread(writerLoop).detach();
            ks.writer = Keepers::Writer::Running;
            return true;
        } catch (const std::system_error& e) {
            ks.writer = Keepers::Writer::Unavailable;
            ks.nextThreadTry = now + kThreadRetry;
            if (!ks.threadFailureSaid)
                sgLog("cannot start the thread that saves files (%s); files are saved on the thread that changes them",
                      e.what());
            ks.threadFailureSaid = true;
            return false;
        }
    }

    // With the mutex held: the writer is told of new work, or the work due now is done here; without a writer,
    // `changed` is saved now, as nothing would run it at the end of its window.
    static void kick(Lock& lock, SGFileKeeper* changed = nullptr) {
        if (ensureWriter()) {
            keepers().wake->notify_one();
            return;
        }
        if (changed && hasWork(of(changed))) of(changed).due = std::min(of(changed).due, Clock::now());
        Clock::time_point earliest;
        while (SGFileKeeper* k = next(Clock::now(), earliest)) runOne(k, lock);
    }

    // Saves what is pending in the keepers `which` picks, waiting at most until `deadline`; true when none of
    // them has anything left unsaved (with `heldUnsaved`, a held file counts as unsaved).
    static bool settle(Lock& lock, const std::function<bool(SGFileKeeper*)>& which, Clock::time_point deadline,
                       bool heldUnsaved) {
        Keepers& ks = keepers();
        const auto now = Clock::now();
        for (SGFileKeeper* k : ks.all) {
            State& st = of(k);
            if (!which(k) || !hasWork(st)) continue;
            st.due = now;
            st.hurry = true;
            st.backoff = kFirstRetry;
        }
        kick(lock);
        for (;;) {
            bool busy = false;
            for (SGFileKeeper* k : ks.all) busy = busy || (which(k) && unsettled(of(k)));
            if (!busy || Clock::now() >= deadline) break;
            if (ks.writer == Keepers::Writer::Running) {
                ks.settled->wait_until(lock, deadline);
                continue;
            }
            Clock::time_point earliest;
            if (SGFileKeeper* k = next(Clock::now(), earliest)) {
                runOne(k, lock);
            } else {
                ks.settled->wait_until(lock, std::min(earliest, deadline));
                ensureWriter();
            }
        }
        bool saved = true;
        for (SGFileKeeper* k : ks.all)
            if (which(k)) saved = saved && !(heldUnsaved && of(k).held) && !unsettled(of(k));
        return saved;
    }

    // The line that names what `k` could not save, or nothing.
    static std::string unsavedMessage(SGFileKeeper* k) {
        State& st = of(k);
        if (!hasWork(st) || st.reported) return {};
        st.reported = true;
        const std::vector<std::string> list = names(st);
        if (list.empty() && !st.dirty && st.removals == st.removalsDone && st.folderUnsynced)
            return k->m_path + ": saved, but not known to be on the disk (" + st.folderWhy + ")";
        const std::string why = st.problem == Outcome::Saved ? std::string("not written in time") : st.problemWhy;
        if (list.empty()) return k->m_path + ": not saved (" + why + ")";
        return k->m_path + ": not saved: " + listed(list) + " (" + why + ")";
    }

    // A fork waits until the writer is at rest, neither starting nor saving: a child inherits the allocator's
    // locks and a file's lock as they were. The keepers' mutex stays locked until the fork is done, on both sides.
    static void atForkPrepare() {
        Keepers& ks = keepers();
        Lock lock(ks.mutex);
        ks.settled->wait(lock, [&] {
            return (ks.writer != Keepers::Writer::Running || ks.writerStarted) &&
                   std::none_of(ks.all.begin(), ks.all.end(), [](SGFileKeeper* k) { return of(k).writing; });
        });
        lock.release();
    }
    static void atForkParent() { keepers().mutex.unlock(); }
    static void atForkChild() {
        // The writer thread is not in the child: it is made again when needed, and no save is in flight.
        Keepers& ks = keepers();
        ks.writer = Keepers::Writer::None;
        ks.writerStarted = false;
        ks.wake = new std::condition_variable;
        ks.settled = new std::condition_variable;
        for (SGFileKeeper* k : ks.all) {
            State& st = of(k);
            st.writing = false;
            if (st.lock) st.lock->forget();
        }
        ks.mutex.unlock();
    }
};

namespace {

using Access = SGFileKeeperAccess;

Keepers& keepers() {
    // Never destroyed: the writer thread outlives the static destructors of a program that ends.
    static Keepers* ks = [] {
        auto* made = new Keepers;
        ::pthread_atfork(&Access::atForkPrepare, &Access::atForkParent, &Access::atForkChild);
        return made;
    }();
    return *ks;
}

}  // namespace

SGFileKeeper::SGFileKeeper(std::string path, SGFileKind kind, Format format)
    : m_path(std::move(path)), m_kind(kind), m_format(std::move(format)), m_state(std::make_unique<State>()) {
    m_state->base = m_state->data = m_format.empty();
    Keepers& ks = keepers();
    std::lock_guard<std::mutex> guard(ks.mutex);
    ks.all.push_back(this);
}

SGFileKeeper::~SGFileKeeper() {
    Keepers& ks = keepers();
    State& st = *m_state;
    Access::Lock lock(ks.mutex);
    if (Access::hasWork(st) && !st.finished)
        Access::settle(lock, [this](SGFileKeeper* k) { return k == this; }, Clock::now() + kOwnLimit, true);
    ks.settled->wait(lock, [&] { return !st.writing; });
    const std::string message = Access::unsavedMessage(this);
    ks.all.erase(std::remove(ks.all.begin(), ks.all.end(), this), ks.all.end());
    lock.unlock();
    if (!message.empty()) sgLog("%s", message.c_str());
}

void SGFileKeeper::open() {
    State& st = *m_state;
    if (st.opened.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> once(st.openMutex);
    if (st.opened.load(std::memory_order_relaxed)) return;
    std::string target, why, heldWhy, text;
    Data data = m_format.empty();
    std::string damage;
    SGFileStamp stamp;
    if (!sgWriteTarget(m_path, target, &why)) {
        target = m_path;
        heldWhy = aboutIt(why, m_path);
    } else if (target != m_path && ::access(sgFolderOf(target).c_str(), F_OK) != 0) {
        heldWhy = "it is a link to " + target + ", whose folder is not there";
    } else {
        // A save killed midway leaves its temporary beside the file the links name, where the start's sweep
        // of the program's own folders does not look.
        if (target != m_path) sgRemoveStaleTemporariesOf(target);
        stamp = SGFileStamp::of(target);
        switch (sgReadWholeFile(target, text, m_kind.maxBytes, &why)) {
            case SGReadResult::Missing: break;
            case SGReadResult::TooLarge:
            case SGReadResult::Unreadable: heldWhy = aboutIt(why, target); break;
            case SGReadResult::Read: data = m_format.read(text, damage); break;
        }
    }
    Keepers& ks = keepers();
    Access::Lock lock(ks.mutex);
    st.target = target;
    st.isLink = target != m_path;
    st.base = std::move(data);
    Access::rebuild(st);
    st.stamp = st.seen = stamp;
    if (!heldWhy.empty()) {
        st.held = true;
        st.heldWhy = heldWhy;
        st.pending.clear();
    } else if (!damage.empty()) {
        // Mended at once: the save keeps the file as it was beside it and says what was dropped.
        st.dirty = true;
        st.due = Clock::now();
    }
    st.opened.store(true, std::memory_order_release);
    if (st.held) {
        lock.unlock();
        sgLog("%s", Access::heldMessage(*this, heldWhy).c_str());
        return;
    }
    if (Access::hasWork(st)) Access::kick(lock);
}

std::string SGFileKeeper::target() const {
    std::lock_guard<std::mutex> guard(keepers().mutex);
    return m_state->target;
}

bool SGFileKeeper::held() const {
    std::lock_guard<std::mutex> guard(keepers().mutex);
    return m_state->held;
}

std::string SGFileKeeper::whyHeld() const {
    std::lock_guard<std::mutex> guard(keepers().mutex);
    return m_state->heldWhy;
}

int SGFileKeeper::writes() const {
    std::lock_guard<std::mutex> guard(keepers().mutex);
    return m_state->writes;
}

bool SGFileKeeper::refresh() {
    open();
    State& st = *m_state;
    Keepers& ks = keepers();
    SGFileStamp known;
    {
        std::lock_guard<std::mutex> guard(ks.mutex);
        // A removal still to be carried out: the file there is the one this run let go of.
        if (st.held || st.removals != st.removalsDone) return false;
        known = st.stamp;
    }
    const SGFileStamp now = SGFileStamp::of(st.target);
    if (now == known) return true;
    {
        std::lock_guard<std::mutex> guard(ks.mutex);
        if (now == st.seen || st.writing) return false;
        st.seen = now;
    }
    std::string text, damage;
    Data data;
    switch (sgReadWholeFile(st.target, text, m_kind.maxBytes)) {
        // Removed by another copy or by hand: this run goes on from no file.
        case SGReadResult::Missing: data = m_format.empty(); break;
        case SGReadResult::Read: data = m_format.read(text, damage); break;
        default: return false;
    }
    // A file that does not read whole is left to the next save, which keeps it aside and mends it.
    if (!damage.empty()) return false;
    std::lock_guard<std::mutex> guard(ks.mutex);
    // The writer got there first: what it wrote is what memory holds.
    if (!(st.stamp == known) || st.writing || st.removals != st.removalsDone) return false;
    st.base = std::move(data);
    Access::rebuild(st);
    st.stamp = now;
    return true;
}

void SGFileKeeper::view(const std::function<void(const Data&)>& look) const {
    const_cast<SGFileKeeper*>(this)->open();
    std::lock_guard<std::mutex> guard(keepers().mutex);
    look(m_state->data);
}

bool SGFileKeeper::change(const std::string& name, Edit edit, bool replaces) {
    const bool current = refresh();
    State& st = *m_state;
    Access::Lock lock(keepers().mutex);
    const bool changed = edit(st.data);
    if (st.held) return changed;
    const bool named =
        std::any_of(st.pending.begin(), st.pending.end(), [&](const Pending& p) { return p.name == name; });
    // The same value as the file's changes nothing. When the file could not be taken in, another copy may
    // have written something else there, and this later choice must win.
    if (!changed && (current || named)) return false;
    const bool waiting = Access::hasWork(st);
    // A change that replaces others keeps the window of the first of them still to be written.
    auto since = Clock::now();
    if (replaces) {
        for (const Pending& p : st.pending)
            if (p.name == name && p.id > st.takenUpTo) since = std::min(since, p.since);
        st.pending.erase(std::remove_if(st.pending.begin(), st.pending.end(),
                                        [&](const Pending& p) { return p.name == name; }),
                         st.pending.end());
    }
    if (!waiting || st.due > since + kGather) st.due = since + kGather;
    st.pending.push_back({st.nextId++, name, std::move(edit), since});
    st.finished = st.reported = false;
    Access::kick(lock, this);
    return changed;
}

void SGFileKeeper::saveSoon() {
    open();
    State& st = *m_state;
    Access::Lock lock(keepers().mutex);
    if (st.held) return;
    st.dirty = true;
    st.due = Clock::now();
    st.finished = st.reported = false;
    Access::kick(lock);
}

bool SGFileKeeper::remove() {
    open();
    State& st = *m_state;
    Access::Lock lock(keepers().mutex);
    if (st.held) return false;
    st.pending.clear();
    ++st.removals;
    st.base = m_format.empty();
    st.data = st.base;
    st.due = Clock::now();
    st.finished = st.reported = false;
    Access::kick(lock);
    return true;
}

bool SGFileKeeper::saveNow(const std::string& name, Edit edit, std::string* error) {
    open();
    State& st = *m_state;
    Keepers& ks = keepers();
    Access::Lock lock(ks.mutex);
    ks.settled->wait(lock, [&] { return !st.writing; });
    // The save that was running may have found the file unreadable.
    if (st.held) {
        if (error) *error = m_path + ": " + st.heldWhy + "; it is left as it is";
        return false;
    }
    const uint64_t id = st.nextId++;
    edit(st.data);
    st.pending.push_back({id, name, std::move(edit), Clock::now()});
    const Outcome o = Access::runOne(this, lock, true);
    if (o.kind == Outcome::Saved) return true;
    // Withdrawn: the player was told it failed, and it must not land later behind their back.
    st.pending.erase(
        std::remove_if(st.pending.begin(), st.pending.end(), [id](const Pending& p) { return p.id == id; }),
        st.pending.end());
    Access::rebuild(st);
    if (st.pending.empty()) st.dirty = false;
    if (error) *error = m_path + ": " + o.why;
    return false;
}

bool SGFileKeeper::finish(std::chrono::milliseconds limit) {
    open();
    Access::Lock lock(keepers().mutex);
    return Access::settle(lock, [this](SGFileKeeper* k) { return k == this; }, Clock::now() + limit, true);
}

std::vector<std::string> SGFileKeeper::unsaved() const {
    std::lock_guard<std::mutex> guard(keepers().mutex);
    return Access::hasWork(*m_state) ? Access::names(*m_state) : std::vector<std::string>{};
}

SGKeptFile<std::string>& sgKeptTextFile(const std::string& path, SGFileKind kind,
                                        bool (*reads)(const std::string& text), const char* damage) {
    static std::mutex* mutex = new std::mutex;
    static auto* files = new std::map<std::string, std::unique_ptr<SGKeptFile<std::string>>>;
    std::lock_guard<std::mutex> lock(*mutex);
    std::unique_ptr<SGKeptFile<std::string>>& file = (*files)[path];
    if (!file) {
        SGKeptFile<std::string>::TypedFormat format;
        format.read = [reads, damage](const std::string& text, std::string& what) {
            if (text.empty() || reads(text)) return text;
            what = damage;
            return std::string();
        };
        format.write = [](const std::string& text) { return text; };
        file = std::make_unique<SGKeptFile<std::string>>(path, kind, std::move(format));
    }
    return *file;
}

bool sgSaveEverything(std::chrono::milliseconds limit) {
    Access::Lock lock(keepers().mutex);
    return Access::settle(lock, [](SGFileKeeper*) { return true; }, Clock::now() + limit, false);
}

bool sgFinishSaving(std::chrono::milliseconds limit) {
    Keepers& ks = keepers();
    Access::Lock lock(ks.mutex);
    for (SGFileKeeper* k : ks.all) Access::of(k).finished = true;
    const bool saved = Access::settle(lock, [](SGFileKeeper*) { return true; }, Clock::now() + limit, false);
    std::vector<std::string> messages;
    for (SGFileKeeper* k : ks.all) {
        std::string m = Access::unsavedMessage(k);
        if (!m.empty()) messages.push_back(std::move(m));
    }
    lock.unlock();
    for (const std::string& m : messages) sgLog("%s", m.c_str());
    return saved;
}

}  // namespace sg2d
