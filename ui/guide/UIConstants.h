/*
 * Gives names to fixed colours and integer ids, and wraps a font symbol as an emoji record. The
 * first three classes hold only compile-time constants and are used without an instance; EmojiVO
 * alone carries data. The ids are plain integers, so the compiler cannot tell one family from
 * another: TrackPointType::Task and GuideId::Guide_101 are both 101. A stored or passed id
 * therefore needs its family known from the context.
 */
#pragma once
// Named colours, red-dot kinds, tutorial step ids and the emoji record, for scripts and
// templates.
#include <cstdint>
#include <string>

#include "engine/math/Math.h"
#include "engine/widgets/BMSymbol.h"

// Named colours (alpha 1; the channels are byte values over 255).
class ColorId {
 public:
  // The f suffix matters: 130 / 255 in integers would be 0, while 130 / 255.0f is about 0.51.
  // Equal channels make a neutral grey.
  static constexpr engine::Color mColorGrey{130 / 255.0f, 130 / 255.0f, 130 / 255.0f, 1};
  // About (0.68, 0.17, 0.15), a muted red; mapPlayerRed is the pure one.
  static constexpr engine::Color mColorRed{173 / 255.0f, 44 / 255.0f, 38 / 255.0f, 1};
  // The same channels as redYellow. The two are separate constants, so changing one leaves the
  // other as it was.
  static constexpr engine::Color mColorOrange{247 / 255.0f, 222 / 255.0f, 162 / 255.0f, 1};
  // All channels at full value, which is plain white.
  static constexpr engine::Color mapPlayer{255 / 255.0f, 255 / 255.0f, 255 / 255.0f, 1};
  // Blue is at its maximum, with about 0.27 red and 0.70 green, giving a light blue.
  static constexpr engine::Color mapAlliancePlayer{70 / 255.0f, 179 / 255.0f, 255 / 255.0f, 1};
  static constexpr engine::Color mapMy{255 / 255.0f, 218 / 255.0f, 105 / 255.0f, 1};
  static constexpr engine::Color mapPlayerRed{255 / 255.0f, 0 / 255.0f, 0 / 255.0f, 1};
  static constexpr engine::Color InformationGreen{148 / 255.0f, 219 / 255.0f, 119 / 255.0f, 1};
  // Lighter than mColorGrey, about 0.66 against 0.51, and equal to tabGrey.
  static constexpr engine::Color InformationGrey{169 / 255.0f, 169 / 255.0f, 169 / 255.0f, 1};
  static constexpr engine::Color InformationRed{225 / 255.0f, 98 / 255.0f, 106 / 255.0f, 1};
  // Shares its channels with chatName; a new shade meant for both has to be entered twice.
  static constexpr engine::Color blackRed{82 / 255.0f, 25 / 255.0f, 0 / 255.0f, 1};
  // Equal to mColorGrey channel by channel, so comparing colours cannot tell which name was used.
  static constexpr engine::Color gary{130 / 255.0f, 130 / 255.0f, 130 / 255.0f, 1};
  static constexpr engine::Color whiteYellow{255 / 255.0f, 248 / 255.0f, 187 / 255.0f, 1};
  static constexpr engine::Color redYellow{247 / 255.0f, 222 / 255.0f, 162 / 255.0f, 1};
  // The darker of the tab pair: its red channel is about 0.61, where tabSelect has 1.
  static constexpr engine::Color tabNormal{156 / 255.0f, 123 / 255.0f, 52 / 255.0f, 1};
  static constexpr engine::Color tabSelect{255 / 255.0f, 244 / 255.0f, 190 / 255.0f, 1};
  static constexpr engine::Color tabGrey{169 / 255.0f, 169 / 255.0f, 169 / 255.0f, 1};
  static constexpr engine::Color chatName{82 / 255.0f, 25 / 255.0f, 0 / 255.0f, 1};
};

// Kinds of red-dot notification points.
class TrackPointType {
 public:
  // Each id is written out instead of counted up, so adding or removing a kind does not shift the
  // others. The hundreds digit separates blocks, with the task kinds at 101 to 103.
  static constexpr int32_t Task = 101;
  static constexpr int32_t MainTask = 102;
  static constexpr int32_t AchievementTask = 103;
  // The 200 block is not continuous: it runs from 201 to 207 and then jumps to 210, 220 and 230 to
  // 232. Code that walks the ids has to allow for the gaps.
  static constexpr int32_t MainInfo = 201;
  static constexpr int32_t Info = 202;
  static constexpr int32_t SystemInfo = 203;
  static constexpr int32_t PrivateInfo = 204;
  static constexpr int32_t SpyReportInfo = 205;
  static constexpr int32_t HospitalInfo = 206;
  static constexpr int32_t AllianceInvite = 207;
  static constexpr int32_t FriendInfo = 210;
  static constexpr int32_t WarReportInfo = 220;
  static constexpr int32_t Military = 230;
  static constexpr int32_t UnderAttack = 231;
  static constexpr int32_t ImperialMilitary = 232;
  static constexpr int32_t Package = 301;
  // This block runs without gaps from 401 to 406. The same numbers also occur as Guide_401 to
  // Guide_406, so the two families cannot share one lookup table keyed by the bare id.
  static constexpr int32_t Alliance = 401;
  static constexpr int32_t AllianceHelp = 402;
  static constexpr int32_t AllianceWelfare = 403;
  static constexpr int32_t AllianceJoinNotice = 404;
  static constexpr int32_t AllianceApplyMsg = 405;
  static constexpr int32_t AllianceManage = 406;
  static constexpr int32_t HarvestSkill = 501;
  // Nothing is defined between 501 and 801; from here the ids are consecutive up to 807, and none
  // of these seven is also a tutorial step.
  static constexpr int32_t ExpeditionFreeCount = 801;
  static constexpr int32_t RankInfo = 802;
  static constexpr int32_t RankLikeInfo = 803;
  static constexpr int32_t ChangeName = 804;
  static constexpr int32_t MainHead = 805;
  static constexpr int32_t Talent = 806;
  static constexpr int32_t Equipment = 807;
};

// Tutorial step ids: the number after Guide_ or Grid_, Grid_Other5 5 and Grid_Other7 7, except
// Guide_510, which shares 509 with Guide_509.
class GuideId {
 public:
  // The four-digit Grid ids lie far above the highest Guide id, 2412, so the two sets do not
  // collide.
  static constexpr int32_t Grid_9101 = 9101;
  static constexpr int32_t Grid_9104 = 9104;
  static constexpr int32_t Grid_9105 = 9105;
  static constexpr int32_t Grid_9201 = 9201;
  static constexpr int32_t Grid_9301 = 9301;
  static constexpr int32_t Grid_9302 = 9302;
  // The two single-digit ids are the lowest in the class, below Guide_101.
  static constexpr int32_t Grid_Other5 = 5;
  static constexpr int32_t Grid_Other7 = 7;
  // Steps come in blocks with gaps between them: 105 is followed by 201. Adding 1 to an id
  // therefore does not always give another defined step.
  static constexpr int32_t Guide_101 = 101;
  static constexpr int32_t Guide_102 = 102;
  static constexpr int32_t Guide_103 = 103;
  static constexpr int32_t Guide_104 = 104;
  static constexpr int32_t Guide_105 = 105;
  static constexpr int32_t Guide_201 = 201;
  static constexpr int32_t Guide_202 = 202;
  static constexpr int32_t Guide_203 = 203;
  static constexpr int32_t Guide_204 = 204;
  static constexpr int32_t Guide_205 = 205;
  static constexpr int32_t Guide_206 = 206;
  static constexpr int32_t Guide_207 = 207;
  // This block starts at 300, whereas the other three-digit blocks start at 1 within their
  // hundred, as 201 and 401 do.
  static constexpr int32_t Guide_300 = 300;
  static constexpr int32_t Guide_301 = 301;
  static constexpr int32_t Guide_302 = 302;
  static constexpr int32_t Guide_303 = 303;
  static constexpr int32_t Guide_304 = 304;
  static constexpr int32_t Guide_305 = 305;
  static constexpr int32_t Guide_306 = 306;
  static constexpr int32_t Guide_307 = 307;
  static constexpr int32_t Guide_401 = 401;
  static constexpr int32_t Guide_402 = 402;
  static constexpr int32_t Guide_403 = 403;
  static constexpr int32_t Guide_404 = 404;
  static constexpr int32_t Guide_405 = 405;
  static constexpr int32_t Guide_406 = 406;
  static constexpr int32_t Guide_407 = 407;
  static constexpr int32_t Guide_408 = 408;
  static constexpr int32_t Guide_409 = 409;
  static constexpr int32_t Guide_410 = 410;
  static constexpr int32_t Guide_411 = 411;
  static constexpr int32_t Guide_501 = 501;
  static constexpr int32_t Guide_502 = 502;
  static constexpr int32_t Guide_503 = 503;
  static constexpr int32_t Guide_504 = 504;
  static constexpr int32_t Guide_505 = 505;
  static constexpr int32_t Guide_506 = 506;
  static constexpr int32_t Guide_507 = 507;
  static constexpr int32_t Guide_508 = 508;
  static constexpr int32_t Guide_509 = 509;
  // Comparing with this name also matches Guide_509, and a switch cannot list both names, since
  // duplicate case values do not compile. The number 510 itself has no name here.
  static constexpr int32_t Guide_510 = 509;
  static constexpr int32_t Guide_601 = 601;
  static constexpr int32_t Guide_602 = 602;
  static constexpr int32_t Guide_603 = 603;
  static constexpr int32_t Guide_604 = 604;
  static constexpr int32_t Guide_605 = 605;
  static constexpr int32_t Guide_606 = 606;
  static constexpr int32_t Guide_607 = 607;
  static constexpr int32_t Guide_608 = 608;
  static constexpr int32_t Guide_609 = 609;
  static constexpr int32_t Guide_610 = 610;
  static constexpr int32_t Guide_701 = 701;
  static constexpr int32_t Guide_702 = 702;
  static constexpr int32_t Guide_703 = 703;
  static constexpr int32_t Guide_704 = 704;
  static constexpr int32_t Guide_705 = 705;
  static constexpr int32_t Guide_706 = 706;
  static constexpr int32_t Guide_707 = 707;
  static constexpr int32_t Guide_708 = 708;
  static constexpr int32_t Guide_709 = 709;
  // The four-digit Guide ids begin here, with 1001 to 1003 and then 1011 alone.
  static constexpr int32_t Guide_1001 = 1001;
  static constexpr int32_t Guide_1002 = 1002;
  static constexpr int32_t Guide_1003 = 1003;
  static constexpr int32_t Guide_1011 = 1011;
  static constexpr int32_t Guide_2035 = 2035;
  static constexpr int32_t Guide_2036 = 2036;
  // From here the tens digit marks a run and the last digit counts from 1 within it: 2311 to 2316
  // is one run, and 2321 to 2322 the next. The runs differ in length, from the single 2391 to the
  // seven of 2351 to 2357.
  static constexpr int32_t Guide_2301 = 2301;
  static constexpr int32_t Guide_2302 = 2302;
  static constexpr int32_t Guide_2311 = 2311;
  static constexpr int32_t Guide_2312 = 2312;
  static constexpr int32_t Guide_2313 = 2313;
  static constexpr int32_t Guide_2314 = 2314;
  static constexpr int32_t Guide_2315 = 2315;
  static constexpr int32_t Guide_2316 = 2316;
  static constexpr int32_t Guide_2321 = 2321;
  static constexpr int32_t Guide_2322 = 2322;
  static constexpr int32_t Guide_2331 = 2331;
  static constexpr int32_t Guide_2332 = 2332;
  static constexpr int32_t Guide_2333 = 2333;
  static constexpr int32_t Guide_2334 = 2334;
  static constexpr int32_t Guide_2335 = 2335;
  static constexpr int32_t Guide_2341 = 2341;
  static constexpr int32_t Guide_2342 = 2342;
  static constexpr int32_t Guide_2343 = 2343;
  static constexpr int32_t Guide_2344 = 2344;
  static constexpr int32_t Guide_2345 = 2345;
  static constexpr int32_t Guide_2346 = 2346;
  static constexpr int32_t Guide_2351 = 2351;
  static constexpr int32_t Guide_2352 = 2352;
  static constexpr int32_t Guide_2353 = 2353;
  static constexpr int32_t Guide_2354 = 2354;
  static constexpr int32_t Guide_2355 = 2355;
  static constexpr int32_t Guide_2356 = 2356;
  static constexpr int32_t Guide_2357 = 2357;
  static constexpr int32_t Guide_2361 = 2361;
  static constexpr int32_t Guide_2362 = 2362;
  static constexpr int32_t Guide_2363 = 2363;
  static constexpr int32_t Guide_2364 = 2364;
  static constexpr int32_t Guide_2365 = 2365;
  static constexpr int32_t Guide_2371 = 2371;
  static constexpr int32_t Guide_2372 = 2372;
  static constexpr int32_t Guide_2373 = 2373;
  static constexpr int32_t Guide_2374 = 2374;
  static constexpr int32_t Guide_2381 = 2381;
  static constexpr int32_t Guide_2382 = 2382;
  static constexpr int32_t Guide_2383 = 2383;
  static constexpr int32_t Guide_2384 = 2384;
  static constexpr int32_t Guide_2391 = 2391;
  static constexpr int32_t Guide_2401 = 2401;
  static constexpr int32_t Guide_2402 = 2402;
  static constexpr int32_t Guide_2411 = 2411;
  static constexpr int32_t Guide_2412 = 2412;
};

// An emoji of the bitmap font: its symbol (the key and the sprite).
class EmojiVO {
 public:
  // The symbol is taken by value and moved in, so a temporary can be handed over without a copy.
  // Being explicit, the constructor does not let a bare symbol turn into an emoji unnoticed, and
  // with no default constructor a record cannot exist without a symbol.
  explicit EmojiVO(engine::BMSymbol s) : symbol(std::move(s)) {}
  engine::BMSymbol symbol;
};
