/*
 * Moves pooled records along straight lines in real time. A caller takes a record from
 * MoveManager::Create, fills it with one of the SetData overloads, which also picks the step
 * function, and hands it to Add. Update then calls that step until the clock reaches endTime. End
 * lowers the state flag and runs the callback, and a later Update takes the stopped record out of
 * the list and pools it.
 */
#include "fx/MoveManager.h"

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Physics.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"

// ---- MoveEntity -------------------------------------------------------------------------

void MoveEntity::Start(const engine::Vector3& s, const engine::Vector3& e, float time, MoveCallBack cb, Value d) {
  startPos = s;
  endPos = e;
  callBack = std::move(cb);
  data = std::move(d);
  startTime = engine::Time::realtimeSinceStartup();
  endTime = startTime + time;
  state = true;
}

void MoveEntity::SetData(const std::shared_ptr<engine::Transform>& t, const engine::Vector3& s,
                         const engine::Vector3& e, float time, MoveCallBack cb, Value d) {
  target = t;
  // Points backwards, from end to start, and Move subtracts it. From x = 0 to 10 in 2 seconds
  // gives direction -1 and distance 10, so after 1 second x = 0 - (-1) * 10 * 1 / 2 = 5.
  const engine::Vector3 back = s - e;
  direction = back.normalized();
  distance = back.magnitude();
  OnMove = [this] { Move(); };
  Start(s, e, time, std::move(cb), std::move(d));
}

void MoveEntity::SetData(const std::shared_ptr<engine::CharacterController>& c, const engine::Vector3& s,
                         const engine::Vector3& e, float time, bool isSimpleMove, MoveCallBack cb, Value d) {
  character = c;
  const engine::Vector3 ahead = e - s;
  distance = ahead.magnitude();
  // A velocity: 6 units in 3 seconds give a speed of 2.
  direction = ahead.normalized() * (distance / time);
  if (isSimpleMove) {
    OnMove = [this] { CSMove(); };
  } else {
    OnMove = [this] { CMove(); };
  }
  Start(s, e, time, std::move(cb), std::move(d));
}

void MoveEntity::Clear() {
  OnMove = nullptr;
  state = false;
  target.reset();
  character.reset();
  callBack = nullptr;
  data = Value();
}

void MoveEntity::End() {
  // Lowered before the callback, so a callback that starts the record again leaves it running.
  state = false;
  // The callback may pool or reuse this record: it runs from its own copies.
  auto self = shared_from_this();
  if (auto cb = callBack) cb(self, Value(data));
}

void MoveEntity::Move() {
  if (!target) errors::NullReference();
  const float now = engine::Time::realtimeSinceStartup();
  if (now < endTime) {
    target->setLocalPosition(startPos - direction * distance * (now - startTime) / (endTime - startTime));
    return;
  }
  // Lands exactly on endPos, however late the last frame came.
  target->setLocalPosition(endPos);
  End();
}

bool MoveEntity::CharacterGone() {
  if (character && !character->destroyed() && character->gameObject()) return false;
  GameUtils::LogError("character.gameObject == null");
  state = false;
  return true;
}

void MoveEntity::CMove() {
  if (CharacterGone()) return;
  if (engine::Time::realtimeSinceStartup() < endTime) {
    // Move takes the displacement of one frame, whereas SimpleMove in CSMove takes the velocity
    // itself.
    character->Move(direction * engine::Time::deltaTime());
    return;
  }
  End();
}

void MoveEntity::CSMove() {
  if (CharacterGone()) return;
  if (engine::Time::realtimeSinceStartup() < endTime) {
    character->SimpleMove(direction);
    return;
  }
  End();
}

// ---- MoveManager ------------------------------------------------------------------------

namespace {
std::unique_ptr<MoveManager>& Slot() {
  static std::unique_ptr<MoveManager> p;
  return p;
}
}  // namespace

MoveManager& MoveManager::Instance() {
  auto& p = Slot();
  if (!p) p = std::make_unique<MoveManager>();
  return *p;
}

void MoveManager::ResetForTests() { Slot().reset(); }

std::shared_ptr<MoveEntity> MoveManager::Create() { return pool.Get(); }

void MoveManager::Add(const std::shared_ptr<MoveEntity>& data) { moveList.push_back(data); }

void MoveManager::Remove(const std::shared_ptr<MoveEntity>& data) {
  // The list is left alone, so indexes do not shift under a running Update.
  if (data) data->state = false;
}

void MoveManager::Clear() {
  auto list = std::move(moveList);
  moveList.clear();
  for (auto& m : list)
    if (m) pool.Add(m);
}

void MoveManager::Update() {
  for (size_t i = 0; i < moveList.size();) {
    // A copy keeps the record alive if its callback empties the list.
    std::shared_ptr<MoveEntity> m = moveList[i];
    if (!m || !m->state) {
      moveList.erase(moveList.begin() + static_cast<std::ptrdiff_t>(i));
      if (m) pool.Add(m);
      continue;
    }
    // Copied because a Clear of the record inside the callback would otherwise destroy the
    // function while it runs.
    if (auto step = m->OnMove) step();
    ++i;
  }
}
