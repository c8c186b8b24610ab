#pragma once
// DragPage: a horizontally paged view showing any number of logical pages through three
// recycled page objects (left, centre, right). A drag past pageWidth / pageOffWidth, or a
// quick flick, flips to the next or previous page; loop mode wraps at the ends, and the
// automatic mode flips every autoSpace seconds. Lua fills the page objects through the
// entity's data callback and hears every shown page through its end callback.
//
// UIDragDragPage lets controls inside a page start a page drag. Both listen to the UI camera's
// global drag notifications. While a page drag owns a horizontal gesture the process-wide
// scroll lock (UIScrollView::IsLock) is set.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"

namespace engine {
class BoxCollider;
class TweenPosition;
class UIPanel;
class UIWidget;
}  // namespace engine

// The callbacks and the panels a DragPage re-clips while it moves. Scripts hold it as a boxed
// host record (a script reference of this type).
class DragPageEntity : public ScriptRef {
 public:
  std::string describe() const override { return "DragPageEntity"; }
  // Absent when Create got no table.
  std::optional<std::vector<engine::Handle<engine::UIPanel>>> panelList;
  // No arguments.
  Callback endCallBack;
  // (page object transform, current page, original page); -1 stands for no page.
  Callback dataCallBack;

  // Copies the array's panels in order (null: no list). InvalidCastException for another kind
  // of argument or an element that is not a panel.
  static std::shared_ptr<DragPageEntity> Create(const Value& panels, Callback endCb, Callback dataCb);
};

class DragPage : public engine::MonoBehaviour {
 public:
  struct Page {
    engine::Handle<engine::GameObject> gameObject;
    engine::Handle<engine::Transform> transform;
    engine::Handle<engine::TweenPosition> tweenPos;
    engine::Handle<engine::UIWidget> widget;
    int32_t index = -1;
  };

  std::string typeName() const override { return "DragPage"; }

  float duration = 0.3f;
  float pageOffWidth = 3;
  float autoSpace = 3;

  // Stores the arguments and computes the slot positions. ArgumentNullException for a null
  // entity or a missing data callback.
  void SetData(std::shared_ptr<DragPageEntity> entity, int32_t maxPage, int32_t pageWidth, bool loopDragMode,
               bool autoPlayMode);
  // The entity boxed by Lua; InvalidCastException when it is not a DragPageEntity.
  void SetDataLua(const Value& entity, int32_t maxPage, int32_t pageWidth, bool loopDragMode, bool autoPlayMode);
  void SetPage(int32_t index);
  void SetShowPage();
  void SetPageData(int32_t slot, int32_t page);
  void RefreshData();
  void SetPageTween(bool isLeft);
  void SetPageNo(bool isLeft);
  void Adaptive(int32_t width, int32_t height);
  int32_t CurrentPage() const { return currentPage; }
  std::shared_ptr<engine::Transform> CurrentPageTF() const;
  void Clear();
  void ResetPage();
  static bool IsDragTarget(const std::shared_ptr<engine::GameObject>& go);

  // The drag notifications (the pointer is touch 0, else the mouse).
  void OnPageDragStart(const std::shared_ptr<engine::GameObject>& go);
  void OnPageDrag(const std::shared_ptr<engine::GameObject>& go, engine::Vector2 delta);
  void OnPageDragEnd(const std::shared_ptr<engine::GameObject>& go);

  // State for tests and scripts.
  const std::vector<Page>& pageList() const { return pages_; }
  const std::vector<engine::Vector2>& pagePos() const { return pagePos_; }
  bool isLock() const { return isLock_; }
  bool isMoving() const { return isMoving_; }
  bool isDrag() const { return isDrag_; }
  int32_t timeId() const { return timeId_; }
  float autoStartTime() const { return autoStartTime_; }
  // The automatic-flip step the timer runs every second.
  void AutoTick();

  void Awake() override;
  void OnDestroy() override;

 private:
  bool Usable(const char* what) const;
  engine::Vector2 Pointer() const;
  float Scale() const;
  int32_t Next(int32_t page) const;
  int32_t Previous(int32_t page) const;
  void LockCheck(const engine::Vector2& total);
  void MoveBy(const engine::Vector2& step);
  void SetPanelsClipping(bool constrainOnly);
  void PlayTween(bool isLeft);
  void ResetTween();
  void OnTweenEnd();
  void TweenTo(Page& page, const engine::Vector2& target);
  void MoveToSlot(Page& page, int32_t slot);
  void Unsubscribe();
  void CallData(const Page& page, int32_t current, int32_t original);

  std::shared_ptr<engine::GameObject> mGameObject;
  std::vector<Page> pages_;
  std::vector<engine::Vector2> pagePos_;
  std::shared_ptr<DragPageEntity> pageParam;
  int32_t maxPage = 0;
  int32_t pageWidth = 0;
  bool loopDragMode = false;
  bool autoPlayMode = false;
  bool isLock_ = false;
  bool isMoving_ = false;
  bool isDrag_ = false;
  float startTime = 0;
  int32_t currentPage = 0;
  float autoStartTime_ = 0;
  int32_t timeId_ = -1;
  engine::Vector2 downPos;
  engine::Vector2 currentPos;
  bool broken_ = false;  // fewer than three page objects
  int dragStartId_ = 0, dragId_ = 0, dragEndId_ = 0;
};

// Forwards the UI camera's drag notifications on its own object to the DragPage above it,
// with the page object (the nearest box collider above) as the dragged object.
class UIDragDragPage : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "UIDragDragPage"; }
  engine::Handle<engine::Transform> mTrans;
  engine::Handle<DragPage> mDragPage;
  engine::Handle<engine::GameObject> mPage;
  bool mStarted = false;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Setup();
  void Unsubscribe();
  int dragStartId_ = 0, dragId_ = 0, dragEndId_ = 0;
};
