/*
 * Forwards each call to a process-wide manager. The two scene calls tolerate an absent
 * ChangeSceneManager, answering false or doing nothing; CurrentLoginUrl has no such fallback and
 * needs a current server node.
 */
#include "shell/game/GameParts.h"

#include "shell/fsm/ChangeSceneManager.h"
#include "shell/login/ServerMgr.h"
#include "fx/AniPlayManager.h"
#include "fx/FlyEffectManager.h"

bool GameNetShell::IsSceneChanging() { return ChangeSceneManager::instance && ChangeSceneManager::instance->isChange; }

void GameNetShell::SetChangeAnimNone() {
  if (ChangeSceneManager::instance) ChangeSceneManager::instance->animType(eChangeAnim::None);
}

void GameNetShell::ClearFlyEffects() { FlyEffectManager::Instance().Clear(); }
void GameNetShell::ClearAniPlay() { AniPlayManager::Instance().Clear(); }

std::string GameNetShell::CurrentLoginUrl() { return ServerMgr::curServerNode()->loginUrl; }
