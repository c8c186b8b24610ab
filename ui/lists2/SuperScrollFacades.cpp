/*
 * Starts recycled lists: the facade stores the caller's callbacks on the wrapper it points to,
 * then has that wrapper spawn items from a template at progress 0. Callbacks go in first because
 * the list wrapper already calls them while it spawns. The table facade catches errors and logs
 * them, while the other two let them reach the caller. The combined facade picks the wrapper and
 * template from a record and repositions its tables afterwards.
 */
#include "ui/lists2/SuperScrollFacades.h"

#include <exception>

#include "core/GameUtils.h"
#include "engine/widgets/UILayout.h"

using namespace engine;

namespace {
// How a delegate prints: its type name, nothing for none.
std::string DelegateText(const Callback& cb) { return cb ? "SuperScrollTableWrapper+OnItemRefresh" : ""; }
}  // namespace

void SuperScrollTableFacade::Run(const Callback& refresh, const Callback& click, int32_t dataSize) {
  try {
    auto w = wrapper.lock();
    if (!w) errors::NullReference();
    w->onItemRefresh = refresh;
    w->onItemClick = click;
    w->SpawnNewList(elementPrefab.lock(), dataSize, 0);
  } catch (const std::exception& e) {
    GameUtils::LogError(DelegateText(refresh) + " " + DelegateText(click));
    std::string message = e.what();
    // A script error is logged with its describe text instead of what().
    if (auto* se = dynamic_cast<const ScriptError*>(&e)) message = se->describe();
    // The stack trace part stays empty, and the debugger pause that follows on a device has
    // no counterpart in the headless engine.
    GameUtils::LogError(" " + message + " ");
  }
}

void SuperScrollTableFacade::Init(int32_t dataSize, Callback refresh, Callback click) {
  Run(refresh, click, dataSize);
}

void SuperScrollTableFacade::SetInit(int32_t dataSize, Callback refresh, Callback initFinished, Callback click) {
  try {
    auto w = wrapper.lock();
    if (!w) errors::NullReference();
    w->onItemInitFinish = std::move(initFinished);
  } catch (const std::exception& e) {
    GameUtils::LogError(DelegateText(refresh) + " " + DelegateText(click));
    GameUtils::LogError(std::string(" ") + e.what() + " ");
    // Stops here because Run would meet the same missing wrapper and log it a second time.
    return;
  }
  Run(refresh, click, dataSize);
}

void SuperScrollListFacade::Init(int32_t dataSize, Callback refresh, Callback click) {
  auto w = wrapper.lock();
  if (!w) errors::NullReference();
  w->onItemRefresh = std::move(refresh);
  w->onItemClick = std::move(click);
  w->SpawnNewList(elementPrefab.lock(), dataSize, 0);
}

void SuperScrollListFacade::SetInit(int32_t dataSize, Callback refresh, Callback initFinished, Callback click) {
  auto w = wrapper.lock();
  if (!w) errors::NullReference();
  // Has to be set before Init, since the wrapper calls it while building its items. Init leaves it
  // alone, so a later plain Init still uses it.
  w->onItemInitFinish = std::move(initFinished);
  Init(dataSize, std::move(refresh), std::move(click));
}

void SuperScrollTableAndListFacade::SetWrapper(int32_t index, std::shared_ptr<ScrollListWrapper> record) {
  // An index equal to the count is allowed and appends. Inserting below it shifts the later
  // records up by one, so their indexes change.
  if (index < 0 || index > static_cast<int32_t>(scrollListWrapper.size())) errors::ArgumentOutOfRange("index");
  scrollListWrapper.insert(scrollListWrapper.begin() + index, std::move(record));
}

void SuperScrollTableAndListFacade::SetInit(int32_t index, int32_t dataSize, Callback refresh, Callback initFinished,
                                            Callback click) {
  if (index < 0 || index >= static_cast<int32_t>(scrollListWrapper.size())) errors::ArgumentOutOfRange("index");
  const auto& record = scrollListWrapper[static_cast<size_t>(index)];
  // With a null record, or one whose wrapper or template is gone, no callback is stored but the
  // tables are still repositioned. An error from spawning leaves before that loop.
  if (record) {
    auto w = record->wrapper.lock();
    auto prefab = record->wrapperPrefab.lock();
    if (w && prefab) {
      w->onItemRefresh = std::move(refresh);
      w->onItemInitFinish = std::move(initFinished);
      w->onItemClick = std::move(click);
      w->SpawnNewList(prefab, dataSize, 0);
    }
  }
  for (auto& t : tables) {
    if (auto table = t.lock()) table->Reposition();
  }
}

void SuperScrollTableAndListFacade::RepositionTable(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(tables.size())) return;
  if (auto table = tables[static_cast<size_t>(index)].lock()) table->Reposition();
}
