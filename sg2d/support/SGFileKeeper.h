// One keeper for every file a player saves (settings, achievements and scores, progress, the touch layout,
// the controller mapping). Each store keeps only its own format and its own merge; the keeper does the rest:
//  - resolves the file's symbolic links once, when it is opened;
//  - reads it with a cap, telling a missing file from one that cannot be read or is too large;
//  - keeps a damaged file beside the file the links name, as the first free <name>.corrupt, .corrupt.2, ...;
//  - leaves a file it cannot read, or cannot keep a copy of, as it is for the whole run;
//  - writes away from the caller's thread: a change costs its caller a few microseconds, changes that come
//    within 40 ms of the first one not yet written are written together (a stream of changes is written at
//    least once per 40 ms and one write), a lock another program holds is tried again every 100 ms and never
//    waited on; where no thread can be had, a change is written at once on the thread that makes it;
//  - for a file other copies of the program write too, takes its lock, reads it again and puts this run's
//    pending changes over it before every write; a file only this program writes is still read again first;
//  - writes durably: the temporary file's data reaches the disk before the rename, the folder after it; once
//    the rename is done the edits count as written, and a folder that could not be synced is synced again
//    alone; a replaced file keeps its mode;
//  - says each failure once through the engine's log, naming the file and what happens to it.
#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "SGAtomicFile.h"

namespace sg2d {

// What sort of file a keeper serves.
struct SGFileKind {
    // What the messages call what it holds: "the settings", "the achievements and scores", ...
    const char* what = "the file";
    // A larger file is not read, and so never replaced.
    size_t maxBytes = size_t(1) << 20;
    // Other copies of the program write it too: every write takes its lock (without waiting), reads it again
    // and puts the pending changes over it.
    bool shared = false;
};

class SGFileKeeper {
public:
    using Data = std::any;
    // How the file's text becomes the store's data and back. These run on the keeper's thread as well, and so
    // use nothing but their arguments.
    struct Format {
        // The data of a file that is not there.
        std::function<Data()> empty;
        // The data in `text`; what does not read whole is named in `damage` (the file is then kept aside
        // before it is replaced).
        std::function<Data(const std::string& text, std::string& damage)> read;
        std::function<std::string(const Data&)> write;
    };
    // One change: true when it changed anything. It runs on the data in memory at once, and again over the
    // file's data as a write reads it (on the keeper's thread), so it holds copies of whatever it needs. A write
    // that lands applies each edit once over the file as it read it, and the edit is then done: it is never
    // applied over a file that already holds it. A write that does not land (a busy lock, a failure before the
    // rename) left the file as it was, and the next one applies the edit again over the file as it reads then.
    // So an edit need not be idempotent ("add one", "insert a score"), but it must be a change relative to what
    // it is given, never a copy of what memory held when it was made.
    using Edit = std::function<bool(Data&)>;

    SGFileKeeper(std::string path, SGFileKind kind, Format format);
    // Saves what is pending (waiting at most two seconds for it) and names what could not be saved.
    virtual ~SGFileKeeper();
    SGFileKeeper(const SGFileKeeper&) = delete;
    SGFileKeeper& operator=(const SGFileKeeper&) = delete;

    // Resolves the links and reads the file (the first call; later ones do nothing). One that is there but
    // cannot be read is held for the run, with one message; a damaged one is saved soon, which keeps it aside
    // and mends it.
    void open();

    const std::string& path() const { return m_path; }
    // The file the links name (the path itself when it is no link); empty before open.
    std::string target() const;
    // The file is left as it is for the rest of the run; why().
    bool held() const;
    std::string whyHeld() const;
    // Times the file was written.
    int writes() const;

    // Takes in what another copy (or a hand edit) saved since the file was last read or written here, or that
    // it removed the file, with this run's pending changes over it. True when memory holds the file as it is.
    bool refresh();
    // `look` sees the data: the file as last read or written, with the pending changes over it.
    void view(const std::function<void(const Data&)>& look) const;
    // Applies `edit` to the data and saves it soon. `name` identifies what it changes, in the player's terms
    // (a setting's key, "score LB_EASY"): it is what the end of a run names when the change could not be saved,
    // the latest first. With `replaces`, the change takes the place of every pending change of the same name,
    // so the name must identify everything the edit sets: the later edit alone must give what the earlier ones
    // and it would (a setting's new value does; an increment does not, and never replaces). A change that
    // changes nothing while memory holds the file as it is, is dropped. True when the data changed.
    bool change(const std::string& name, Edit edit, bool replaces = false);
    // Asks for a save now, even with nothing pending (a file read damaged is then mended); never waits.
    void saveSoon();
    // Forgets the file: the changes pending for it are dropped and the file is removed soon, under its lock (a
    // change made after starts from no file). False, with nothing removed, when the file is held.
    bool remove();
    // For a file the program writes on a player's command, with the result on the screen: applies `edit` and
    // writes the file on this thread. On failure the edit is withdrawn and `error` says why; once the new file
    // is in place it is saved, even when its folder's sync is still to be tried again.
    bool saveNow(const std::string& name, Edit edit, std::string* error = nullptr);
    // Saves what is pending, waiting at most `limit`; true when nothing is left unsaved and the last write is
    // known to be on the disk (never for a held file).
    bool finish(std::chrono::milliseconds limit);
    // The names of the changes not saved yet, the latest first.
    std::vector<std::string> unsaved() const;

private:
    friend struct SGFileKeeperAccess;
    struct State;
    const std::string m_path;
    const SGFileKind m_kind;
    const Format m_format;
    std::unique_ptr<State> m_state;
};

// A keeper of data of type T.
template <class T>
class SGKeptFile : public SGFileKeeper {
public:
    struct TypedFormat {
        std::function<T(const std::string& text, std::string& damage)> read;
        std::function<std::string(const T&)> write;
    };
    SGKeptFile(std::string path, SGFileKind kind, TypedFormat format)
        : SGFileKeeper(std::move(path), kind, erase(std::move(format))) {}

    // `look(const T&)`'s answer.
    template <class F>
    auto with(F&& look) const {
        using R = decltype(look(std::declval<const T&>()));
        if constexpr (std::is_void_v<R>) {
            view([&](const Data& d) { look(*std::any_cast<T>(&d)); });
        } else {
            R result{};
            view([&](const Data& d) { result = look(*std::any_cast<T>(&d)); });
            return result;
        }
    }
    bool change(const std::string& name, std::function<bool(T&)> edit, bool replaces = false) {
        return SGFileKeeper::change(name, typed(std::move(edit)), replaces);
    }
    bool saveNow(const std::string& name, std::function<bool(T&)> edit, std::string* error = nullptr) {
        return SGFileKeeper::saveNow(name, typed(std::move(edit)), error);
    }

private:
    static Edit typed(std::function<bool(T&)> edit) {
        return [edit = std::move(edit)](Data& d) { return edit(*std::any_cast<T>(&d)); };
    }
    static Format erase(TypedFormat f) {
        Format out;
        out.empty = [] { return Data(T{}); };
        out.read = [read = f.read](const std::string& text, std::string& damage) { return Data(read(text, damage)); };
        out.write = [write = f.write](const Data& d) { return write(*std::any_cast<T>(&d)); };
        return out;
    }
};

// The keeper of a whole text file the program writes on a player's command, one per path for the whole run (never
// destroyed: the player may still save as the program ends). A text that is not empty and that `reads` refuses
// is damaged (`damage` says how): it is kept aside, and counts as no file at all.
SGKeptFile<std::string>& sgKeptTextFile(const std::string& path, SGFileKind kind,
                                        bool (*reads)(const std::string& text), const char* damage);

// Saves everything pending in every keeper now, waiting at most `limit`; true when nothing is left unsaved but
// what files held for the run keep in memory (said when they were held).
bool sgSaveEverything(std::chrono::milliseconds limit);
// At the end of a run: sgSaveEverything, then one line for each file naming the changes that could not be
// saved, and why. The keepers it waited for wait no more when they go.
bool sgFinishSaving(std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace sg2d
