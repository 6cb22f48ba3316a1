// Modal questions to the player (the replay-save and rating prompts), behind one interface: a platform
// message box in the application, a scripted one in tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

struct AlertRequest {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // in index order
  int cancelIndex = 0;               // the answer when the box cannot be shown or is dismissed
};

class AlertBackend {
 public:
  virtual ~AlertBackend() = default;
  // Blocks until answered; the index of the chosen button (cancelIndex when nothing could be shown).
  virtual int show(const AlertRequest& request) = 0;
};

// The platform's message box over the window.
class MessageBoxAlertBackend : public AlertBackend {
 public:
  int show(const AlertRequest& request) override;
};

// Answers from a queue, recording every request; with the queue empty it answers cancel.
class ScriptedAlertBackend : public AlertBackend {
 public:
  void pushAnswer(int index) { answers_.push_back(index); }
  int show(const AlertRequest& request) override;
  const std::vector<AlertRequest>& shown() const { return shown_; }

 private:
  std::deque<int> answers_;
  std::vector<AlertRequest> shown_;
};
