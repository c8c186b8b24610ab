#pragma once
// The one player of music and sound effects. Every sound is a pooled SoundEntity with its own
// scene object "Audio_<name>" and audio source. Sound effects are capped per name and in all
// (20), less important effects are evicted at the cap, music can be ducked under a sound, and a
// request whose clip is missing waits until the clip's bundle arrives. Main thread only.
//
// Manager walks check their index against the live list at every step and hold no reference
// across a callback, so a callback may play, stop or clear.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ConfigBase.h"
#include "engine/audio/AudioSource.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"

namespace engine {
class AssetBundle;
class AudioClip;
class GameObject;
class Transform;
}  // namespace engine

enum class SoundType : int32_t { Music = 0, Sound = 1 };

// A sound table row, read positionally: id, name, len, loop, volume (percent), priority, limit.
// Missing fields and numbers that do not parse read as 0 ("" for the name).
class SoundConfig : public IConfig {
 public:
  int32_t id = 0;
  std::string name;
  int32_t len = 0;
  bool loop = false;
  float volume = 0;
  int32_t priority = 0;
  int32_t limit = 0;
  void Init(const std::vector<std::string>& datas) override;
  // The row the manager makes for a sound played by name.
  static std::shared_ptr<SoundConfig> ForName(const std::string& name, bool loop);
};

namespace MusicId {
inline constexpr int32_t M_Login = 101, M_Castle = 102, M_Map = 103, M_Battle = 104, M_Castle_Bird = 105;
}

// The named sound ids, 301..376 in table order.
namespace SoundId {
enum : int32_t {
  ClickCommon = 301, ClickBack, ClickSecondBtn, ClickGrid, SelectBuilding, Constructing, BuildingUpgradeComplete,
  CastleUpgrade, CastleUpgradeComplete, ThaneUpgrade, DestroyBuilding, DestroyBuildingComplete, ClickTask,
  ClickInfomation, ClickPropPack, ClickAlliance, ClickChangeScene, ClickTaskTip, ClickChat, ClickThaneHead,
  ChangeThaneFigure, DrawComplete, IncreaseComplete, ErrorTip, Training, DrawArmy, Technologying,
  TechnologyComplete, Cureing, AddArrow, ProduceEquip, ClickThaneEquip, ClickTalent, DrawGold, DrawWood, DrawStone,
  DrawIron, DrawDiamond, UnderAttack, ReceiveChatInfo, ClickCastle, ClickTraining, ClickActivity, ClickWarehouse,
  ClickEmbassy, ClickHospital, ClickLaboratory, ClickMarket, ClickGamblingHouse, ClickArsenal, ClickHorn,
  ClickOverlook, ClickTower, ClickGoldOre, ClickSawmill, ClickWigwam, ClickQuarry, ClickIronOre, ClickWall,
  ClickFeaGrid, ClickResGrid, ClickMapDiamond, ClickAllianceBase, ClickAllianceFlag, ClickDrillGround, ClickMapArmy,
  ClickSpyArmy, ClickCollectArmy, ClickTradeArmy, HeroActive, HeroUpgrade, HeroUpQuality, CommonBuildingFunClick,
  ClickEmptyGround, ClickGrassland, ClickWaterSurface,
};
}  // namespace SoundId

// A sound's audio source: a weak handle that also keeps the source's address, so that the
// per-frame walk and the eviction sort tell a live source from a gone one (freed or destroyed)
// with two plain loads, without taking a reference. Main thread only, like the manager: no
// other thread can release the source between the two tests.
class SoundSource {
 public:
  SoundSource() = default;
  SoundSource(std::nullptr_t) {}
  SoundSource(const std::shared_ptr<engine::AudioSource>& s) : handle_(s), raw_(s.get()) {}

  std::shared_ptr<engine::AudioSource> lock() const { return handle_.lock(); }
  // The source while it is alive and not destroyed, else null.
  engine::AudioSource* get() const {
    return raw_ && !handle_.weak().expired() && !raw_->destroyed() ? raw_ : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }

 private:
  engine::Handle<engine::AudioSource> handle_;
  engine::AudioSource* raw_ = nullptr;
};

class SoundEntity {
 public:
  std::string id;
  SoundType type = SoundType::Sound;
  engine::Handle<engine::GameObject> soundObj;
  SoundSource source;
  float time = 0;  // end in real seconds since start-up; -1 while looping
  bool isPause = false;
  bool isRemove = false;
  float originalVolume = 1;
  std::function<void()> callBack;
  bool pooled = false;  // on the pool's stack
};

class SoundManager {
 public:
  using SoundCallBack = std::function<void()>;
  using Entity = std::shared_ptr<SoundEntity>;
  static constexpr float kMusicVolume = 0.2f;

  struct SoundStruct {
    std::string id;
    SoundType type = SoundType::Sound;
    bool loop = false;
    float volume = 1;
    float spatialBlend = 0;
    int32_t priority = 128;
    SoundCallBack callBack;
  };

  static SoundManager& Instance();
  static void ResetForTests();

  // ---- playing (each returns the new entity, or null) ------------------------------------
  // The play core.
  Entity Play(const std::string& id, SoundType type, bool loop, float volume, float pitch, float spatialBlend,
              int32_t priority, float delay, SoundCallBack callBack);
  Entity Play(const std::string& id, SoundType type, bool loop, float volume, float spatialBlend, int32_t priority,
              SoundCallBack callBack);
  // The hot-fix form: (id, type, loop, volume, spatialBlend, priority, delay, pitch, callBack).
  Entity PlayHotFix(const std::string& id, SoundType type, bool loop, float volume, float spatialBlend,
                    int32_t priority, float delay, float pitch, SoundCallBack callBack);
  Entity PlaySound(const std::shared_ptr<SoundConfig>& config, bool is3D, SoundCallBack callBack);
  Entity PlaySound(const std::shared_ptr<SoundConfig>& config, float delay, float pitch, bool is3D,
                   SoundCallBack callBack);
  Entity PlaySound(int32_t id, bool is3D, SoundCallBack callBack);
  Entity PlaySound(int32_t id, const engine::Vector3& position, SoundCallBack callBack);
  Entity PlaySound(const std::string& name, bool isLoop);
  Entity PlaySound(const std::string& name, float delay, float pitch);
  Entity PlayMusic(const std::shared_ptr<SoundConfig>& config, SoundCallBack callBack);
  Entity PlayMusic(int32_t id, SoundCallBack callBack);
  Entity PlayMusic(const std::string& name);
  Entity PlayOtherMusic(int32_t id, SoundCallBack callBack);
  Entity PlayDucking(int32_t id, SoundCallBack callBack);
  Entity PlayInChannel(const std::string& id, int32_t ch);

  // ---- stopping, pausing, volume ---------------------------------------------------------
  void Stop(SoundType type);
  void Stop(int32_t id);
  void Stop(const std::string& name);
  void Stop(const Entity& data);
  void StopChannel(int32_t ch);
  void Pause(SoundType type);
  void Pause(const std::string& id);
  void Play(SoundType type);  // resumes the paused sounds of the type
  void Volume(SoundType type, float value);
  void Volume(const std::string& id, float value);
  void SetMusicVolume(bool reduce);
  bool IsPlaying(const std::string& id) const;
  bool IsMusic() const { return isMusic_; }
  bool IsSound() const { return isSound_; }
  void SetIsMusic(bool on);
  void SetIsSound(bool on);

  // ---- upkeep ------------------------------------------------------------------------------
  void Update();
  void Clear();
  // A loaded sound bundle: plays the first waiting request of each clip it brings.
  void AddAB(const std::shared_ptr<engine::AssetBundle>& ab, const std::string& abName);
  void Init(const std::shared_ptr<engine::Transform>& parent) { transform_ = parent; }
  // Logs whether the file of every registered sound resource is in the persistent folder.
  void CheckUnDownloadSound() const;
  int32_t ActiveSoundCount() const;
  int32_t ActiveSoundCount(const std::string& key) const;

  // ---- state, read by tests and the Lua glue ---------------------------------------------
  int32_t soundNumLimit = 20;
  const std::vector<Entity>& sounds() const { return sounds_; }
  const std::vector<Entity>& pools() const { return pools_; }
  const std::vector<SoundStruct>& waitLoadSounds() const { return waitLoadSounds_; }
  const std::unordered_map<int32_t, std::string>& chDic() const { return chDic_; }
  // The entities registered under a name (null when the name was never played).
  const std::vector<Entity>* Registered(const std::string& name) const;

 private:
  std::shared_ptr<engine::AudioClip> GetResourceAudioClip(const std::string& id);
  Entity TakeEntity();
  void AddToPool(const Entity& e);
  void Forget(const Entity& e);
  void SortSounds();
  void InsertSound(const Entity& e);
  void PlayWaiting(const std::string& id);
  static bool Active(const SoundEntity& e);
  std::shared_ptr<SoundConfig> Row(int32_t id) const;
  std::shared_ptr<SoundConfig> NamedRow(const std::string& name, bool loop, bool updateLoop);

  bool isMusic_ = true;
  bool isSound_ = true;
  std::vector<Entity> pools_;
  std::unordered_map<std::string, std::vector<Entity>> soundDic_;
  std::vector<Entity> sounds_;
  engine::Handle<engine::Transform> transform_;
  std::vector<SoundStruct> waitLoadSounds_;
  std::unordered_map<std::string, std::shared_ptr<SoundConfig>> cfgDic_;
  std::unordered_map<std::string, std::shared_ptr<engine::AudioClip>> audioDic_;
  std::unordered_map<int32_t, std::string> chDic_;
  std::mt19937 random_{20240601u};
};
