/*
 * Shows an AlertRequest in the platform message box or answers it from a script queue that records
 * each request.
 */
#include "Alerts.h"

#include "SGDevice.h"

int MessageBoxAlertBackend::show(const AlertRequest& request) {
  std::vector<const char*> labels;
  labels.reserve(request.buttons.size());
  for (const std::string& b : request.buttons) labels.push_back(b.c_str());
  const int answer = sg2d::sgMessageBoxChoice(request.title.c_str(), request.message.c_str(), labels.data(),
                                              static_cast<int>(labels.size()), request.cancelIndex);
  // The platform's answer is used only when it indexes a button; any other value becomes
  // cancelIndex.
  if (answer < 0 || answer >= static_cast<int>(request.buttons.size())) return request.cancelIndex;
  return answer;
}

int ScriptedAlertBackend::show(const AlertRequest& request) {
  shown_.push_back(request);
  if (answers_.empty()) return request.cancelIndex;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}
