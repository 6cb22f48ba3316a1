/*
 * Keeps two process-wide pieces, each behind its own mutex: a queue of UI-thread work and the
 * installed transport pointer. A bridge call either runs at once on the caller's thread under the
 * transport lock, or is queued and reaches the transport when runQueuedUiRequests drains the queue
 * on the UI thread. Each frame, that function runs the queued work and then polls the transport
 * while holding neither lock.
 */
#include "match_bridge.h"

#include <deque>
#include <mutex>

namespace {

std::mutex g_uiLock;
std::deque<std::function<void()>> g_uiQueue;

std::mutex g_transportLock;
MatchTransport* g_transport = nullptr;

template <typename F>
void onTransport(F f) {
  std::lock_guard<std::mutex> lock(g_transportLock);
  // The lock is held for the whole call, so installMatchTransport waits until the call returns.
  if (g_transport != nullptr) f(*g_transport);
}

// UI-thread requests reach whichever transport is installed when they run.
template <typename F>
void onTransportLater(F f) {
  // f is copied into the posted work and runs on a later frame; the lambdas passed here capture
  // nothing.
  postToUiThread([f] { onTransport(f); });
}

}  // namespace

void postToUiThread(std::function<void()> work) {
  // An empty function is dropped, so the drain never calls one.
  if (!work) return;
  std::lock_guard<std::mutex> lock(g_uiLock);
  g_uiQueue.push_back(std::move(work));
}

void runQueuedUiRequests() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(g_uiLock);
    // The queue is swapped out under the lock and run outside it, so work can post more work
    // without deadlock. Work posted that way runs on the next call.
    batch.swap(g_uiQueue);
  }
  for (auto& work : batch) work();
  // The poll may end the session, whose lock the emulation thread holds while it calls the bridge:
  // holding the bridge's lock here could deadlock. Install and remove happen on this thread, so the
  // pointer stays good for the call.
  MatchTransport* t = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_transportLock);
    t = g_transport;
  }
  if (t != nullptr) t->poll();
}

void installMatchTransport(MatchTransport* t) {
  std::lock_guard<std::mutex> lock(g_transportLock);
  g_transport = t;
}

void MultiGameCenterBridge::initListener() {
  onTransportLater([](MatchTransport& t) { t.initListener(); });
}
void MultiGameCenterBridge::showLobby() {
  onTransportLater([](MatchTransport& t) { t.showLobby(); });
}
void MultiGameCenterBridge::sendReliableData(const void* bytes, std::size_t length) {
  onTransport([&](MatchTransport& t) { t.sendReliableData(bytes, length); });
}
void MultiGameCenterBridge::sendUnreliableData(const void* bytes, std::size_t length) {
  onTransport([&](MatchTransport& t) { t.sendUnreliableData(bytes, length); });
}
const std::uint8_t* MultiGameCenterBridge::fetchRollbackPackets(std::size_t* length) {
  const std::uint8_t* out = nullptr;
  std::size_t n = 0;
  onTransport([&](MatchTransport& t) { out = t.fetchRollbackPackets(&n); });
  // The length is 0 both without a transport and when the transport returns null.
  if (length != nullptr) *length = out != nullptr ? n : 0;
  return out;
}
void MultiGameCenterBridge::disconnect(bool sendQuit) {
  onTransport([&](MatchTransport& t) { t.disconnect(sendQuit); });
}
void MultiGameCenterBridge::showCustomDisconnectDialog(const char* message) {
  // A null message is passed on as "".
  onTransport([&](MatchTransport& t) { t.showCustomDisconnectDialog(message != nullptr ? message : ""); });
}
void MultiGameCenterBridge::showDisconnectDialog() {
  onTransport([](MatchTransport& t) { t.showDisconnectDialog(); });
}
void MultiGameCenterBridge::showDisconnectAlert() {
  onTransport([](MatchTransport& t) { t.showDisconnectAlert(); });
}
void MultiGameCenterBridge::showWaitDialog() {
  onTransportLater([](MatchTransport& t) { t.showWaitDialog(); });
}
void MultiGameCenterBridge::hideWaitDialog() {
  onTransportLater([](MatchTransport& t) { t.hideWaitDialog(); });
}
