/*
 * Plays sounds and music on pooled audio sources, with a limit per sound name and one for all
 * sound effects together. Every play ends in the longest Play overload, which finds the clip, sets
 * up an entity and enters it both in the list kept in eviction order and in the registry by name.
 * Stopping only marks an entity; Update later takes marked, finished and sourceless entities out,
 * pools them and runs the callbacks of those that were not stopped. Requests whose clip is missing
 * wait until AddAB brings in a bundle that names them.
 */
#include "fx/SoundManager.h"

#include <algorithm>

#include "core/ConfigManager.h"
#include "core/GameUtils.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "resources/AssetRecords.h"
#include "resources/AssetType.h"
#include "resources/FileUtils.h"
#include "resources/LoadManager.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

// ---- SoundConfig ----------------------------------------------------------------------------

void SoundConfig::Init(const std::vector<std::string>& datas) {
  // A missing column reads as empty text, and numbers that do not parse become 0, so a short row
  // still fills each field.
  auto field = [&](size_t i) -> std::string_view { return i < datas.size() ? std::string_view(datas[i]) : ""; };
  auto integer = [&](size_t i) { return ConfigBase::TryParseInt32(field(i)).value_or(0); };
  id = integer(0);
  name = std::string(field(1));
  len = integer(2);
  loop = integer(3) == 1;
  // The column holds a percentage: "80" becomes about 0.8.
  volume = ConfigBase::TryParseFloat(field(4)).value_or(0.0f) * 0.01f;
  priority = integer(5);
  limit = integer(6);
}

std::shared_ptr<SoundConfig> SoundConfig::ForName(const std::string& name, bool loop) {
  auto row = std::make_shared<SoundConfig>();
  // Gives a sound without a config row a single variant, full volume (100 becomes 1.0), priority
  // 255 and a limit of 999 at once.
  row->Init({"0", name, "1", loop ? "1" : "0", "100", "255", "999"});
  return row;
}

// ---- SoundManager ---------------------------------------------------------------------------

namespace {
std::unique_ptr<SoundManager>& Slot() {
  static std::unique_ptr<SoundManager> p;
  return p;
}

// A gone source sorts first; then the larger priority value, timed before looping, the
// earlier end first. A strict weak order over the live list.
bool EvictsBefore(const SoundManager::Entity& a, const SoundManager::Entity& b) {
  auto* sa = a->source.get();
  auto* sb = b->source.get();
  // With one source gone, that entity sorts first; with both gone neither does, as a strict order
  // needs.
  if (!sa || !sb) return !sa && sb;
  if (sa->priority() != sb->priority()) return sa->priority() > sb->priority();
  // A time of -1 marks a looping sound, which has no end to compare. At equal priority, one ending
  // at 103 goes before one ending at 110, and both before a loop.
  const bool ta = a->time != -1, tb = b->time != -1;
  if (ta != tb) return ta;
  return ta && a->time < b->time;
}
}  // namespace

SoundManager& SoundManager::Instance() {
  auto& p = Slot();
  if (!p) p = std::make_unique<SoundManager>();
  return *p;
}

void SoundManager::ResetForTests() { Slot().reset(); }

// Music, entities marked for removal and those whose source is gone take no place in the sound
// limits.
bool SoundManager::Active(const SoundEntity& e) {
  return e.source.get() != nullptr && !e.isRemove && e.type == SoundType::Sound;
}

int32_t SoundManager::ActiveSoundCount() const {
  int32_t n = 0;
  for (const auto& e : sounds_) n += Active(*e) ? 1 : 0;
  return n;
}

int32_t SoundManager::ActiveSoundCount(const std::string& key) const {
  int32_t n = 0;
  for (const auto& [name, list] : soundDic_) {
    // Matches by prefix so that numbered variants share one limit: the key "hit" counts "hit_1"
    // and "hit_3" together.
    if (name.compare(0, key.size(), key) != 0) continue;
    for (const auto& e : list) n += Active(*e) ? 1 : 0;
  }
  return n;
}

// The pointer leads into the registry and holds only until that name is erased. The list can be
// empty, since Forget removes entities but leaves the name.
const std::vector<SoundManager::Entity>* SoundManager::Registered(const std::string& name) const {
  auto it = soundDic_.find(name);
  return it == soundDic_.end() ? nullptr : &it->second;
}

std::shared_ptr<engine::AudioClip> SoundManager::GetResourceAudioClip(const std::string& id) {
  auto& rm = ResourceManager::Instance();
  // Loaded resources come first, then clips held from bundles, and only then a synchronous load.
  // The result is still null if that load brings no clip.
  if (rm.HasResource(id)) {
    if (auto clip = ResourceManager::GetResource<engine::AudioClip>(id)) return clip;
  }
  // Clips of bundles without a manifest are held here by AddAB.
  if (auto it = audioDic_.find(id); it != audioDic_.end() && it->second) return it->second;
  LoadManager::Instance().LoadSync(AssetType::Sound, id);
  return ResourceManager::GetResource<engine::AudioClip>(id);
}

SoundManager::Entity SoundManager::TakeEntity() {
  if (pools_.empty()) return std::make_shared<SoundEntity>();
  // A pooled entity keeps its game object and source, which Play uses again if they still exist.
  Entity e = std::move(pools_.back());
  pools_.pop_back();
  e->pooled = false;
  return e;
}

// The list is in eviction order after every play, so a re-sort mostly finds nothing to move:
// a list already in order is left as is (what a stable sort would leave).
void SoundManager::SortSounds() {
  if (!std::is_sorted(sounds_.begin(), sounds_.end(), EvictsBefore))
    std::stable_sort(sounds_.begin(), sounds_.end(), EvictsBefore);
}

// Appends e and sorts, as a stable sort of the list with e last would: while the list is in
// order, that puts e after every entry that does not evict after it.
void SoundManager::InsertSound(const Entity& e) {
  if (std::is_sorted(sounds_.begin(), sounds_.end(), EvictsBefore)) {
    // upper_bound puts the new entity behind its equals, so entities of the same rank stay in the
    // order they were played.
    sounds_.insert(std::upper_bound(sounds_.begin(), sounds_.end(), e, EvictsBefore), e);
    return;
  }
  sounds_.push_back(e);
  std::stable_sort(sounds_.begin(), sounds_.end(), EvictsBefore);
}

SoundManager::Entity SoundManager::Play(const std::string& id, SoundType type, bool loop, float volume, float pitch,
                                        float spatialBlend, int32_t priority, float delay, SoundCallBack callBack) {
  // A switched-off type is refused before the clip lookup, so it causes no load, is not queued and
  // its callback never runs.
  if ((type == SoundType::Sound && !isSound_) || (type == SoundType::Music && !isMusic_)) return nullptr;
  auto clip = GetResourceAudioClip(id);
  if (!clip) {
    // The waiting request keeps neither pitch nor delay; PlayWaiting starts it with 1 and 0. The
    // caller gets null although the sound may play later.
    waitLoadSounds_.push_back(SoundStruct{id, type, loop, volume, spatialBlend, priority, std::move(callBack)});
    GameUtils::LogWarning("Can not found sound: " + id);
    return nullptr;
  }
  Entity e = TakeEntity();
  e->id = id;
  e->type = type;
  e->isPause = false;
  e->isRemove = false;
  e->originalVolume = volume;
  e->callBack = std::move(callBack);
  // The end is an absolute time: at 100 seconds, a clip of 2.5 with a delay of 0.5 ends at 103.
  // Update compares it with the same clock.
  e->time = loop ? -1.0f : engine::Time::realtimeSinceStartup() + clip->length() + delay;
  auto obj = e->soundObj.lock();
  // A pooled entity's object may have been destroyed meanwhile. A new one is then made under the
  // manager's transform, and the old source handle is dropped with it.
  if (!obj) {
    obj = engine::GameObject::Create("Audio_" + id);
    if (auto parent = transform_.lock()) obj->transform()->SetParent(parent, false);
    e->soundObj = obj;
    e->source = nullptr;
  }
  // A reused object still carries the name of its last sound and was switched off by AddToPool.
  obj->setName("Audio_" + id);
  obj->SetActive(true);
  auto source = e->source.lock();
  if (!source) {
    source = obj->GetComponent<engine::AudioSource>();
    if (!source) source = obj->AddComponent<engine::AudioSource>();
    e->source = source;
  }
  // Each source property is set anew, because a reused source still has the values of its last
  // sound.
  source->setClip(clip);
  source->setVolume(volume);
  source->setPitch(pitch);
  source->loop = loop;
  source->setSpatialBlend(spatialBlend);
  source->setPriority(priority);
  if (delay > 0) {
    source->PlayDelayed(delay);
  } else {
    source->Play();
  }
  // Comes after the priority and end time are set, because the sort reads both.
  InsertSound(e);
  soundDic_[id].push_back(e);
  return e;
}

SoundManager::Entity SoundManager::Play(const std::string& id, SoundType type, bool loop, float volume,
                                        float spatialBlend, int32_t priority, SoundCallBack callBack) {
  return Play(id, type, loop, volume, 1.0f, spatialBlend, priority, 0.0f, std::move(callBack));
}

SoundManager::Entity SoundManager::PlayHotFix(const std::string& id, SoundType type, bool loop, float volume,
                                              float spatialBlend, int32_t priority, float delay, float pitch,
                                              SoundCallBack callBack) {
  return Play(id, type, loop, volume, pitch, spatialBlend, priority, delay, std::move(callBack));
}

SoundManager::Entity SoundManager::PlaySound(const std::shared_ptr<SoundConfig>& config, bool is3D,
                                             SoundCallBack callBack) {
  return PlaySound(config, 0.0f, 1.0f, is3D, std::move(callBack));
}

SoundManager::Entity SoundManager::PlaySound(const std::shared_ptr<SoundConfig>& config, float delay, float pitch,
                                             bool is3D, SoundCallBack callBack) {
  if (!config) return nullptr;
  // Checked with the base name, before a variant is picked, so the limit covers all variants of
  // the sound together.
  if (ActiveSoundCount(config->name) >= config->limit) return nullptr;
  std::string name = config->name;
  if (config->len > 1) {
    std::uniform_int_distribution<int32_t> pick(1, config->len);
    // With a len of 3 the name "hit" becomes "hit_1", "hit_2" or "hit_3", each equally likely.
    name += "_" + std::to_string(pick(random_));
  }
  const float blend = is3D ? 1.0f : 0.0f;
  int32_t count = ActiveSoundCount();
  if (count < soundNumLimit) {
    return Play(name, SoundType::Sound, config->loop, config->volume, pitch, blend, config->priority, delay,
                std::move(callBack));
  }
  // Sources may have gone since the last play: re-sort so that they are walked first.
  SortSounds();
  std::string warning = name + " " + std::to_string(count);
  for (size_t i = 0; i < sounds_.size() && count >= soundNumLimit; ++i) {
    SoundEntity& e = *sounds_[i];
    auto* source = e.source.get();
    // The list runs from large to small priority values, so the first smaller one ends the search.
    // For a new sound of 128, an entry of 200 is stopped, one of 128 is passed over and one of 64
    // ends the walk.
    if (source && source->priority() < config->priority) break;
    if (!source) {
      // Already silent: marked for the pool, but it was never counted as active.
      e.isRemove = true;
      continue;
    }
    // These entries free no place: marked ones and music were not counted, and a sound of equal
    // priority is not pushed out.
    if (e.isRemove || e.type == SoundType::Music || source->priority() == config->priority) continue;
    // Only marks the sound; its source is stopped by the next Update, while the new sound starts
    // at once.
    e.isRemove = true;
    warning += "\n  Stopped Sound Effect: " + e.id + ", Count: " + std::to_string(count);
    --count;
  }
  // Too few less important sounds were found, so the new one is refused.
  if (count >= soundNumLimit) return nullptr;
  GameUtils::LogWarning(warning);
  return Play(name, SoundType::Sound, config->loop, config->volume, pitch, blend, config->priority, delay,
              std::move(callBack));
}

std::shared_ptr<SoundConfig> SoundManager::Row(int32_t id) const {
  auto* cm = ConfigManager::Instance();
  if (!cm) return nullptr;
  return cm->GetConfigRow<int32_t, SoundConfig>(id);
}

SoundManager::Entity SoundManager::PlaySound(int32_t id, bool is3D, SoundCallBack callBack) {
  auto row = Row(id);
  if (!row) return nullptr;
  return PlaySound(row, is3D, std::move(callBack));
}

SoundManager::Entity SoundManager::PlaySound(int32_t id, const engine::Vector3& position, SoundCallBack callBack) {
  auto e = PlaySound(id, true, std::move(callBack));
  if (e) {
    // The position is set after the sound has started but within the same call. A refused or
    // queued sound has no entity to move.
    if (auto obj = e->soundObj.lock()) obj->transform()->setPosition(position);
  }
  return e;
}

std::shared_ptr<SoundConfig> SoundManager::NamedRow(const std::string& name, bool loop, bool updateLoop) {
  // The lookup adds an empty slot for a new name, which is then filled. The row is shared by later
  // calls with that name, so with updateLoop false the loop flag it already has stays in force.
  auto& row = cfgDic_[name];
  if (!row) {
    row = SoundConfig::ForName(name, loop);
  } else if (updateLoop) {
    row->loop = loop;
  }
  return row;
}

SoundManager::Entity SoundManager::PlaySound(const std::string& name, bool isLoop) {
  auto row = NamedRow(name, isLoop, true);
  // Playing by name restarts the sound: the earlier plays are marked first and so no longer count
  // towards the limits.
  if (soundDic_.count(name)) Stop(name);
  return PlaySound(row, false, nullptr);
}

SoundManager::Entity SoundManager::PlaySound(const std::string& name, float delay, float pitch) {
  auto row = NamedRow(name, false, false);
  if (soundDic_.count(name)) Stop(name);
  return PlaySound(row, delay, pitch, false, nullptr);
}

SoundManager::Entity SoundManager::PlayMusic(const std::shared_ptr<SoundConfig>& config, SoundCallBack callBack) {
  if (!config) return nullptr;
  // Must come before Play, since it marks all music in the list and would otherwise mark the new
  // track too.
  Stop(SoundType::Music);
  // Music started from a config object uses the fixed music volume, whereas the overload by id
  // takes the row's volume.
  return Play(config->name, SoundType::Music, config->loop, kMusicVolume, 1.0f, 0.0f, config->priority, 0.0f,
              std::move(callBack));
}

SoundManager::Entity SoundManager::PlayMusic(int32_t id, SoundCallBack callBack) {
  auto row = Row(id);
  // An unknown id returns before the stop, so the current music goes on.
  if (!row) return nullptr;
  Stop(SoundType::Music);
  return Play(row->name, SoundType::Music, row->loop, row->volume, 1.0f, 0.0f, row->priority, 0.0f,
              std::move(callBack));
}

SoundManager::Entity SoundManager::PlayMusic(const std::string& name) {
  return PlayMusic(NamedRow(name, true, false), nullptr);
}

SoundManager::Entity SoundManager::PlayOtherMusic(int32_t id, SoundCallBack callBack) {
  auto row = Row(id);
  if (!row) return nullptr;
  // Nothing is stopped here, so the track plays on top of the music already running.
  return Play(row->name, SoundType::Music, row->loop, row->volume, 1.0f, 0.0f, row->priority, 0.0f,
              std::move(callBack));
}

SoundManager::Entity SoundManager::PlayDucking(int32_t id, SoundCallBack) {
  SetMusicVolume(true);
  return PlaySound(id, false, [] { SoundManager::Instance().SetMusicVolume(false); });
}

SoundManager::Entity SoundManager::PlayInChannel(const std::string& id, int32_t ch) {
  if (ch > 0) {
    // The channel's earlier sound is stopped before the new name is recorded, as StopChannel
    // erases the entry. Channels of 0 or less are not tracked.
    StopChannel(ch);
    chDic_[ch] = id;
  }
  return PlaySound(id, false);
}

void SoundManager::Stop(SoundType type) {
  for (const auto& e : sounds_) {
    // The entity stays in the list until Update, so a stop is safe to call while the list is being
    // walked.
    if (e->type == type) e->isRemove = true;
  }
}

void SoundManager::Stop(int32_t id) {
  if (auto row = Row(id)) Stop(row->name);
}

void SoundManager::Stop(const std::string& name) {
  auto it = soundDic_.find(name);
  if (it == soundDic_.end()) return;
  for (const auto& e : it->second) e->isRemove = true;
  // The name leaves the registry at once, so IsPlaying is false straight after this call, though
  // the source runs until Update.
  soundDic_.erase(it);
}

void SoundManager::Stop(const Entity& data) {
  if (data) data->isRemove = true;
}

void SoundManager::StopChannel(int32_t ch) {
  if (ch <= 0) return;
  auto it = chDic_.find(ch);
  if (it == chDic_.end()) return;
  // Moved out first, because erasing the entry destroys the string that the iterator points to.
  const std::string name = std::move(it->second);
  chDic_.erase(it);
  Stop(name);
}

namespace {
void PauseEntity(SoundEntity& e) {
  auto source = e.source.lock();
  // An entity already paused or without a source is left alone, so isPause is set only on one that
  // Play(SoundType) can resume.
  if (e.isPause || !source) return;
  source->Pause();
  if (auto obj = e.soundObj.lock()) obj->SetActive(false);
  e.isPause = true;
}
}  // namespace

void SoundManager::Pause(SoundType type) {
  for (const auto& e : sounds_) {
    if (e->type == type) PauseEntity(*e);
  }
}

void SoundManager::Pause(const std::string& id) {
  if (auto* list = Registered(id)) {
    for (const auto& e : *list) PauseEntity(*e);
  }
}

void SoundManager::Play(SoundType type) {
  for (const auto& e : sounds_) {
    if (e->type != type || !e->isPause) continue;
    auto source = e->source.lock();
    if (!source) continue;
    // PauseEntity switched the object off, so it is made active again before its source plays.
    if (auto obj = e->soundObj.lock()) obj->SetActive(true);
    source->Play();
    e->isPause = false;
  }
}

void SoundManager::Volume(SoundType type, float value) {
  for (const auto& e : sounds_) {
    if (e->type != type) continue;
    // Changes only the source. originalVolume keeps the value given to Play, and SetMusicVolume
    // goes back to that one.
    if (auto* s = e->source.get()) s->setVolume(value);
  }
}

void SoundManager::Volume(const std::string& id, float value) {
  if (auto* list = Registered(id)) {
    for (const auto& e : *list) {
      if (auto* s = e->source.get()) s->setVolume(value);
    }
  }
}

void SoundManager::SetMusicVolume(bool reduce) {
  for (const auto& e : sounds_) {
    if (e->type != SoundType::Music) continue;
    // Works from originalVolume, not the present volume, so repeated calls do not add up: 0.8
    // becomes 0.4 and stays 0.4 until restored.
    if (auto* s = e->source.get()) s->setVolume(reduce ? e->originalVolume * 0.5f : e->originalVolume);
  }
}

bool SoundManager::IsPlaying(const std::string& id) const {
  if (auto* list = Registered(id)) {
    for (const auto& e : *list) {
      // Answers from the registry and the pause flag without asking the source, so a sound still
      // in its start delay counts as playing.
      if (!e->isPause) return true;
    }
  }
  return false;
}

void SoundManager::SetIsMusic(bool on) {
  isMusic_ = on;
  // Switching off stops what is playing; switching on again only allows new plays and resumes
  // nothing.
  if (!on) Stop(SoundType::Music);
}

void SoundManager::SetIsSound(bool on) {
  isSound_ = on;
  if (!on) Stop(SoundType::Sound);
}

void SoundManager::Forget(const Entity& e) {
  auto it = soundDic_.find(e->id);
  if (it == soundDic_.end()) return;
  auto& list = it->second;
  // Searches for this very entity: after Stop(name) and a new play, the list under that name
  // belongs to newer entities, and then nothing is removed.
  auto pos = std::find(list.begin(), list.end(), e);
  if (pos != list.end()) list.erase(pos);
}

void SoundManager::AddToPool(const Entity& e) {
  // Keeps an entity from entering the pool twice, which would hand one source to two sounds.
  if (e->pooled) return;
  if (auto source = e->source.lock()) {
    source->Stop();
    // Lets go of the clip, so an idle source does not hold on to it.
    source->setClip(nullptr);
  }
  if (auto obj = e->soundObj.lock()) obj->SetActive(false);
  e->isRemove = false;
  e->callBack = nullptr;
  e->pooled = true;
  pools_.push_back(e);
}

void SoundManager::Update() {
  const float now = engine::Time::realtimeSinceStartup();
  for (size_t i = 0; i < sounds_.size();) {
    {
      const SoundEntity& live = *sounds_[i];
      // An entity stays while it is unmarked, not past its end and still has a source. Loops have
      // a time of -1, so the test for a positive time keeps them from expiring.
      if (!live.isRemove && !(live.time > 0 && live.time < now) && live.source.get()) {
        ++i;
        continue;
      }
    }
    // Held by value from here: the callback may change the list.
    Entity e = sounds_[i];
    SoundCallBack callBack;
    // Taken out before AddToPool clears it. A sound that was stopped gets no callback.
    if (!e->isRemove) callBack = std::move(e->callBack);  // ended by itself (or its source went)
    // The next entity moves into index i, so i is not advanced.
    sounds_.erase(sounds_.begin() + static_cast<std::ptrdiff_t>(i));
    Forget(e);
    AddToPool(e);
    // Runs last, when the entity is out of the list and back in the pool, so a callback may start
    // a new sound and even get the same entity.
    if (callBack) callBack();
  }
}

namespace {
void DestroyEntityObject(SoundEntity& e) {
  if (auto source = e.source.lock()) {
    source->Stop();
    source->setClip(nullptr);
  }
  e.source = nullptr;
  if (auto obj = e.soundObj.lock()) engine::Object::DestroyImmediate(obj);
  e.soundObj = nullptr;
}
}  // namespace

void SoundManager::Clear() {
  soundDic_.clear();
  // Swapped out first: nothing a destroy hook does can reach the list being walked.
  std::vector<Entity> live;
  live.swap(sounds_);
  for (const auto& e : live) {
    DestroyEntityObject(*e);
    // Callers may still hold these entities, so they are left unmarked and without a callback.
    // They do not go to the pool, and their callbacks are not run.
    e->isRemove = false;
    e->callBack = nullptr;
  }
  // Pooled entities stay in the pool without objects; Play creates new ones when it takes them.
  for (const auto& e : pools_) DestroyEntityObject(*e);
  audioDic_.clear();
  waitLoadSounds_.clear();
}

void SoundManager::PlayWaiting(const std::string& id) {
  auto it = std::find_if(waitLoadSounds_.begin(), waitLoadSounds_.end(),
                         [&](const SoundStruct& s) { return s.id == id; });
  if (it == waitLoadSounds_.end()) return;
  SoundStruct s = std::move(*it);
  // Removed before playing, because Play adds the request again if the clip is still missing. One
  // call starts only the first request waiting under this name.
  waitLoadSounds_.erase(it);
  Play(s.id, s.type, s.loop, s.volume, 1.0f, s.spatialBlend, s.priority, 0.0f, std::move(s.callBack));
}

void SoundManager::AddAB(const std::shared_ptr<engine::AssetBundle>& ab, const std::string& abName) {
  if (!ab) return;
  if (auto manifest = std::dynamic_pointer_cast<engine::DataAsset>(ab->LoadAsset("manifest"))) {
    std::vector<std::string> names;
    try {
      // The names are all read before any sound starts, so a manifest that fails to parse plays
      // nothing.
      for (const auto& d : AssetAB::FromJson(manifest->data()).datas) names.push_back(d.name);
    } catch (const std::exception& e) {
      engine::Debug::LogError("manifest of " + abName + ": " + e.what());
      return;
    }
    for (const auto& name : names) PlayWaiting(name);
    return;
  }
  // Stored before PlayWaiting, whose clip lookup searches this map.
  if (auto clip = std::dynamic_pointer_cast<engine::AudioClip>(ab->LoadAsset(abName))) audioDic_[abName] = clip;
  PlayWaiting(abName);
}

void SoundManager::CheckUnDownloadSound() const {
  for (const auto& [id, rc] : ResourceManager::Instance().ResourceDic()) {
    if (!rc || rc->resType != ResourceType::Sound) continue;
    const bool exists = FileUtils::Exists(FileUtils::PersistentDataPath(rc->resPathWithMd5(), false));
    // Logs each sound resource with True or False for whether its file exists in the persistent
    // data folder, so present files are listed too.
    engine::Debug::LogError(id + " " + (exists ? "True" : "False"));
  }
}
