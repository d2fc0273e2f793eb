#pragma once

#include <chrono>
#include <string_view>

// Plays an alert sound in the background and returns at once. The name is
// tried as a sound-theme event id, then as a file; failing both, the theme's
// default alert sound "bell" plays. Blanks and control characters around the
// name are ignored. A new sound replaces one still playing; a sound that
// cannot be played (no sound device) is dropped silently.
void PlayAlertSound(std::string_view fileName);

// Waits until every requested sound has been handed to the sound system;
// false when the timeout passed first.
bool WaitForAlertSoundIdle(std::chrono::milliseconds timeout);
