#pragma once
// The seams the game-server client calls but does not own: the request waits (WaitManager),
// the connection manager (ConnectServerManager) and the Lua packet receiver (LuaProto.Handler).
// Their owners register implementations at start-up; until then each default does nothing
// (no waits are tracked, nothing reconnects, there is no Lua receiver). Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "net/Packet.h"

class IWaitManager {
 public:
  virtual ~IWaitManager() = default;
  // WaitManager.Add: a request whose reply is awaited.
  virtual void Add(uint16_t seq, uint16_t id, bool isShowMask) = 0;
  // WaitManager.AddNetDelyListenr: a request whose delay is only measured.
  virtual void AddNetDelyListenr(uint16_t seq, uint16_t id) = 0;
  // WaitManager.Remove: a reply (or push) arrived.
  virtual void Remove(uint16_t id, uint16_t seq, float now, float lastUpdateTime) = 0;
  // WaitManager.Clear: forgets every wait.
  virtual void Clear() {}
};

class IConnectServerManager {
 public:
  virtual ~IConnectServerManager() = default;
  virtual void AutoReloadOrConnect() = 0;
  virtual void ClearRetry() = 0;
  virtual void ReloadGame() = 0;
  virtual void KickOutByOtherDevice() = 0;
  virtual void ChangeServers() = 0;
  virtual void UnConnectTip() = 0;
  virtual void ForceReConnect() = 0;
  // ConnectServerManager.ReStartGameCallback: after a return to the login scene, reconnects
  // or shows the account login, by login type. Nothing by default.
  virtual void ReStartGameCallback() {}
  // ConnectServerManager.Connect: opens the connection (nothing while the disconnect dialog
  // is up).
  virtual void Connect(bool isAlert) { (void)isAlert; }
};

// The application shell's parts that the connection flow drives and that have no other seam
// (the shell registers the real ones; the defaults do nothing).
class INetShell {
 public:
  virtual ~INetShell() = default;
  // ChangeSceneManager.instance.isChange: a scene change is running.
  virtual bool IsSceneChanging() { return false; }
  // ChangeSceneManager.instance.animType = None, before a reload.
  virtual void SetChangeAnimNone() {}
  // UIGuideManager.ClearAll.
  virtual void ClearAllGuides() {}
  // The clears of a dropped login: ResourceHarvestManager.Clear, FlyEffectManager.Clear and
  // AniPlayManager.Clear.
  virtual void ClearResourceHarvest() {}
  virtual void ClearFlyEffects() {}
  virtual void ClearAniPlay() {}
  // ServerMgr.curServerNode.loginUrl: the login address of the selected server ("" when none).
  virtual std::string CurrentLoginUrl() { return ""; }
};

// LuaProto.Handler: hands a received packet to the scripts.
class ILuaPacketReceiver {
 public:
  virtual ~ILuaPacketReceiver() = default;
  virtual void Handler(uint16_t seq, uint16_t id, const Bytes& body) = 0;
};

class NetServices {
 public:
  static IWaitManager& Wait();
  static IConnectServerManager& ConnectServer();
  static ILuaPacketReceiver& LuaReceiver();
  static INetShell& Shell();

  // Null restores the default.
  static void SetWait(std::shared_ptr<IWaitManager> s);
  static void SetConnectServer(std::shared_ptr<IConnectServerManager> s);
  static void SetLuaReceiver(std::shared_ptr<ILuaPacketReceiver> s);
  static void SetShell(std::shared_ptr<INetShell> s);

  // Registers the real request waits (WaitManager) and connection manager
  // (ConnectServerManager), and HttpManager.Send as the sender of GoogleTranslate. Called
  // once at start-up by the root object.
  static void InstallManagers();

  static void ResetForTests();
};
