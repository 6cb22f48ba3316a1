// Whole machine states moved between files and the machine. The file holds the state exactly as
// the machine saves it compressed.
#pragma once

#include <string>

class EmulatorBase;

// Loads the compressed state file at `path` into the machine: a regular file no larger than a
// compressed state's bound, whose stream checks out and which the machine takes. False with the
// reason in `error` otherwise (the machine's own verdict is left to its error text); the machine
// stays as it was. Uncompressed states carry no check and are refused.
bool loadStateFromPath(EmulatorBase& emulator, const std::string& path, std::string* error = nullptr);

// Loads the state file `name` from Documents (inDocuments) or the bundle into the machine and
// logs "ReadSaveState[<path>]". True when the machine took it; a missing, unreadable or
// oversized file (past a compressed state's bound) or a state the machine refuses gives false
// and leaves the machine as it was.
bool loadStateFromFile(EmulatorBase& emulator, const std::string& name, bool inDocuments);
// The same from Documents, without the log line.
bool loadStateFromDocuments(EmulatorBase& emulator, const std::string& name);

// Saves the machine's state, compressed, as `name` in Documents (inDocuments) or the bundle,
// atomically: a failed save leaves the previous file as it was. False with a reason otherwise.
bool saveStateToFile(EmulatorBase& emulator, const std::string& name, bool inDocuments, std::string* error = nullptr);
