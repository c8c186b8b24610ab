/*
 * Keeps one replaceable implementation for each of four interfaces and hands out references to
 * them. The setters put an object into its slot, and the accessors return whatever the slot holds
 * at that moment. A slot is never empty, since a do-nothing default fills it at first and again
 * whenever null is set, so callers need no null check.
 */
#include "net/NetServices.h"

#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "net/WaitManager.h"

namespace {

class NoWaits : public IWaitManager {
 public:
  void Add(uint16_t, uint16_t, bool) override {}
  void AddNetDelyListenr(uint16_t, uint16_t) override {}
  void Remove(uint16_t, uint16_t, float, float) override {}
};

class NoConnectServer : public IConnectServerManager {
 public:
  void AutoReloadOrConnect() override {}
  void ClearRetry() override {}
  void ReloadGame() override {}
  void KickOutByOtherDevice() override {}
  void ChangeServers() override {}
  void UnConnectTip() override {}
  void ForceReConnect() override {}
};

class NoLuaReceiver : public ILuaPacketReceiver {
 public:
  void Handler(uint16_t, uint16_t, const Bytes&) override {}
};

template <class I, class D>
struct Slot {
  std::shared_ptr<I> current = std::make_shared<D>();
  void set(std::shared_ptr<I> s) { current = s ? std::move(s) : std::make_shared<D>(); }
};

struct Registry {
  // INetShell is its own default because each of its methods already has a body.
  Slot<INetShell, INetShell> shell;
  Slot<IWaitManager, NoWaits> wait;
  Slot<IConnectServerManager, NoConnectServer> connect;
  Slot<ILuaPacketReceiver, NoLuaReceiver> lua;
};

// Built on the first call, so the slots are filled before any accessor or setter can reach them.
Registry& Reg() {
  static Registry r;
  return r;
}

}  // namespace

IWaitManager& NetServices::Wait() { return *Reg().wait.current; }
IConnectServerManager& NetServices::ConnectServer() { return *Reg().connect.current; }
ILuaPacketReceiver& NetServices::LuaReceiver() { return *Reg().lua.current; }
INetShell& NetServices::Shell() { return *Reg().shell.current; }
void NetServices::SetShell(std::shared_ptr<INetShell> s) { Reg().shell.set(std::move(s)); }
void NetServices::SetWait(std::shared_ptr<IWaitManager> s) { Reg().wait.set(std::move(s)); }
void NetServices::SetConnectServer(std::shared_ptr<IConnectServerManager> s) { Reg().connect.set(std::move(s)); }
void NetServices::SetLuaReceiver(std::shared_ptr<ILuaPacketReceiver> s) { Reg().lua.set(std::move(s)); }
// Covers the four slots only; the GoogleTranslate sender set by InstallManagers stays registered.
void NetServices::ResetForTests() {
  SetWait(nullptr);
  SetConnectServer(nullptr);
  SetLuaReceiver(nullptr);
  SetShell(nullptr);
}

void NetServices::InstallManagers() {
  SetWait(WaitManager::Shared());
  SetConnectServer(ConnectServerManager::Shared());
  HttpManager::Instance().UseAsTranslateSender();
}
