#pragma once
// WaitManager tracks the requests sent to the game server that still await their reply: the
// socket records each waited request when it writes it, the client's dispatch removes it
// when the reply with the same sequence number is dispatched, and a check every 30th frame
// reconnects when a request has waited far too long (1000 s). It also measures reply
// delays for a few message ids (reported through the client's delay hook) and keeps the
// game waits that hold the waiting view up. WaitView is that view: a spinner that shows
// only after half a second. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/object/GameObject.h"
#include "net/NetServices.h"

// Ids reserved for game waits.
class WaitCMD {
 public:
  static constexpr int32_t CoustomWait = 100001;
};

class WaitManager : public IWaitManager {
 public:
  struct WaitEntity {
    int32_t seq = 0;
    int32_t cmd = 0;
    float time = 0;  // real time when recorded; 0 for game waits
  };

  static constexpr int32_t kCheckFrames = 30;
  static constexpr float kTimeOutSeconds = 1000.0f;
  static constexpr float kLoginTrafficSeconds = 10.0f;
  static constexpr int32_t kMaxReplyId = 49999;
  static constexpr int32_t kAverageDelayId = 131;
  static constexpr int32_t kAverageSamples = 5;
  static constexpr float kAverageIntervalSeconds = 600.0f;

  static WaitManager& Instance();
  static std::shared_ptr<WaitManager> Shared();
  static void ResetForTests();

  // Per frame, right after Client.Update: the time-out check on every 30th frame.
  void Update();
  // A waited request; showView is not used.
  void Add(int32_t seq, int32_t cmd, bool showView);
  // A request whose delay is only measured (while its id is still in netDelyTask).
  void AddNetDelyListenr(int32_t seq, int32_t cmd);
  // A packet was dispatched; the last two arguments are not used.
  void Remove(int32_t id, int32_t seq, float curTime, float lastUpdateTime);
  void Clear() override;
  // Hides the waiting view when nothing waits.
  void CheckWait();
  void AddGameWait(int32_t cmd);
  void RemoveGameWait(int32_t cmd);
  void StatNetworkDelay(float delay);
  void PlayerNetDelyByOperate(int32_t cmd, float delay);

  // The seam the socket and the client call.
  void Add(uint16_t seq, uint16_t id, bool isShowMask) override {
    Add(static_cast<int32_t>(seq), static_cast<int32_t>(id), isShowMask);
  }
  void AddNetDelyListenr(uint16_t seq, uint16_t id) override {
    AddNetDelyListenr(static_cast<int32_t>(seq), static_cast<int32_t>(id));
  }
  void Remove(uint16_t id, uint16_t seq, float now, float lastUpdateTime) override {
    Remove(static_cast<int32_t>(id), static_cast<int32_t>(seq), now, lastUpdateTime);
  }

  // Fields, in declared order.
  std::vector<WaitEntity*> waitList;
  std::vector<WaitEntity*> gameWaitList;
  std::vector<WaitEntity*> pools;
  int32_t statCount = 0;
  float statAllTime = 0;
  float startDelyTime = -1;
  std::vector<int32_t> netDelyTask{0, 101, 119, 1001, 202, 500, 401, 2902};
  bool isWaitLogin = false;
  float lastRecvTime = -1;

 private:
  static bool IsLoginId(int32_t cmd) { return cmd == 119 || cmd == 101; }
  WaitEntity* Take();
  void Record(int32_t seq, int32_t cmd);
  // Owns every entity ever made; the lists above point into it.
  std::vector<std::unique_ptr<WaitEntity>> store_;
};

// The waiting view: shows its spinner ("Center/Loading") once 0.5 s have passed since Show
// and then turns it by -6 degrees about z on every call of a 0.035 s timer.
class WaitView {
 public:
  static constexpr float kShowDelay = 0.5f;
  static constexpr float kTickSeconds = 0.035f;
  static constexpr float kStepDegrees = -6.0f;

  // The view's root object (its template); finds the spinner.
  explicit WaitView(std::shared_ptr<engine::GameObject> root);
  ~WaitView();
  void Show();
  void Hide();

  std::shared_ptr<engine::GameObject> gameObject;
  std::shared_ptr<engine::GameObject> loading;
  int32_t timeId = -1;
  bool isShow = false;
  float startTime = 0;

 private:
  void Tick();
};
