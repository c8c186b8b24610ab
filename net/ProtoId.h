/*
 * Names the 16-bit ids that tell one game message from another and proves the table consistent
 * while compiling. The constants are static, so an id goes straight into a lookup such as
 * UnitySocket::HandlerFor or a comparison with the id read from a frame. kAll repeats them as an
 * array because C++ cannot loop over class members, and the assertions after the class walk that
 * array to confirm its size, its number range and its single shared value. A new id therefore
 * needs its constant, its entry in kAll and a higher count in both places where 270 is a number in
 * code.
 */
#pragma once
// ProtoId: the named game-message ids of the protocol, grouped by feature (10xx account and
// login, 11xx buildings, ... 82xx dragons; then 8888, 9999 and 10000). Every value is a
// message id as it travels in the frame header. None is above 49999, so none falls in the
// server-push range of the frame reader, even where the name says "push". BUILDING_COMMON and
// BUILDREF share 1102; all other values are distinct. The native login road uses the
// NetworkCommand values (1001..1004 carry other names here; the heartbeat of this table is
// HEARTBEAT 3001).
#include <array>
#include <cstddef>
#include <cstdint>

// Serves as a scope for constants, not as a value type. The ids are plain uint16_t and not an
// enumeration, so they pass without a cast to UnitySocket::AddHandler and compare directly with
// the id of an incoming frame. The compiler in turn accepts any other number in their place.
class ProtoId {
 public:
  // An object made this way is empty, because the members are all static; the ids are read as
  // ProtoId::NAME without one.
  ProtoId() = default;

  // 1001-1010
  static constexpr uint16_t LOGIN_ACCOUNT = 1001;
  // Handlers are found by number alone. One registered for LOGIN_INFO is returned for a frame with
  // id 1002, whatever name the code on the other end has for that number.
  static constexpr uint16_t LOGIN_INFO = 1002;
  static constexpr uint16_t CHANGE_NAME = 1003;
  static constexpr uint16_t CHANGE_ICON = 1004;
  static constexpr uint16_t OTHERLOGIN = 1005;
  // Outside the class this has to be written ProtoId::Error, so it stays apart from functions
  // called Error, such as the one in UnitySocket.
  static constexpr uint16_t Error = 1006;
  static constexpr uint16_t SEND_CHANGE_FIGURE = 1007;
  static constexpr uint16_t SEND_UPLOAD_ICON = 1008;
  static constexpr uint16_t MigrateLoginReq = 1009;
  // The ids 1001 to 1010 run without a gap. kAll lists them in this same order, but the assertions
  // would give the same answer for any other order.
  static constexpr uint16_t MigrateMoveCityReq = 1010;
  // 1101-1122
  static constexpr uint16_t OPENPAY = 1101;
  static constexpr uint16_t BUILDING_COMMON = 1102;
  // UnitySocket::AddHandler sees this and BUILDING_COMMON as one key. If BUILDING_COMMON is
  // registered first, a later registration under BUILDREF is dropped, since the first one is kept.
  // For the same reason the two names cannot be separate cases of one switch: the compiler rejects
  // the repeated 1102.
  static constexpr uint16_t BUILDREF = 1102;
  static constexpr uint16_t UNLOCKGRID = 1103;
  static constexpr uint16_t BUILDCOMPLETE = 1104;
  static constexpr uint16_t CHANGEPOS = 1105;
  // 1106 to 1120 have no name here. UnitySocket does not reject a frame with such an id: unless a
  // handler was registered by number, the lookup finds nothing and the packet is passed on with an
  // empty handler.
  static constexpr uint16_t CheckPlayerInfo = 1121;
  static constexpr uint16_t ChangeSign = 1122;
  // 1201-1202
  static constexpr uint16_t RESOURCE_DRAW = 1201;
  static constexpr uint16_t RESOURCE_ACC = 1202;
  // 1301-1302
  static constexpr uint16_t ITEMS_USE = 1301;
  static constexpr uint16_t ITEM_COMBINE = 1302;
  // 1401-1410
  static constexpr uint16_t TRAIN_SOLDIER = 1401;
  static constexpr uint16_t ACC_TRAIN_SOLDIER = 1402;
  static constexpr uint16_t CANCEL_TRAIN_SOLDIER = 1403;
  static constexpr uint16_t REVEIVE_TRAINED_SOLDIER = 1404;
  // UnitySocket::Parse tests the number and not the word PUSH: 1405 is not above 49999, so the
  // sequence number of this message is not stored in lastPushSeq_.
  static constexpr uint16_t COMPLETE_TRAIN_PUSH = 1405;
  static constexpr uint16_t SetFormation = 1406;
  static constexpr uint16_t QueryFormation = 1407;
  static constexpr uint16_t QueryArmyStatus = 1408;
  static constexpr uint16_t MarchNumPush = 1409;
  // The spelling of a name exists only in source code; the frame carries 1410. A rename must be
  // made here, in kAll and at each use, and leaves the protocol as it is. Changing the value is
  // what breaks the exchange with the server.
  static constexpr uint16_t SoldireInfoReq = 1410;
  // 1501-1505
  static constexpr uint16_t TECHNOLOGY_UPGRADE = 1501;
  static constexpr uint16_t TECHNOLOGY_ACCUPGRADE = 1502;
  static constexpr uint16_t TECHNOLOGY_CANCEL = 1503;
  static constexpr uint16_t TECHNOLOGY_COMPLETE = 1504;
  // Numbered in the 15xx block, away from the ALLIANCE_HELP ids at 2030 to 2034. A test on a
  // number range would miss it.
  static constexpr uint16_t ALLIANCEHELPUPPUSH = 1505;
  // 1601
  static constexpr uint16_t WISHPOOL_WISH = 1601;
  // 1701-1702
  static constexpr uint16_t BUYGOODS = 1701;
  // A different id from ShopQuickBuyReq (5001) and ShopBuyReq (5002); handlers for those are not
  // found under 1702.
  static constexpr uint16_t FAST_SHOP = 1702;
  // 1801
  static constexpr uint16_t ADD_ARROW = 1801;
  // 1901-1906
  static constexpr uint16_t GET_HOSPITAL_STATE = 1901;
  static constexpr uint16_t QUICK_CURE_SOLIDER = 1902;
  static constexpr uint16_t QUICK_CURE_ALL_SOLIDER = 1903;
  static constexpr uint16_t Get_AUTO_CURE_COMPLETE_SOLIDER = 1904;
  static constexpr uint16_t AUTO_CURE_PUSH = 1905;
  static constexpr uint16_t HospitalChangeType = 1906;
  // 2000-2092
  static constexpr uint16_t ALLIANCE_PUSH = 2000;
  // ALLIANCE_PUSH takes the round number 2000, so this block starts one lower than those that
  // begin at 01. The blocks at 3100, 7900, 8000, 8100 and 8200 start at the round number too.
  static constexpr uint16_t ALLIANCE_INFO = 2001;
  static constexpr uint16_t CREATE_ALLIANCE = 2002;
  static constexpr uint16_t RECOMMEND_ALLIANCE = 2003;
  static constexpr uint16_t SEARCH_ALLIANCE = 2004;
  static constexpr uint16_t JOIN_ALLIANCE = 2005;
  static constexpr uint16_t APPOINT_VICE_LEADER = 2006;
  static constexpr uint16_t DEMOTED_TO_MEMBER = 2007;
  static constexpr uint16_t TRANSFER_LEADER = 2008;
  static constexpr uint16_t KICK_OUT_ALLIANCE = 2009;
  static constexpr uint16_t QUIT_ALLIANCE = 2010;
  static constexpr uint16_t REPLACE_LEADER = 2011;
  // Not part of the run of AllianceBuild ids at 2080 to 2089. AllianceBuildReq is 2012 and
  // AllianceBuildInfoReq is 2080, and mixing them up still compiles.
  static constexpr uint16_t AllianceBuildReq = 2012;
  // 2013 and 2014 have no name, so the values of this block cannot be had by counting lines. Each
  // constant is written out, and inserting one does not shift those after it, as it could in an
  // enumeration with implied values.
  static constexpr uint16_t ALLIANCE_SETTING = 2015;
  static constexpr uint16_t ALLIANCE_NEWS = 2016;
  static constexpr uint16_t ALLOW_ALLIANCE_APPLY = 2017;
  // 2018 is skipped here; the block also has wider gaps further on, such as 2023 to 2029.
  static constexpr uint16_t ALLIANCE_NEWS_PUSH = 2019;
  static constexpr uint16_t RECOMMEND_PLAYER_LIST = 2020;
  static constexpr uint16_t SEARCH_PLAYER_LIST = 2021;
  static constexpr uint16_t REFRESH_RECOMMEND_PLAYER = 2022;
  static constexpr uint16_t ALLIANCE_HELP = 2030;
  static constexpr uint16_t ALLIANCE_HELP_LIST = 2031;
  static constexpr uint16_t HELP_ALLIANCE_PLAYER = 2032;
  static constexpr uint16_t PUSH_ALLIANCE_HELP_INFO = 2033;
  static constexpr uint16_t PUSH_ALLIANCE_HELP_LIST = 2034;
  static constexpr uint16_t AllianceShopInfo = 2041;
  static constexpr uint16_t AllianceShopBuy = 2042;
  static constexpr uint16_t AllianceTechInfo = 2051;
  static constexpr uint16_t AllianceVote = 2052;
  static constexpr uint16_t AllianceTechUpgrade = 2053;
  static constexpr uint16_t AllianceScorePush = 2058;
  static constexpr uint16_t AllianceTechPush = 2059;
  // The numbering jumps from 2059 to 2080; 2060 to 2079 have no name.
  static constexpr uint16_t AllianceBuildInfoReq = 2080;
  static constexpr uint16_t AllianceBuildPutDownReq = 2081;
  static constexpr uint16_t AllianceBuildAttStatusReq = 2082;
  static constexpr uint16_t AllianceBuildDelReq = 2083;
  static constexpr uint16_t AllianceBuildArmyBackReq = 2084;
  static constexpr uint16_t AllianceBuildPlusReq = 2085;
  static constexpr uint16_t AllianceBuildReBuildReq = 2086;
  static constexpr uint16_t AllianceBuildUpgradeReq = 2087;
  // 2088 has no name, so this is two above AllianceBuildUpgradeReq (2087).
  static constexpr uint16_t AllianceBuildPlusPush = 2089;
  static constexpr uint16_t AllianceResourceInfo = 2090;
  static constexpr uint16_t AllianceResourceInfoPush = 2091;
  static constexpr uint16_t SendContributeRankReq = 2092;
  // 2101-2103
  static constexpr uint16_t QUEST_LIST = 2101;
  static constexpr uint16_t QUEST_DRAW = 2102;
  static constexpr uint16_t QUEST_STATUS = 2103;
  // 2301-2305
  static constexpr uint16_t WORLDCHAT = 2301;
  static constexpr uint16_t USERCHAT = 2302;
  static constexpr uint16_t USERPRIVATELISTREQ = 2303;
  static constexpr uint16_t USERONCEPRIVATEREQ = 2304;
  // Separate from SignListReq (7001) and SignRewardReq (7002), which are in a block of their own.
  static constexpr uint16_t SignReq = 2305;
  // 2501-2561
  static constexpr uint16_t QUERYMAPINFO = 2501;
  static constexpr uint16_t GOFORBATTLE = 2502;
  static constexpr uint16_t WAR_SITUATION = 2503;
  static constexpr uint16_t ACCMARCH = 2504;
  static constexpr uint16_t MiniMapInfoReq = 2505;
  static constexpr uint16_t CALLBACKMARCH = 2506;
  // 2507 is skipped, so the distance to CALLBACKMARCH (2506) is two. The names ACCMARCH (2504),
  // CALLBACKMARCH and ACCCALLBACKMARCH are easy to swap, and the compiler would not notice.
  static constexpr uint16_t ACCCALLBACKMARCH = 2508;
  static constexpr uint16_t BATTLERESULTPUSH = 2509;
  static constexpr uint16_t WALLSTATUSPUSH = 2510;
  static constexpr uint16_t EXILEPUSH = 2511;
  static constexpr uint16_t QUERYLORDINFO = 2512;
  static constexpr uint16_t QUERYARMYINFO = 2513;
  static constexpr uint16_t OUT_FIRE = 2514;
  static constexpr uint16_t MODIFY_WALL = 2515;
  static constexpr uint16_t FINANCEINFO_PUSH = 2516;
  static constexpr uint16_t SendMilitary = 2518;
  static constexpr uint16_t MAPUSERPUSH = 2520;
  static constexpr uint16_t MARCHINFOPUSH = 2521;
  // 2522 to 2524 have no name. This block has more such gaps: 2517, 2519, 2527 to 2530, 2537 to
  // 2539, 2543 to 2549, and 2558 to 2559.
  static constexpr uint16_t BATTLEITEMDELETE = 2525;
  static constexpr uint16_t DRAWWARREPORT = 2526;
  static constexpr uint16_t LEAVEMAP = 2531;
  static constexpr uint16_t SearchMapReq = 2532;
  static constexpr uint16_t MapSearchTime = 2533;
  static constexpr uint16_t MapSearchTimeBuyReq = 2534;
  // Distinct from ALLIANCE_HELP (2030) and ALLIANCE_HELP_LIST (2031) in spite of the similar name.
  static constexpr uint16_t AllianceHelpNum = 2535;
  static constexpr uint16_t RedPointInfo = 2536;
  static constexpr uint16_t MOVECITY = 2540;
  static constexpr uint16_t ARMYSTATUSPUSH = 2541;
  static constexpr uint16_t REBUILDCITY = 2542;
  static constexpr uint16_t SPYINFOREQ = 2550;
  static constexpr uint16_t READSPYINFOREQ = 2551;
  static constexpr uint16_t DELSPYINFOREQ = 2552;
  // Sits at 2553 in the 25xx block and not beside WORLDCHAT (2301) and USERCHAT (2302), so a range
  // test on 23xx does not include it.
  static constexpr uint16_t ALLIANCECHATMSGREQ = 2553;
  static constexpr uint16_t ContributeInfoRsp = 2554;
  static constexpr uint16_t ContributeReq = 2555;
  static constexpr uint16_t DrawContributionReq = 2556;
  static constexpr uint16_t RemoveCDReq = 2557;
  static constexpr uint16_t MAPRESOURCEPUSH = 2560;
  static constexpr uint16_t MAPALLIANCEBUILDPUSH = 2561;
  // 2601
  static constexpr uint16_t SEND_GCMID = 2601;
  // 2701-2707
  static constexpr uint16_t AccountBind = 2701;
  static constexpr uint16_t RequestNewGame = 2702;
  static constexpr uint16_t AccountUnBind = 2703;
  static constexpr uint16_t AccountStatus = 2704;
  static constexpr uint16_t SwitchAccount = 2705;
  static constexpr uint16_t REQUEST_SERVER_TIME = 2706;
  static constexpr uint16_t SEND_CLEAR_TEST = 2707;
  // 2801-2808
  static constexpr uint16_t REQUEST_INVITE_LIST = 2801;
  static constexpr uint16_t REQUEST_FRESH_INVITE = 2802;
  static constexpr uint16_t REQUEST_FRESH_COOLDOWN = 2803;
  static constexpr uint16_t REQUEST_INVITE_USER = 2804;
  // RequestInvite (2805) and REQUEST_INVITE_USER (2804) are neighbours with nearly the same name
  // but two separate messages to the dispatcher. Both are uint16_t, so taking the wrong one is not
  // a compile error.
  static constexpr uint16_t RequestInvite = 2805;
  static constexpr uint16_t AcceptInvite = 2806;
  static constexpr uint16_t RefuseInvite = 2807;
  static constexpr uint16_t SETMSGLOCK = 2808;
  // 2901-2903
  static constexpr uint16_t REQUEST_USER_RANK = 2901;
  static constexpr uint16_t REQUEST_PRAISE_USER = 2902;
  static constexpr uint16_t REQUEST_ALLIANCE_RANK = 2903;
  // 3001-3024
  static constexpr uint16_t HEARTBEAT = 3001;
  // 3001 to 3024 run without a gap. A new id of this block can follow at 3025 and still stay clear
  // of 3100, where the next block starts.
  static constexpr uint16_t QueryTalent = 3002;
  static constexpr uint16_t ActiveTalent = 3003;
  static constexpr uint16_t ChangeTalent = 3004;
  static constexpr uint16_t DrawTax = 3005;
  static constexpr uint16_t QueryNewbid = 3006;
  static constexpr uint16_t SetNewbie = 3007;
  static constexpr uint16_t QueryEmptyResource = 3008;
  static constexpr uint16_t JumpNewbie = 3009;
  static constexpr uint16_t SetNewbieEnd = 3010;
  static constexpr uint16_t UserToGather = 3011;
  static constexpr uint16_t RepatriateUser = 3012;
  static constexpr uint16_t GatherStatus = 3013;
  static constexpr uint16_t GatherDissolve = 3014;
  // One above GatherDissolve (3014), and a key of its own: a handler registered for 3014 is not
  // called up by 3015.
  static constexpr uint16_t GatherDissolvePush = 3015;
  static constexpr uint16_t BROADBATTLE = 3016;
  static constexpr uint16_t BuyNpcAttack = 3017;
  static constexpr uint16_t MarchNpcStatus = 3018;
  static constexpr uint16_t MapMonsterPush = 3019;
  static constexpr uint16_t QueryMonster = 3020;
  static constexpr uint16_t NpcItemPush = 3021;
  static constexpr uint16_t GatherNumPush = 3022;
  static constexpr uint16_t AssNumPush = 3023;
  static constexpr uint16_t SignNumPush = 3024;
  // 3100-3103
  static constexpr uint16_t QueryAssistanceRsp = 3100;
  static constexpr uint16_t AssistOtherReq = 3101;
  static constexpr uint16_t AssistMoveBackReq = 3102;
  static constexpr uint16_t AssistCallBackReq = 3103;
  // 3202-3208
  static constexpr uint16_t UserSkillUpgradeReq = 3202;
  static constexpr uint16_t UserSkillUpgradeSpeedReq = 3203;
  static constexpr uint16_t UserSkillCancelUpdateReq = 3204;
  static constexpr uint16_t SEND_USE_SKILL_REQUEST = 3205;
  // 3206 and 3207 have no name, and neither has 3201 in front of this block.
  static constexpr uint16_t UserSkillCompleteAck = 3208;
  // 4001-4004
  static constexpr uint16_t MissionbarInfo = 4001;
  static constexpr uint16_t MissionbarUp = 4002;
  static constexpr uint16_t MissionbarRef = 4003;
  static constexpr uint16_t MissionbarComplete = 4004;
  // 4101
  static constexpr uint16_t ProtectInfo = 4101;
  // 5001-5002
  static constexpr uint16_t ShopQuickBuyReq = 5001;
  static constexpr uint16_t ShopBuyReq = 5002;
  // 6001-6009
  static constexpr uint16_t SEND_DEAL_EQUIP_REQUEST = 6001;
  static constexpr uint16_t SEND_EQUIP_REQUEST = 6002;
  static constexpr uint16_t DealGemstone = 6003;
  static constexpr uint16_t CombineGemstone = 6004;
  static constexpr uint16_t BuyEquipmentReq = 6005;
  static constexpr uint16_t FreshEquipmentReq = 6006;
  static constexpr uint16_t LuckyDrawReq = 6007;
  static constexpr uint16_t WishPollFresh = 6008;
  // Not the same id as WISHPOOL_WISH, which is 1601. A handler meant for both has to be registered
  // under each number.
  static constexpr uint16_t Wish = 6009;
  // 7001-7002
  static constexpr uint16_t SignListReq = 7001;
  static constexpr uint16_t SignRewardReq = 7002;
  // 7101-7113
  static constexpr uint16_t UserFriendInfoReq = 7101;
  static constexpr uint16_t FriendApplySendReq = 7102;
  static constexpr uint16_t FriendApplyHandleReq = 7103;
  static constexpr uint16_t FriendSearchReq = 7104;
  static constexpr uint16_t FriendAllianceReq = 7105;
  static constexpr uint16_t FriendDeleteReq = 7106;
  static constexpr uint16_t FaroriteList = 7107;
  static constexpr uint16_t Farorite = 7108;
  static constexpr uint16_t FaroriteRemove = 7109;
  static constexpr uint16_t FaroriteStatu = 7110;
  static constexpr uint16_t FriendApplySendPush = 7111;
  static constexpr uint16_t FriendApplyHandlePush = 7112;
  // There is no fixed distance between a Req id and the Push id of the same stem. From
  // FriendApplySendReq to its Push it is 7111 - 7102 = 9, from FriendDeleteReq to this one 7113 -
  // 7106 = 7. Neither can be computed from the other, so use the names.
  static constexpr uint16_t FriendDeletePush = 7113;
  // 7201-7204
  static constexpr uint16_t USERMAILLISTREQ = 7201;
  static constexpr uint16_t USERREADMAILREQ = 7202;
  static constexpr uint16_t USERGIVEMAILREWARDREQ = 7203;
  static constexpr uint16_t USERDELMAILREQ = 7204;
  // 7301-7305
  static constexpr uint16_t UserVipInfoReq = 7301;
  // Endings such as Req, Res and Push are part of the name only. Neither the assertions below nor
  // the dispatch in UnitySocket look at them.
  static constexpr uint16_t UserVipEndRes = 7302;
  static constexpr uint16_t UserVipActiveRes = 7303;
  static constexpr uint16_t UserVipAddExpRes = 7304;
  static constexpr uint16_t StartVipGuide = 7305;
  // 7401-7408
  static constexpr uint16_t UserMarketInfoReq = 7401;
  static constexpr uint16_t AllianceUserListMakectInfoReq = 7402;
  static constexpr uint16_t UserAddMakectObjListReq = 7403;
  static constexpr uint16_t UserStartMarketReq = 7404;
  static constexpr uint16_t UserLookMarketReq = 7405;
  static constexpr uint16_t UserFinishMarketRes = 7406;
  static constexpr uint16_t UserBuyMarketTraderReq = 7407;
  static constexpr uint16_t UserLookMarketMoreReq = 7408;
  // 7501-7502
  static constexpr uint16_t UserMonthCard = 7501;
  static constexpr uint16_t UserGiveMonthCardReward = 7502;
  // 7601-7602
  static constexpr uint16_t UserRechargeGiftInfo = 7601;
  static constexpr uint16_t UserShowGift = 7602;
  // 7701
  static constexpr uint16_t GmAddResource = 7701;
  // 7801-7807
  static constexpr uint16_t AskAllianceDepotReq = 7801;
  static constexpr uint16_t AskUserAllianceDepotReq = 7802;
  // 7803 and 7804 have no name; the block continues here at 7805.
  static constexpr uint16_t AllianceDepotBackRes = 7805;
  static constexpr uint16_t AllianceDepotDailyRes = 7806;
  static constexpr uint16_t TakeAllianceDepotDailyReq = 7807;
  // 7900-7903
  static constexpr uint16_t SlotsInfo = 7900;
  static constexpr uint16_t PlayTurnTable = 7901;
  static constexpr uint16_t PlayBox = 7902;
  static constexpr uint16_t BoxDelete = 7903;
  // 8000-8001
  static constexpr uint16_t SixDayTask = 8000;
  static constexpr uint16_t ReceiveSixDayReq = 8001;
  // 8100-8102
  static constexpr uint16_t HospDeadMsgReq = 8100;
  static constexpr uint16_t ReadHospDeadMsgReq = 8101;
  static constexpr uint16_t DelHospDeadMsgReq = 8102;
  // 8200-8211
  static constexpr uint16_t UserDragonInfoReq = 8200;
  static constexpr uint16_t UserGetEggReq = 8201;
  static constexpr uint16_t UserUseEggReq = 8202;
  static constexpr uint16_t UserGetDragonReq = 8203;
  static constexpr uint16_t UserSendDragonInfoReq = 8204;
  static constexpr uint16_t UserSendDragonReq = 8205;
  static constexpr uint16_t UserDelDragonReq = 8206;
  static constexpr uint16_t UserUseEggNowReq = 8207;
  // 8208 and 8209 have no name, so the two Push ids stand apart from the Req ids that end at 8207.
  static constexpr uint16_t UserUseEggPush = 8210;
  static constexpr uint16_t UserSendEggPush = 8211;
  // 8888
  static constexpr uint16_t RECHARGE_REQUIRE_DIAMOND = 8888;
  // 9999
  static constexpr uint16_t CommonResult = 9999;
  // 10000
  static constexpr uint16_t GOOGLE_CONSUME_VERIFY_REQUEST = 10000;

  // Every constant, in table order (for the range check below).
  static constexpr std::array<uint16_t, 270> kAll = {
      LOGIN_ACCOUNT,
      LOGIN_INFO,
      CHANGE_NAME,
      CHANGE_ICON,
      OTHERLOGIN,
      Error,
      SEND_CHANGE_FIGURE,
      SEND_UPLOAD_ICON,
      MigrateLoginReq,
      MigrateMoveCityReq,
      OPENPAY,
      BUILDING_COMMON,
      BUILDREF,
      UNLOCKGRID,
      BUILDCOMPLETE,
      CHANGEPOS,
      CheckPlayerInfo,
      ChangeSign,
      RESOURCE_DRAW,
      RESOURCE_ACC,
      ITEMS_USE,
      ITEM_COMBINE,
      TRAIN_SOLDIER,
      ACC_TRAIN_SOLDIER,
      CANCEL_TRAIN_SOLDIER,
      REVEIVE_TRAINED_SOLDIER,
      COMPLETE_TRAIN_PUSH,
      SetFormation,
      QueryFormation,
      QueryArmyStatus,
      MarchNumPush,
      SoldireInfoReq,
      TECHNOLOGY_UPGRADE,
      TECHNOLOGY_ACCUPGRADE,
      TECHNOLOGY_CANCEL,
      TECHNOLOGY_COMPLETE,
      ALLIANCEHELPUPPUSH,
      WISHPOOL_WISH,
      BUYGOODS,
      FAST_SHOP,
      ADD_ARROW,
      GET_HOSPITAL_STATE,
      QUICK_CURE_SOLIDER,
      QUICK_CURE_ALL_SOLIDER,
      Get_AUTO_CURE_COMPLETE_SOLIDER,
      AUTO_CURE_PUSH,
      HospitalChangeType,
      ALLIANCE_PUSH,
      ALLIANCE_INFO,
      CREATE_ALLIANCE,
      RECOMMEND_ALLIANCE,
      SEARCH_ALLIANCE,
      JOIN_ALLIANCE,
      APPOINT_VICE_LEADER,
      DEMOTED_TO_MEMBER,
      TRANSFER_LEADER,
      KICK_OUT_ALLIANCE,
      QUIT_ALLIANCE,
      REPLACE_LEADER,
      AllianceBuildReq,
      ALLIANCE_SETTING,
      ALLIANCE_NEWS,
      ALLOW_ALLIANCE_APPLY,
      ALLIANCE_NEWS_PUSH,
      RECOMMEND_PLAYER_LIST,
      SEARCH_PLAYER_LIST,
      REFRESH_RECOMMEND_PLAYER,
      ALLIANCE_HELP,
      ALLIANCE_HELP_LIST,
      HELP_ALLIANCE_PLAYER,
      PUSH_ALLIANCE_HELP_INFO,
      PUSH_ALLIANCE_HELP_LIST,
      AllianceShopInfo,
      AllianceShopBuy,
      AllianceTechInfo,
      AllianceVote,
      AllianceTechUpgrade,
      AllianceScorePush,
      AllianceTechPush,
      AllianceBuildInfoReq,
      AllianceBuildPutDownReq,
      AllianceBuildAttStatusReq,
      AllianceBuildDelReq,
      AllianceBuildArmyBackReq,
      AllianceBuildPlusReq,
      AllianceBuildReBuildReq,
      AllianceBuildUpgradeReq,
      AllianceBuildPlusPush,
      AllianceResourceInfo,
      AllianceResourceInfoPush,
      SendContributeRankReq,
      QUEST_LIST,
      QUEST_DRAW,
      QUEST_STATUS,
      WORLDCHAT,
      USERCHAT,
      USERPRIVATELISTREQ,
      USERONCEPRIVATEREQ,
      SignReq,
      QUERYMAPINFO,
      GOFORBATTLE,
      WAR_SITUATION,
      ACCMARCH,
      MiniMapInfoReq,
      CALLBACKMARCH,
      ACCCALLBACKMARCH,
      BATTLERESULTPUSH,
      WALLSTATUSPUSH,
      EXILEPUSH,
      QUERYLORDINFO,
      QUERYARMYINFO,
      OUT_FIRE,
      MODIFY_WALL,
      FINANCEINFO_PUSH,
      SendMilitary,
      MAPUSERPUSH,
      MARCHINFOPUSH,
      BATTLEITEMDELETE,
      DRAWWARREPORT,
      LEAVEMAP,
      SearchMapReq,
      MapSearchTime,
      MapSearchTimeBuyReq,
      AllianceHelpNum,
      RedPointInfo,
      MOVECITY,
      ARMYSTATUSPUSH,
      REBUILDCITY,
      SPYINFOREQ,
      READSPYINFOREQ,
      DELSPYINFOREQ,
      ALLIANCECHATMSGREQ,
      ContributeInfoRsp,
      ContributeReq,
      DrawContributionReq,
      RemoveCDReq,
      MAPRESOURCEPUSH,
      MAPALLIANCEBUILDPUSH,
      SEND_GCMID,
      AccountBind,
      RequestNewGame,
      AccountUnBind,
      AccountStatus,
      SwitchAccount,
      REQUEST_SERVER_TIME,
      SEND_CLEAR_TEST,
      REQUEST_INVITE_LIST,
      REQUEST_FRESH_INVITE,
      REQUEST_FRESH_COOLDOWN,
      REQUEST_INVITE_USER,
      RequestInvite,
      AcceptInvite,
      RefuseInvite,
      SETMSGLOCK,
      REQUEST_USER_RANK,
      REQUEST_PRAISE_USER,
      REQUEST_ALLIANCE_RANK,
      HEARTBEAT,
      QueryTalent,
      ActiveTalent,
      ChangeTalent,
      DrawTax,
      QueryNewbid,
      SetNewbie,
      QueryEmptyResource,
      JumpNewbie,
      SetNewbieEnd,
      UserToGather,
      RepatriateUser,
      GatherStatus,
      GatherDissolve,
      GatherDissolvePush,
      BROADBATTLE,
      BuyNpcAttack,
      MarchNpcStatus,
      MapMonsterPush,
      QueryMonster,
      NpcItemPush,
      GatherNumPush,
      AssNumPush,
      SignNumPush,
      QueryAssistanceRsp,
      AssistOtherReq,
      AssistMoveBackReq,
      AssistCallBackReq,
      UserSkillUpgradeReq,
      UserSkillUpgradeSpeedReq,
      UserSkillCancelUpdateReq,
      SEND_USE_SKILL_REQUEST,
      UserSkillCompleteAck,
      MissionbarInfo,
      MissionbarUp,
      MissionbarRef,
      MissionbarComplete,
      ProtectInfo,
      ShopQuickBuyReq,
      ShopBuyReq,
      SEND_DEAL_EQUIP_REQUEST,
      SEND_EQUIP_REQUEST,
      DealGemstone,
      CombineGemstone,
      BuyEquipmentReq,
      FreshEquipmentReq,
      LuckyDrawReq,
      WishPollFresh,
      Wish,
      SignListReq,
      SignRewardReq,
      UserFriendInfoReq,
      FriendApplySendReq,
      FriendApplyHandleReq,
      FriendSearchReq,
      FriendAllianceReq,
      FriendDeleteReq,
      FaroriteList,
      Farorite,
      FaroriteRemove,
      FaroriteStatu,
      FriendApplySendPush,
      FriendApplyHandlePush,
      FriendDeletePush,
      USERMAILLISTREQ,
      USERREADMAILREQ,
      USERGIVEMAILREWARDREQ,
      USERDELMAILREQ,
      UserVipInfoReq,
      UserVipEndRes,
      UserVipActiveRes,
      UserVipAddExpRes,
      StartVipGuide,
      UserMarketInfoReq,
      AllianceUserListMakectInfoReq,
      UserAddMakectObjListReq,
      UserStartMarketReq,
      UserLookMarketReq,
      UserFinishMarketRes,
      UserBuyMarketTraderReq,
      UserLookMarketMoreReq,
      UserMonthCard,
      UserGiveMonthCardReward,
      UserRechargeGiftInfo,
      UserShowGift,
      GmAddResource,
      AskAllianceDepotReq,
      AskUserAllianceDepotReq,
      AllianceDepotBackRes,
      AllianceDepotDailyRes,
      TakeAllianceDepotDailyReq,
      SlotsInfo,
      PlayTurnTable,
      PlayBox,
      BoxDelete,
      SixDayTask,
      ReceiveSixDayReq,
      HospDeadMsgReq,
      ReadHospDeadMsgReq,
      DelHospDeadMsgReq,
      UserDragonInfoReq,
      UserGetEggReq,
      UserUseEggReq,
      UserGetDragonReq,
      UserSendDragonInfoReq,
      UserSendDragonReq,
      UserDelDragonReq,
      UserUseEggNowReq,
      UserUseEggPush,
      UserSendEggPush,
      RECHARGE_REQUIRE_DIAMOND,
      CommonResult,
      GOOGLE_CONSUME_VERIFY_REQUEST};
};

// Compares the declared size with a second literal, so the size cannot be changed in one place
// alone. It does not count initialisers: with too many the array itself fails to compile, and with
// too few the remaining elements are 0, which the range assertion below rejects.
static_assert(ProtoId::kAll.size() == 270, "ProtoId holds 270 ids");
// Both limits are inclusive and both are in use: LOGIN_ACCOUNT is 1001 and
// GOOGLE_CONSUME_VERIFY_REQUEST is 10000. An id outside them stops the build until the limit is
// widened, and an upper limit beyond 49999 would let ids into the range that UnitySocket::Parse
// counts as pushes.
static_assert(
    [] {
      // Walks the array and not the class, so a constant takes part in these checks only once it
      // is also listed in kAll.
      for (uint16_t v : ProtoId::kAll)
        if (v < 1001 || v > 10000) return false;
      return true;
    }(),
    "every ProtoId lies in 1001..10000, outside the server-push range");
// Holds the two names together: giving one of them a new number stops the build here. It also
// tells which pair the count in the next assertion refers to.
static_assert(ProtoId::BUILDING_COMMON == ProtoId::BUILDREF, "BUILDING_COMMON and BUILDREF share 1102");
// The assertion before shows that the shared pair exists, this one that there is no second.
// Together they mean that the 270 names stand for 269 different numbers.
static_assert(
    [] {
      // Counts unordered pairs of equal values; j starts after i, so an entry never meets itself
      // and a pair is counted once. Two names on one value give 1. A third name on 1102 would give
      // 3, and a second shared value elsewhere would give 2, and both fail the test for exactly 1.
      int pairs = 0;
      for (std::size_t i = 0; i < ProtoId::kAll.size(); ++i)
        for (std::size_t j = i + 1; j < ProtoId::kAll.size(); ++j)
          if (ProtoId::kAll[i] == ProtoId::kAll[j]) ++pairs;
      return pairs == 1;
    }(),
    "1102 is the only value two names share");
