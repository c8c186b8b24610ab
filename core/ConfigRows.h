/*
 * Declares row objects that ConfigManager builds in place, one per table line, and fills through
 * ReadData, next to constant classes that hold no state. Every number and flag in a row starts at
 * zero or false, so a row is well defined before it is read. Rows are handed out as shared
 * pointers to non-const objects from a cached table, so a change made through one holder is seen
 * by all others. RegisterConfigRowTypes must have run before the first table request.
 */
#pragma once
// The row classes of the core's own tables and the classes of named constants that native
// code and the scripts share. Rows read their fields by column name in ReadData.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ConfigBase.h"

// One building requirement.
struct QVBuildingLimitData {
  // QVBuildingConfig::ReadData sets 1 to 4 here, and the value decides which of the two numbers
  // below is in use.
  int32_t limitType = 0;
  // The text half of the requirement's column pair.
  std::string limitConditionId;
  // Filled for types 1 and 2; stays 0 for types 3 and 4.
  int32_t limitConditionLevel = 0;
  // Filled for types 3 and 4; stays 0 for types 1 and 2.
  int32_t limitConditionNum = 0;
  QVBuildingLimitData() = default;
  QVBuildingLimitData(int32_t type, std::string id, int32_t level, int32_t num)
      : limitType(type), limitConditionId(std::move(id)), limitConditionLevel(level), limitConditionNum(num) {}
  // Compares all four members, so the unused number takes part too; it matches because ReadData
  // sets it to 0.
  bool operator==(const QVBuildingLimitData&) const = default;
};

// One building level (a list table).
class QVBuildingConfig : public ConfigBase {
 public:
  // User-provided, so that building a row in place does not first zero all of it: every
  // member has its own initialiser.
  QVBuildingConfig() noexcept {}

  std::string id;
  std::string type;
  std::string cityZone;
  // Read from the column "destroyed".
  bool canBeDestroyed = false;
  int32_t priority = 0;
  bool unique = false;
  int32_t level = 0;
  // Holds none to five entries in column order, since pairs that could not be read are left out.
  std::vector<QVBuildingLimitData> limitArray;
  int32_t foodCost = 0, woodCost = 0, oreCost = 0, silverCost = 0;
  int32_t buildTime = 0;
  std::unordered_map<std::string, int32_t> benefitDic;  // left empty by the row
  // This and the next two arrays run in parallel: index i belongs to the columns benefit_id_,
  // benefit_value_ and benefit_display_ numbered i + 1. A slot is filled even when its columns are
  // empty, so positions stay aligned.
  std::array<std::string, 4> benefitNames;
  // The empty braces matter: the user-provided constructor does not zero members, so without them
  // the floats would start with indeterminate values.
  std::array<float, 4> benefitValues{};
  std::array<bool, 4> eachBenefitShow{};
  int32_t collectMin = 0;
  int32_t speedupGold = 0;
  int32_t heroExp = 0;
  int32_t power = 0;
  std::string imagePath;
  // Read from the column "loc_id".
  std::string nameKey;

  void ReadData() override;
};

// Building type names as plain C strings. Compare them with a std::string or by content; ==
// between two const char* compares addresses, not text.
class QVBuildingType {
 public:
  static constexpr const char* Farm = "farm";
  static constexpr const char* LumberMill = "lumber_mill";
  static constexpr const char* Mine = "mine";
  static constexpr const char* House = "house";
  static constexpr const char* Stronghold = "stronghold";
  static constexpr const char* Walls = "walls";
  static constexpr const char* Barracks = "barracks";
  static constexpr const char* Range = "range";
  static constexpr const char* Stables = "stables";
  static constexpr const char* Workshop = "workshop";
  static constexpr const char* Hospital = "hospital";
  static constexpr const char* Storehouse = "storehouse";
  static constexpr const char* University = "university";
  static constexpr const char* Forge = "forge";
  static constexpr const char* Watchtower = "watchtower";
  static constexpr const char* Marketplace = "marketplace";
  static constexpr const char* Embassy = "embassy";
  static constexpr const char* WarRally = "war_rally";
  static constexpr const char* Fortress = "fortress";
  static constexpr const char* Military_tent = "military_tent";
  static constexpr const char* Wish_well = "wish_well";
  static constexpr const char* Dragon_lair = "dragon_lair";
  static constexpr const char* Parade_ground = "parade_ground";
};

// Zone names as C strings, with the same rule for comparing as the building types.
class QVBuildingZone {
 public:
  static constexpr const char* Rural = "rural";
  static constexpr const char* Fixed = "fixed";
  static constexpr const char* Urban = "urban";
};

// One named game setting, keyed by id.
class QVGameConfig : public ConfigBase {
 public:
  // Returns a reference into the row, valid only while the row lives and until set_id changes it;
  // copy it to keep it longer.
  const std::string& id() const { return id_; }
  // Does not re-key a loaded table: ConfigMap holds its own copy of the key, so the row is still
  // found under the old id.
  void set_id(std::string v) { id_ = std::move(v); }
  std::string value;
  std::string valueSecond;
  void ReadData() override;

 private:
  // Private because the id is registered as a property through the accessors above, the form
  // GetMap needs for a key.
  std::string id_;
};

// One item (its table is used as a list).
class QVItemConfig : public ConfigBase {
 public:
  std::string id;
  std::string type;
  std::string category;
  int32_t priority = 0;
  int32_t value = 0;
  std::string image;
  // An integer, not a flag: ReadData uses ReadInt, so values other than 0 and 1 are kept.
  int32_t usable = 0;
  std::string buff;
  std::string description_pm;
  std::string loc_toast_id;
  // Kept as raw text; the row does not interpret them.
  std::string para1, para2, para3;
  int32_t usable_level = 0;
  std::string use_method;
  int32_t max_use_number = 0;
  int32_t quality = 0;
  std::string image_chip;
  // The only fractional column of the row, read with ReadFloat.
  float base_image_scaling = 0;
  void ReadData() override;
};

// An id with a whole-number volume, taken as it stands in the table without a range check here.
class audio_setupConfig : public ConfigBase {
 public:
  std::string id;
  int32_t volume = 0;
  void ReadData() override;
};

// One pre-login text; the further language columns stay in dataDic.
class PreLanguageConfig : public ConfigBase {
 public:
  std::string Keys;
  std::string Type;
  std::string English;
  void ReadData() override;
};

// Item ids as compile-time numbers for code that refers to one particular item. The list is not
// sorted and has gaps, so look for a number in the whole list before adding one.
class ItemId {
 public:
  static constexpr int32_t AdvancedMoveCity = 1040001;
  static constexpr int32_t WarHorn = 1040002;
  static constexpr int32_t Mnst = 1040003;
  static constexpr int32_t BuildChangePos = 1040004;
  static constexpr int32_t MarchAcc = 1040006;
  static constexpr int32_t MarchRecall = 1040007;
  static constexpr int32_t AdvancedMarchAcc = 1040008;
  static constexpr int32_t AdvancedMarchRecall = 1040009;
  static constexpr int32_t FiveAlmightyAcc = 1040101;
  static constexpr int32_t FiveBuildAcc = 1040201;
  static constexpr int32_t ChangeName = 1042501;
  static constexpr int32_t GoldOreAcc = 1041501;
  static constexpr int32_t SawmillAcc = 1041601;
  static constexpr int32_t QuarryAcc = 1041701;
  static constexpr int32_t IronOreAcc = 1041801;
  static constexpr int32_t AddCityDefence = 1042401;
  static constexpr int32_t MoveCity = 1041901;
  static constexpr int32_t AllianceMoveCity = 1042001;
  static constexpr int32_t LuckyCoin = 1043419;
  static constexpr int32_t LotteryTicket = 1043520;
  static constexpr int32_t CollectionBox = 1044101;
  // The one negative value, apart from the seven-digit ids above, so code treating ids as unsigned
  // or as array positions would break on it.
  static constexpr int32_t DiamondQueue = -100;
};

// Numbers that pick out one counter each. They have gaps, for example 7, 8 and 11, so they cannot
// serve as a dense array index.
class PlayerCountType {
 public:
  static constexpr int32_t rankLikeCount = 6;
  static constexpr int32_t BuyStrength = 9;
  static constexpr int32_t AtkNpc = 10;
  static constexpr int32_t NormalHeroRecruitFreeTime = 12;
  static constexpr int32_t LocalRingFightTime = 15;
  static constexpr int32_t CrossRingFightTime = 16;
  static constexpr int32_t RankFightTime = 17;
  static constexpr int32_t ExpeditionDayShopRefreshTimes = 18;
};

// Consecutive numbers from 201 to 206, with no entry for zero.
class DuckingId {
 public:
  static constexpr int32_t D_Recruit_Normal = 201;
  static constexpr int32_t D_Recruit_Advance = 202;
  static constexpr int32_t D_Player_Upgrade = 203;
  static constexpr int32_t D_Battle_Win = 204;
  static constexpr int32_t D_Battle_Fail = 205;
  static constexpr int32_t D_StartFight = 206;
};

// None is 0, the value a zero-initialised int32_t has, so an unset field reads as None.
class ArmyType {
 public:
  static constexpr int32_t None = 0;
  static constexpr int32_t Army0001 = 1020001;
};

// Values run from 1140100 to 1140900 in steps of 100, with 0 as None.
class MonsterRes {
 public:
  static constexpr int32_t None = 0;
  static constexpr int32_t JDS = 1140100;
  static constexpr int32_t TDWS = 1140200;
  static constexpr int32_t DLTJZ = 1140300;
  static constexpr int32_t JTJZX = 1140400;
  static constexpr int32_t BSBSJ = 1140500;
  static constexpr int32_t MGQS = 1140600;
  static constexpr int32_t TSX = 1140700;
  static constexpr int32_t AJZC = 1140800;
  static constexpr int32_t NC = 1140900;
};

// Registers ConfigBase and the row classes above (fields by name, the ConfigAttribute keys).
// Calling it again is harmless.
void RegisterConfigRowTypes();
