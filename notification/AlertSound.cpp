#include "AlertSound.h"

#include <canberra.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "TextUtils.h"

namespace {

constexpr uint32_t kAlertSoundId = 1;
constexpr const char* kDefaultAlertSound = "bell";

// The sound system may block (opening a device, a sound server that does not
// answer), so one background thread talks to it and the callers only leave
// their latest request; requests made meanwhile replace each other.
class TSoundPlayer {
 public:
  void Request(std::string name) {
    std::lock_guard<std::mutex> g(lock_);
    pending_ = std::move(name);
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
    }
    wake_.notify_all();
  }

  bool WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(lock_);
    return idle_.wait_for(g, timeout, [this] { return !pending_ && !busy_; });
  }

 private:
  void Run() {
    for (;;) {
      std::string name;
      {
        std::unique_lock<std::mutex> g(lock_);
        busy_ = false;
        idle_.notify_all();
        wake_.wait(g, [this] { return pending_.has_value(); });
        name = std::move(*pending_);
        pending_.reset();
        busy_ = true;
      }
      Play(name);
    }
  }

  void Play(const std::string& name) {
    if (!context_ && ca_context_create(&context_) != CA_SUCCESS) {
      context_ = nullptr;
      return;
    }
    ca_context_cancel(context_, kAlertSoundId);
    if (!name.empty()) {
      if (ca_context_play(context_, kAlertSoundId, CA_PROP_EVENT_ID, name.c_str(), nullptr) == CA_SUCCESS) return;
      if (ca_context_play(context_, kAlertSoundId, CA_PROP_MEDIA_FILENAME, name.c_str(), nullptr) == CA_SUCCESS)
        return;
    }
    ca_context_play(context_, kAlertSoundId, CA_PROP_EVENT_ID, kDefaultAlertSound, nullptr);
  }

  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::optional<std::string> pending_;
  bool started_ = false;
  bool busy_ = false;
  ca_context* context_ = nullptr;  // used by the player thread only
};

// Lives as long as the process: its thread may still be inside the sound
// system when the program ends.
TSoundPlayer& Player() {
  static TSoundPlayer* player = new TSoundPlayer;
  return *player;
}

}  // namespace

void PlayAlertSound(std::string_view fileName) { Player().Request(Trim(fileName)); }

bool WaitForAlertSoundIdle(std::chrono::milliseconds timeout) { return Player().WaitIdle(timeout); }
