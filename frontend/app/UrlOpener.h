// Opens a web page in the user's browser.
#pragma once

#include <string>

// True for an https URL that may be handed to the desktop opener: "https://" and a host, printable ASCII
// with no spaces, quotes, backslashes or control characters.
bool isOpenableUrl(const std::string& url);

// Starts the desktop's opener (xdg-open, looked up on PATH) with the URL as its one argument, never through
// a shell; does not wait for it. False when the URL is refused or the opener cannot be started.
bool openUrl(const std::string& url);
// The same, waiting for the opener to end: true when it exited with status 0 (tests).
bool openUrlAndWait(const std::string& url);
