#pragma once
// Timed straight-line moves: of a transform between two local positions (interpolated in real
// time), or of a character controller at a constant velocity, each with one callback at the
// end. Moves are pooled MoveEntity records, stepped by MoveManager.Update after every frame.
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "core/Pool.h"
#include "engine/math/Math.h"
#include "engine/value/Value.h"

namespace engine {
class CharacterController;
class Transform;
}  // namespace engine

class MoveEntity : public IClear, public IDispose, public std::enable_shared_from_this<MoveEntity> {
 public:
  using MoveCallBack = std::function<void(const std::shared_ptr<MoveEntity>& move, const Value& data)>;

  bool state = false;
  std::shared_ptr<engine::Transform> target;
  std::shared_ptr<engine::CharacterController> character;
  MoveCallBack callBack;
  Value data;
  engine::Vector3 startPos, endPos;
  // Transform moves: the unit vector from endPos to startPos; character moves: the velocity
  // from startPos to endPos in units per second.
  engine::Vector3 direction;
  float distance = 0;
  float startTime = 0, endTime = 0;
  std::function<void()> OnMove;

  // A transform move over `time` seconds of real time.
  void SetData(const std::shared_ptr<engine::Transform>& target, const engine::Vector3& startPos,
               const engine::Vector3& endPos, float time, MoveCallBack callBack, Value data);
  // A character move; SimpleMove (gravity added) when isSimpleMove, else Move.
  void SetData(const std::shared_ptr<engine::CharacterController>& character, const engine::Vector3& startPos,
               const engine::Vector3& endPos, float time, bool isSimpleMove, MoveCallBack callBack, Value data);
  void Clear() override;
  void Dispose() override {}

  void Move();
  // A controller whose object is gone logs "character.gameObject == null" once and ends the move
  // without its callback.
  void CMove();
  void CSMove();

 private:
  void Start(const engine::Vector3& startPos, const engine::Vector3& endPos, float time, MoveCallBack callBack,
             Value data);
  // The end of a move: state false, then the callback (the record may be pooled inside it).
  void End();
  bool CharacterGone();
};

class MoveManager {
 public:
  static MoveManager& Instance();
  static void ResetForTests();

  // A record from the pool (new when the pool is empty).
  std::shared_ptr<MoveEntity> Create();
  void Add(const std::shared_ptr<MoveEntity>& data);
  // Stops a running record without its callback; the next Update pools it.
  void Remove(const std::shared_ptr<MoveEntity>& data);
  // Every record back to the pool (cleared), the list emptied.
  void Clear();
  // After every frame: pools the stopped records and steps the others. Callbacks may add,
  // remove or clear: the walk checks its index against the live list at every step.
  void Update();

  std::vector<std::shared_ptr<MoveEntity>> moveList;
  Pool<MoveEntity> pool;
};
