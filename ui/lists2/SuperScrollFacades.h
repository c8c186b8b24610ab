#pragma once
// Thin components Lua screens use to start the recycled lists with a template and callbacks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"
#include "ui/lists2/SuperScrollListWrapper.h"
#include "ui/lists2/SuperScrollTableWrapper.h"

namespace engine {
class UITable;
}

// A plain record: a list wrapper and the template it shows (dataSize is kept, never read).
struct ScrollListWrapper {
  engine::Handle<engine::GameObject> wrapperPrefab;
  int32_t dataSize = 0;
  engine::Handle<SuperScrollListWrapper> wrapper;
};

class SuperScrollTableFacade : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "SuperScrollTableFacade"; }
  engine::Handle<SuperScrollTableWrapper> wrapper;
  engine::Handle<engine::GameObject> elementPrefab;

  // Sets the refresh and click callbacks (none without a click), then SpawnNewList(template,
  // data size, 0). Any error is caught and logged as two errors.
  void Init(int32_t dataSize, Callback refresh, Callback click = {});
  // Sets onItemInitFinish, then Init (the same catch).
  void SetInit(int32_t dataSize, Callback refresh, Callback initFinished, Callback click);

 private:
  void Run(const Callback& refresh, const Callback& click, int32_t dataSize);
};

class SuperScrollListFacade : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "SuperScrollListFacade"; }
  engine::Handle<SuperScrollListWrapper> wrapper;
  engine::Handle<engine::GameObject> elementPrefab;

  // As the table facade's Init, with errors passed on.
  void Init(int32_t dataSize, Callback refresh, Callback click = {});
  void SetInit(int32_t dataSize, Callback refresh, Callback initFinished, Callback click);
};

class SuperScrollTableAndListFacade : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "SuperScrollTableAndListFacade"; }
  std::vector<engine::Handle<engine::UITable>> tables;
  // Empty slots are null.
  std::vector<std::shared_ptr<ScrollListWrapper>> scrollListWrapper;

  // Inserts the record at index; ArgumentOutOfRangeException outside 0..count.
  void SetWrapper(int32_t index, std::shared_ptr<ScrollListWrapper> record);
  // Starts the record's list when it has a wrapper and a template, then repositions every
  // table. ArgumentOutOfRangeException (and nothing repositioned) for an index outside the list.
  void SetInit(int32_t index, int32_t dataSize, Callback refresh, Callback initFinished, Callback click);
  // Repositions the table at index when it exists.
  void RepositionTable(int32_t index);
};
