#include "shell/game/GameParts.h"

#include "shell/login/ServerMgr.h"
#include "ui/AniPlayManager.h"

void GameNetShell::ClearAniPlay() { AniPlayManager::Instance().Clear(); }

std::string GameNetShell::CurrentLoginUrl() { return ServerMgr::curServerNode()->loginUrl; }
