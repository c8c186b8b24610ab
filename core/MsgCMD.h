/*
 * Keeps command names and numbers in one macro list that is expanded twice: here into the
 * constants of MsgCMD, and in MsgCMD.cpp into a table of names and values. C++ code can pass the
 * constants straight to Message::Add, Remove and Send, while code that holds a name as text
 * resolves it through ValueOf or walks All. Both forms come from the same rows, so a constant and
 * its table entry cannot drift apart. Everything is fixed at compile time, so no set-up call has
 * to come first.
 */
#pragma once
// The command ids of the message bus. They are a contract with the Lua scripts, which send
// and receive them by these numbers, so every name keeps its value. DrawDailyTask and
// CostItemTip share 9000 and are one command.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// X is a macro taking a name and a value, applied to each row. Rows carry no comma or semicolon,
// so the macro passed in supplies its own: X(InitLoad, 1000) becomes a constant definition ending
// in a semicolon here and a braced initialiser ending in a comma in MsgCMD.cpp. Each row but the
// last needs its trailing backslash, and a line comment inside the list would swallow the rows
// after it. A repeated name fails to compile, but a repeated value does not: both names then reach
// the same listeners. Rows stand in ascending order of value, which makes a clash easy to spot.
#define GAMECORE_MSGCMD_LIST(X) \
  X(LoadResFail, 999) \
  X(InitLoad, 1000) \
  X(LoadComplete, 1001) \
  X(LoadCastleComplete, 1002) \
  X(LoadCastleState, 1003) \
  X(CameraChange, 1005) \
  X(ChangeSceneAnimation, 1006) \
  X(ChangeSceneStart, 1007) \
  X(UpdateNotEnough, 1008) \
  X(UpdateLoadTips, 1009) \
  X(UpdateApp, 1010) \
  X(FullScreenView, 1011) \
  X(BuildingFlyEffect, 1012) \
  X(UseSkillHarvest, 1013) \
  X(UpgradeAge, 1014) \
  X(ReloadHotFix, 1015) \
  X(CannotConnectCDNServer, 1016) \
  X(SetCastleWall, 1017) \
  X(SetCastleWallHollowOut, 1018) \
  X(SaveLog, 1023) \
  X(RepairAndRestart, 1024) \
  X(HideSceneNodeWhenShowBlurUI, 1093) \
  X(ShowSceneNodeWhenShowBlurUI, 1094) \
  X(SetServerCloseViewTime, 1095) \
  X(ShowLuaNewLoadResBegin, 1096) \
  X(ShowLuaNewBeginLoadResEnd, 1097) \
  X(SetLoadingViewObjectEnable, 1098) \
  X(HalcykCallBack, 1099) \
  X(InitLoadFromRestartGame, 1100) \
  X(ShowLuaView, 1101) \
  X(NetMask, 1201) \
  X(HideView, 1202) \
  X(NetMaskTag, 1203) \
  X(LoadTexture, 1204) \
  X(TextureSetDone, 1205) \
  X(DialogOver, 1209) \
  X(HideSanXiao, 1210) \
  X(AppResume, 1301) \
  X(CreateNewGame, 1302) \
  X(ReStartNewGame, 1303) \
  X(HALCYKReLogin, 1304) \
  X(WeakNetworkTipsUIHideByType, 1305) \
  X(AddRoleReStartNewGame, 1306) \
  X(ChangeRoleReStartNewGame, 1307) \
  X(HALCYKLoginSucess, 1308) \
  X(CancelLookBuild, 2001) \
  X(CancelLookGrid, 2002) \
  X(NearBuild, 2003) \
  X(SetBuilding, 2004) \
  X(RemoveBuilding, 2005) \
  X(JumpToBuild, 2006) \
  X(JumpToGrid, 2007) \
  X(SceneBlur, 2008) \
  X(HarvestRes, 2009) \
  X(ShowBuildOperate, 2010) \
  X(BuildingUpLv, 2011) \
  X(GridUnlock, 2012) \
  X(CancelNearBuild, 2013) \
  X(ChangeProperty, 2014) \
  X(ReConnectLogin, 2015) \
  X(FightPowerChange, 2016) \
  X(ExpChange, 2017) \
  X(GuideClickGrid, 2018) \
  X(GuideMoveToHeroPos, 2019) \
  X(GuideMoveToMonster, 2020) \
  X(HeroExpChange, 2021) \
  X(CastleWallNeedChange, 2022) \
  X(BuildTaskChange, 2023) \
  X(OnlyMainViewShow, 2028) \
  X(OnCloseView, 2035) \
  X(MapGrid, 2100) \
  X(MapJumpPos, 2102) \
  X(MapCenterPos, 2103) \
  X(MapArmyPos, 2104) \
  X(CancelMapOperate, 2105) \
  X(MapMoveCity, 2106) \
  X(MapOperateGrid, 2107) \
  X(MiniMapAllianceMembers, 2111) \
  X(MiniMapTerritoryRange, 2112) \
  X(MiniMapDistributeRes, 2113) \
  X(MiniMapData, 2114) \
  X(MapAllianceBuild, 2115) \
  X(MapTerritoryRange, 2116) \
  X(MapOperateGridChange, 2117) \
  X(MapAddAttackEffect, 2118) \
  X(MapRemoveAttackEffect, 2119) \
  X(MapOperateEnterAllianceBuildView, 2120) \
  X(MapOperateSetPosForAlliBuildView, 2121) \
  X(MapOperateLeaveAlliBuildView, 2122) \
  X(SearchSelectGrid, 2123) \
  X(GuideEnemyAttack, 2124) \
  X(EndGuideEnemyAttack, 2125) \
  X(GuideDialogCharQuitStart, 2126) \
  X(BossPutDown, 2127) \
  X(MarchArmyChange, 2201) \
  X(MarchSpeedUp, 2202) \
  X(MarchRecall, 2203) \
  X(MarchQueue, 2205) \
  X(SystemInfo, 2207) \
  X(SystemInfoRecvReward, 2208) \
  X(HospitalInfo, 2209) \
  X(ChatAddData, 2300) \
  X(ChatClearInput, 2301) \
  X(ChatRollCall, 2302) \
  X(ChatArmyHelp, 2303) \
  X(MarketData, 2310) \
  X(MarketSelectCity, 2311) \
  X(MarketBusinessManData, 2312) \
  X(WarReportProfileChange, 2320) \
  X(JumpLockGrid, 2321) \
  X(OnSdkInit, 6000) \
  X(SdkLoginSucess, 6001) \
  X(OnSdkPay, 6002) \
  X(OnSdkRoleLogin, 6003) \
  X(OnSdkLogout, 6004) \
  X(PlayerLoginSucess, 6101) \
  X(OnQurryProductPrices, 6102) \
  X(CopyDraging, 6301) \
  X(AllianceWarScoreChange, 6401) \
  X(AllianceWarBattleNumChange, 6402) \
  X(WarMapGrid, 6410) \
  X(WarMapJumpPos, 6411) \
  X(WarMarchQueue, 6412) \
  X(AllianceWarEnter, 6421) \
  X(CollectItemGetOrUse, 6502) \
  X(CheckLevelAndAge, 6503) \
  X(AgeUpAni, 6504) \
  X(OnLoginNoticeClose, 6505) \
  X(OnAgreeNoticeClose, 6506) \
  X(MapAllianceTagRefresh, 7000) \
  X(MapOperateSprShow, 7002) \
  X(AllianceBuildingInfoRefresh, 8001) \
  X(HelpArmyRefresh, 8002) \
  X(AddRandomEmbattleData, 8003) \
  X(ChooseEmbattleData, 8004) \
  X(RecallEmbattleData, 8005) \
  X(StartFight, 8006) \
  X(IsFormationDraging, 8007) \
  X(AddEmbattleDataResoult, 8008) \
  X(StartFightResoult, 8009) \
  X(CleaAllFormation, 8010) \
  X(AddConfirmEmbattleData, 8011) \
  X(RecallEmbattleDataToLua, 8012) \
  X(DragCardState, 8013) \
  X(RefreshIdlePaoText, 8014) \
  X(PlayerHeadRefresh, 8017) \
  X(PlayerImageRefresh, 8018) \
  X(MassArmyChangeRefresh, 8019) \
  X(SetEmbattleRow, 8020) \
  X(AddRowEmbattleData, 8021) \
  X(UpdateRightTeamRestraintInfo, 8022) \
  X(DrawDailyTask, 9000) \
  X(CostItemTip, 9000) \
  X(RefreshLevelUpView, 9001) \
  X(ClaimeAchievementTask, 9002) \
  X(CostResTip, 9004) \
  X(SpeedUpTip, 9005) \
  X(ResTitleShow, 9006) \
  X(TrackPointChange, 9008) \
  X(AlliInvite, 9012) \
  X(DisposeItem, 9016) \
  X(RefreshPropAccView, 9020) \
  X(GainItems, 9022) \
  X(UseItem, 9023) \
  X(ClaimeMainTask, 9024) \
  X(HideIdlePao, 9032) \
  X(ShowIdlePao, 9033) \
  X(TroopDetailsRes, 9035) \
  X(ReceiveRevenue, 9037) \
  X(StartBuildChangePos, 9038) \
  X(EndBuildChangePos, 9039) \
  X(BuildChangeSelect, 9040) \
  X(CancelSelectGrid, 9041) \
  X(BuildChangePosComplete, 9042) \
  X(AttackMonster, 9043) \
  X(AttackMonsterComplete, 9044) \
  X(BuyAttackMonsterNum, 9045) \
  X(AddDieMonster, 9046) \
  X(RemoveDieMonster, 9047) \
  X(BuyGuildShopComplete, 9048) \
  X(DrawContinueSignIn, 9049) \
  X(OpenContinueSignInView, 9050) \
  X(AlliBuildDesChange, 9051) \
  X(AlliBuildDesArmyRecall, 9052) \
  X(AlliBuildChangeState, 9053) \
  X(ReqAllianceBuildInfo, 9055) \
  X(RefreshTrainInfo, 9056) \
  X(CheckTaskSkipMapRes, 9059) \
  X(ChangeSceneViewClose, 9060) \
  X(OtherThaneInitData, 9061) \
  X(ConnectMapServer, 9062) \
  X(UpdateBuildQueue, 9063) \
  X(BuildQueueSkip, 9064) \
  X(SuggestUpdate, 9065) \
  X(SetCastleArmyIdle, 9066) \
  X(SetCastleArmy, 9067) \
  X(AddCastleMonster, 9068) \
  X(DeleteCastleMonster, 9069) \
  X(DialogComplete, 9070) \
  X(DeleteMonsterDieModle, 9072) \
  X(SetTrackPoint, 9073) \
  X(RefreshQuickShop, 9074) \
  X(ServerMaintain, 9075) \
  X(ServerError, 9076) \
  X(ServerListRefresh, 9077) \
  X(ChangeServer, 9078) \
  X(MapNuclearsiloLaunch, 9079) \
  X(MapNuclearsiloLaunchSucceed, 9080) \
  X(MapNuclearsiloPoint, 9081) \
  X(ShowDiamondBuildQueueTimer, 9082) \
  X(HospitalChange, 10100) \
  X(AllianceListRes, 10201) \
  X(AllianceCheckNameRes, 10202) \
  X(AnimationEventMessage, 11111) \
  X(PrinceBuildDetailRefresh, 100009) \
  X(CloseNoticeTipWhenIsGuide, 100010) \
  X(SetCastleIdleArmy, 100011) \
  X(RefreshBuildingResDetialView, 100012) \
  X(TranslateLanguage, 100501) \
  X(ResTween, 120000)

// Has static members only, so it is used as MsgCMD::MapGrid without an instance. The ids are plain
// int32_t, which lets them go to the bus without a cast, but the compiler will equally accept a
// number that is not in the list. A switch cannot have cases for both DrawDailyTask and
// CostItemTip, because equal case values do not compile.
struct MsgCMD {
// The constants share this struct's scope with Entry, All and ValueOf, so a command cannot take
// one of those names. The helper macro is undefined right after its single use to keep it from
// leaking into including files; the list macro has to stay defined, because MsgCMD.cpp expands it
// again.
#define GAMECORE_MSGCMD_CONST(name, value) static constexpr int32_t name = value;
  GAMECORE_MSGCMD_LIST(GAMECORE_MSGCMD_CONST)
#undef GAMECORE_MSGCMD_CONST

  struct Entry {
    // Views a string literal made from the row's name, so it stays valid for the whole run, even
    // in a copied Entry.
    std::string_view name;
    // Not a unique key: a search of the table for 9000 meets DrawDailyTask first and CostItemTip
    // second.
    int32_t value;
  };
  // Every name with its value, in declaration order (for the script binding).
  static std::span<const Entry> All();
  // The value of a name; nullopt for an unknown name.
  static std::optional<int32_t> ValueOf(std::string_view name);
};
