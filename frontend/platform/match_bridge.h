// The UI thread's request queue and the bridge to the match transport that two-player games run
// over. They sit below the emulation host, so that the session manager on the emulation thread
// reaches the transport the same way the front end does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

// Runs queued UI-thread requests, then lets the installed transport poll its connection (the
// event updater calls it every frame).
void runQueuedUiRequests();
// Queues work for the UI thread; any thread may call it.
void postToUiThread(std::function<void()> work);

// The match transport two-player games run over. The network transport implements it; the bridge reaches
// the one installed.
class MatchTransport {
 public:
  virtual ~MatchTransport() = default;
  virtual void initListener() = 0;
  virtual void showLobby() = 0;
  virtual void sendReliableData(const void* bytes, std::size_t length) = 0;
  virtual void sendUnreliableData(const void* bytes, std::size_t length) = 0;
  // The queued rollback packet records (owned by the transport, valid until the next fetch); null and 0
  // when none.
  virtual const std::uint8_t* fetchRollbackPackets(std::size_t* length) = 0;
  virtual void disconnect(bool sendQuit) = 0;
  virtual void showCustomDisconnectDialog(const char* message) = 0;
  virtual void showDisconnectDialog() = 0;
  virtual void showDisconnectAlert() = 0;
  virtual void showWaitDialog() = 0;
  virtual void hideWaitDialog() = 0;
  // Once per UI frame, outside the bridge's lock: the transport reads its reliable channel here and
  // may call into the session manager.
  virtual void poll() {}
};

// Walks a block of rollback packet records (a u16 length in host order, then that many bytes), calling
// f(bytes, length) for each; a record of length 0, or one that runs past the block, ends the walk.
template <class F>
void forEachRollbackRecord(const std::uint8_t* block, std::size_t length, F&& f) {
  if (block == nullptr) return;
  for (std::size_t at = 0; length - at >= 2;) {
    std::uint16_t n;
    std::memcpy(&n, block + at, 2);
    at += 2;
    if (n == 0 || n > length - at) return;
    f(block + at, n);
    at += n;
  }
}
// Installs the process's transport (not owned); null removes it. Install and remove on the UI thread:
// its per-frame poll runs there without the bridge's lock.
void installMatchTransport(MatchTransport* transport);

class MultiGameCenterBridge {
 public:
  MultiGameCenterBridge() = default;
  // Lobby, listener and wait-dialog requests run on the UI thread at the next frame; the rest at once on
  // the caller's thread. Without a transport every call does nothing (fetch yields null).
  void initListener();
  void showLobby();
  void sendReliableData(const void* bytes, std::size_t length);
  void sendUnreliableData(const void* bytes, std::size_t length);
  const std::uint8_t* fetchRollbackPackets(std::size_t* length);
  void disconnect(bool sendQuit);
  void showCustomDisconnectDialog(const char* message);
  void showDisconnectDialog();
  void showDisconnectAlert();
  void showWaitDialog();
  void hideWaitDialog();
  // Nothing platform-side is made on the emulation thread here, so there is no pool to keep.
  void createAutoreleasePool() {}
  void releaseAutoreleasePool() {}
};
