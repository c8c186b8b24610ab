/*
 * Shows a long list through a limited pool of items. SpawnNewList sizes the pool from the view,
 * creates it in InitItems, assigns data in Resize and then scrolls. The first and last data lines
 * have fixed lines of their own, which keep the content's full extent, while the lines between
 * share a ring that UpdateLines moves and refills when the panel's clip region moves. Line
 * indexes, active counts and the ring start are the shared state: Resize sets them, UpdateLines
 * advances them, and refreshes and clicks read them to match items with data.
 */
#include "ui/lists2/SuperScrollListWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "core/GameUtils.h"
#include "engine/render/Physics.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "ui/lists2/ListSupport.h"

using namespace engine;

// ---- grid ---------------------------------------------------------------------------------

std::vector<std::shared_ptr<Transform>> SuperScrollListWrapper::InternalGrid::GetChildList() const {
  std::vector<std::shared_ptr<GameObject>> gos;
  if (!owner_) return {};
  for (const auto& go : owner_->transform()->childObjects()) {
    if (go && !go->destroyed()) gos.push_back(go);
  }
  // The order comes from the names, not from the child order, so item names must sort in slot
  // order; InitItems pads its numbers for this.
  std::stable_sort(gos.begin(), gos.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
  std::vector<std::shared_ptr<Transform>> out;
  for (const auto& go : gos) out.push_back(go->transform());
  return out;
}

void SuperScrollListWrapper::InternalGrid::Reposition() {
  auto children = GetChildList();
  int32_t x = 0, y = 0, maxX = 0, maxY = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    const int32_t slot = static_cast<int32_t>(i) % _maxPerLine;
    const int32_t line = static_cast<int32_t>(i) / _maxPerLine;
    // Horizontal: lines are columns; Vertical: lines are rows.
    x = arrangement == Arrangement::Horizontal ? line : slot;
    y = arrangement == Arrangement::Horizontal ? slot : line;
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    auto& t = children[i];
    const float z = t->localPosition().z;
    t->setLocalPosition({cellWidth * static_cast<float>(x), cellHeight * static_cast<float>(y), z});
  }
  // Moves the whole block so that its pivot lands on the origin. With cellWidth 100, maxX 2 and
  // po.x 0.5, fx is 100 and the columns end up at -100, 0 and 100.
  if (pivot != UIWidget::Pivot::TopLeft && !children.empty()) {
    const Vector2 po = UIWidget::PivotOffset(pivot);
    const float fx = mathf::LerpUnclamped(0.0f, cellWidth * static_cast<float>(maxX), po.x);
    const float fy = mathf::LerpUnclamped(cellHeight * static_cast<float>(maxY), 0.0f, po.y);
    for (auto& t : children) {
      // A spring pulls its object towards target, so the target is shifted; a shifted position
      // would be pulled back.
      if (auto sp = t->GetComponent<SpringPosition>()) {
        sp->target.x -= fx;
        sp->target.y -= fy;
      } else {
        Vector3 p = t->localPosition();
        p.x -= fx;
        p.y -= fy;
        t->setLocalPosition(p);
      }
    }
  }
  if (owner_ && owner_->onReposition) owner_->onReposition();
}

// ---- wrapper ------------------------------------------------------------------------------

std::shared_ptr<UIScrollView> SuperScrollListWrapper::ScrollView() {
  // The cached view is used until Clear or SpawnNewList drops it or it goes away, so a move under
  // another scroll view is not noticed before then.
  if (auto s = _scrollView.lock()) return s;
  auto s = gameObject()->GetComponentInParent<UIScrollView>(true);
  _scrollView = s;
  return s;
}

std::shared_ptr<UIPanel> SuperScrollListWrapper::Panel() {
  if (auto p = _panel.lock()) return p;
  auto s = ScrollView();
  if (!s) return nullptr;
  auto p = s->GetComponent<UIPanel>();
  _panel = p;
  return p;
}

int32_t SuperScrollListWrapper::DataLineSize() const {
  // Rounds up: 10 entries at 3 per line give (10 + 2) / 3 = 4 lines.
  if (_dataSize < 1) return 0;
  return (_dataSize + _grid._maxPerLine - 1) / _grid._maxPerLine;
}

int32_t SuperScrollListWrapper::ItemLineSize() const {
  return static_cast<int32_t>(_scrollLines.size()) + (_firstLine ? 1 : 0) + (_lastLine ? 1 : 0);
}

SuperScrollListWrapper::Axis SuperScrollListWrapper::ScrollAxis() {
  auto s = ScrollView();
  if (!s) return Axis::None;
  if (s->movement == UIScrollView::Movement::Horizontal) return Axis::Horizontal;
  if (s->movement == UIScrollView::Movement::Vertical) return Axis::Vertical;
  return Axis::None;
}

float SuperScrollListWrapper::LineDistance() {
  switch (ScrollAxis()) {
    case Axis::Horizontal: return _grid.cellWidth;
    case Axis::Vertical: return _grid.cellHeight;
    default: return 0;
  }
}

Vector3 SuperScrollListWrapper::LineDistanceVector() {
  switch (ScrollAxis()) {
    case Axis::Horizontal: return {_grid.cellWidth, 0, 0};
    case Axis::Vertical: return {0, _grid.cellHeight, 0};
    default: return Vector3::zero();
  }
}

int32_t SuperScrollListWrapper::RequiredLines() {
  const Axis axis = ScrollAxis();
  if (axis == Axis::None) return 0;
  auto p = Panel();
  if (!p) return 0;
  const Vector2 view = p->GetViewSize();
  const double size = axis == Axis::Horizontal ? view.x : view.y;
  // The magnitude is used because a negative cell size just lays the lines out in the opposite
  // direction. A view of 600 with cells of 100 needs 6 + 5 = 11 lines; two of them become the
  // fixed first and last lines, leaving 9 for the ring.
  const double cell = std::fabs(axis == Axis::Horizontal ? _grid.cellWidth : _grid.cellHeight);
  // A zero cell gives an infinite (or NaN) quotient: a checked error, never a conversion.
  return checked::ToInt32(std::floor(size / cell)) + 5;
}

Vector3 SuperScrollListWrapper::FirstItemPosition() const {
  if (!_firstLine || _firstLine->members.empty()) return Vector3::zero();
  if (auto t = _firstLine->members[0].tf.lock()) return t->localPosition();
  return Vector3::zero();
}

// The panel has to be found here, as this is where clip moves are tied to UpdateLines. The handler
// holds a weak pointer so that it does not keep the wrapper alive, and the panel is remembered so
// that OnDestroy unsubscribes from the same one.
void SuperScrollListWrapper::Awake() {
  auto p = Panel();
  if (!p) return;
  std::weak_ptr<SuperScrollListWrapper> weak = std::static_pointer_cast<SuperScrollListWrapper>(shared_from_this());
  clipMoveId_ = p->onClipMove.Add([weak](UIPanel&) {
    auto self = weak.lock();
    if (!self || self->destroyed()) return;
    lists2::RunLogged("SuperScrollListWrapper.UpdateLines", [&] { self->UpdateLines(); });
  });
  subscribedPanel_ = p;
}

void SuperScrollListWrapper::OnDestroy() {
  if (auto p = subscribedPanel_.lock()) p->onClipMove.Remove(clipMoveId_);
  subscribedPanel_.reset();
  clipMoveId_ = 0;
}

void SuperScrollListWrapper::SpawnNewList(const std::shared_ptr<GameObject>& prefab, int32_t dataSize,
                                          float startProgress) {
  // Forget the scroll view first (as Clear does) so the line count is taken from the current one;
  // a zero cell raises here, before anything is destroyed or created.
  _scrollView.reset();
  const int32_t lines = RequiredLines();
  Clear();
  InitItems(prefab, lines);
  Resize(dataSize);
  float p = startProgress;
  if (p < 0.0f) p = 0.0f;
  else if (p > 1.0f) p = 1.0f;
  SetProgress(p);
}

void SuperScrollListWrapper::Clear() {
  _scrollView.reset();
  for (auto& h : _items) {
    auto t = h.lock();
    if (!t) continue;
    auto go = t->gameObject();
    go->SetActive(false);
    // Destroyed objects stay in the graph until the end of the frame: detach them now so that
    // a second list built in the same frame only sees its own items.
    t->SetParent(nullptr, false);
    Object::Destroy(go);
  }
  _items.clear();
  _dataSize = 0;
  _firstLine.reset();
  _lastLine.reset();
  _scrollLinesIndexStart = -1;
  _scrollLineSize = 0;
  _scrollLines.clear();
}

void SuperScrollListWrapper::InitItems(const std::shared_ptr<GameObject>& prefab, int32_t n) {
  _prefab = prefab;
  const int32_t perLine = _grid._maxPerLine;
  const int64_t total64 = static_cast<int64_t>(perLine) * n;
  if (total64 > INT32_MAX) errors::Overflow("SuperScrollListWrapper: too many items");
  const int32_t total = static_cast<int32_t>(total64);
  // Padding to the width of the total keeps name order equal to creation order: with 33 items the
  // suffixes run from 00 to 32, whereas an unpadded 10 would sort before 2.
  const int digits = static_cast<int>(std::to_string(total).size());
  auto self = gameObject();
  std::weak_ptr<SuperScrollListWrapper> weak = std::static_pointer_cast<SuperScrollListWrapper>(shared_from_this());
  for (int32_t i = 0; i < total; ++i) {
    auto go = UITools::AddChild(self, prefab);
    if (!go) continue;
    go->SetActive(true);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", digits, i);
    go->setName(go->name() + buf);
    if (go->GetComponent<Collider>()) {
      UIEventListener::Get(go)->onClick = [weak](const std::shared_ptr<GameObject>& clicked) {
        auto w = weak.lock();
        if (!w || w->destroyed()) return;
        lists2::RunLogged("SuperScrollListWrapper.OnClick", [&] { w->OnClickItem(clicked); });
      };
    }
  }
  _grid.Reposition();
  _items.clear();
  // Read back through the grid so that _items has the order in which Reposition placed them; the
  // position in _items is the item index that callbacks receive.
  for (auto& t : _grid.GetChildList()) _items.emplace_back(t);

  auto member = [&](int32_t itemIndex) {
    Member m;
    if (itemIndex < static_cast<int32_t>(_items.size())) {
      m.tf = _items[static_cast<size_t>(itemIndex)];
      if (auto t = m.tf.lock()) m.Collector = lists2::FindCollector(t->gameObject());
    }
    m.itemIndex = itemIndex;
    return m;
  };
  auto makeLine = [&](int32_t firstItem, int32_t count, int32_t index) {
    Line l;
    l.index = index;
    for (int32_t k = 0; k < count; ++k) l.members.push_back(member(firstItem + k));
    return l;
  };
  if (n >= 1) _firstLine = makeLine(0, perLine, 0);
  if (n >= 2) _lastLine = makeLine(perLine * (n - 1), total - perLine * (n - 1), -1);
  if (n >= 3) {
    for (int32_t l = 1; l <= n - 2; ++l) _scrollLines.push_back(makeLine(perLine * l, perLine, -1));
  }
  if (onItemInitFinish) {
    Args collectors = Args::Empty();
    for (auto& h : _items) {
      auto t = h.lock();
      collectors.push_back(t ? lists2::CollectorValue(lists2::FindCollector(t->gameObject())) : Value());
    }
    onItemInitFinish(Args{Value(collectors)});
  }
}

namespace {
void SetMembersActive(SuperScrollListWrapper::Line& line) {
  for (size_t j = 0; j < line.members.size(); ++j) {
    if (auto t = line.members[j].tf.lock()) t->gameObject()->SetActive(static_cast<int32_t>(j) < line.activeCount);
  }
}
}  // namespace

void SuperScrollListWrapper::Resize(int32_t dataSize) {
  _dataSize = dataSize;
  // With 10 entries at 3 per line, L is 4: the first line shows 3 items, the last has index 3 and
  // shows 10 - 9 = 1, and two ring lines are active if the pool has them. With L 1 the last line
  // is switched off and the first line shows the whole data.
  const int32_t L = DataLineSize();
  const int32_t perLine = _grid._maxPerLine;
  if (_firstLine) {
    _firstLine->index = L < 1 ? -1 : 0;
    _firstLine->activeCount = std::max(0, std::min(_dataSize, perLine));
    SetMembersActive(*_firstLine);
  }
  if (_lastLine) {
    if (L < 2) {
      _lastLine->index = -1;
      _lastLine->activeCount = 0;
    } else {
      _lastLine->index = L - 1;
      _lastLine->activeCount = _dataSize - perLine * (L - 1);
    }
    SetMembersActive(*_lastLine);
    // Placed before UpdateLines, which reads the last line's position to find the direction the
    // list runs in.
    if (_lastLine->index >= 0) PlaceLine(*_lastLine);
  }
  _scrollLineSize = std::min(std::max(L - 2, 0), static_cast<int32_t>(_scrollLines.size()));
  for (size_t i = 0; i < _scrollLines.size(); ++i) {
    auto& line = _scrollLines[i];
    line.index = -1;
    line.activeCount = static_cast<int32_t>(i) < _scrollLineSize ? perLine : 0;
    SetMembersActive(line);
  }
  _scrollLinesIndexStart = -1;
  if (onItemRefresh) {
    if (_firstLine && _firstLine->index >= 0) RefillLine(*_firstLine);
    if (_lastLine && _lastLine->index >= 0) RefillLine(*_lastLine);
  }
  // The data behind an unchanged index may be new, so the flag makes the ring refill even where
  // nothing moved. It stays set if UpdateLines returns early.
  _forceRefresh = true;
  UpdateLines();
  if (auto s = ScrollView()) {
    s->InvalidateBounds();
    s->RestrictWithinBounds(s->dragEffect == UIScrollView::DragEffect::None, s->canMoveHorizontally(),
                            s->canMoveVertically());
  }
}

void SuperScrollListWrapper::SetProgress(float p) {
  auto s = ScrollView();
  if (!s) return;
  s->InvalidateBounds();
  s->SetDragAmount(p, p, false);
}

void SuperScrollListWrapper::PlaceLine(Line& line) {
  if (!_firstLine) return;
  // The position is derived from the first line rather than from the line's previous place, so
  // rounding errors do not add up. Index 7 with a cellHeight of -100 lies 700 below the first
  // line.
  const Vector3 step = LineDistanceVector() * static_cast<float>(line.index);
  for (size_t j = 0; j < line.members.size() && j < _firstLine->members.size(); ++j) {
    auto src = _firstLine->members[j].tf.lock();
    auto dst = line.members[j].tf.lock();
    if (src && dst) dst->setLocalPosition(src->localPosition() + step);
  }
}

void SuperScrollListWrapper::RefillMember(const Line& line, size_t j) {
  if (!onItemRefresh || j >= line.members.size()) return;
  const Member& m = line.members[j];
  const int32_t dataIndex = _grid._maxPerLine * line.index + static_cast<int32_t>(j);
  onItemRefresh(Args{lists2::CollectorValue(m.Collector), Value(dataIndex), Value(m.itemIndex)});
}

void SuperScrollListWrapper::RefillLine(const Line& line) {
  for (size_t j = 0; j < line.members.size() && static_cast<int32_t>(j) < line.activeCount; ++j) RefillMember(line, j);
}

void SuperScrollListWrapper::UpdateLines() {
  const Axis axis = ScrollAxis();
  if (axis == Axis::None || _scrollLineSize <= 0 || !_firstLine || !_lastLine || _scrollLines.empty()) return;
  auto p = Panel();
  if (!p) return;
  auto self = transform();
  const auto corners = lists2::PanelCornersIn(*p, *self);
  const bool hor = axis == Axis::Horizontal;
  auto lastTf = _lastLine->members.empty() ? nullptr : _lastLine->members[0].tf.lock();
  if (!lastTf) return;
  const Vector3 fp = FirstItemPosition();
  const float f = hor ? fp.x : fp.y;
  const float l = hor ? lastTf->localPosition().x : lastTf->localPosition().y;
  // Picks the clip edge on the side where the data begins: the top for a vertical list running
  // downwards, the bottom for one running upwards.
  float edge;
  if (hor) edge = l <= f ? corners[2].x : corners[0].x;
  else edge = l <= f ? corners[1].y : corners[0].y;
  // Counts whole lines from the first line to that edge. With the first line at 0, a cellHeight of
  // -100 and the edge at -350, (0 + 350) / 100 = 3.5 gives start 3.
  const double q = std::floor((static_cast<double>(f) - edge) / -static_cast<double>(LineDistance()));
  int32_t start = checked::ToInt32(q);
  // The engine's clamp: the lower bound first, then the upper one.
  const int32_t hi = _lastLine->index - _scrollLineSize;
  if (start < 1) start = 1;
  else if (start > hi) start = hi;
  if (start != _scrollLinesIndexStart || _forceRefresh) {
    _scrollLinesIndexStart = start;
    const int32_t ring = static_cast<int32_t>(_scrollLines.size());
    const int32_t r = (start - 1) % ring;
    for (int32_t i = 0; i < _scrollLineSize; ++i) {
      int32_t pos = r + i;
      if (pos >= _scrollLineSize) pos -= _scrollLineSize;
      if (pos < 0 || pos >= ring) continue;
      Line& line = _scrollLines[static_cast<size_t>(pos)];
      const int32_t want = start + i;
      if (line.index != want || _forceRefresh) {
        line.index = want;
        PlaceLine(line);
        RefillLine(line);
      }
    }
  }
  _forceRefresh = false;
}

void SuperScrollListWrapper::RefreshAllItems() {
  _forceRefresh = true;
  if (onItemRefresh) {
    if (_firstLine && _firstLine->index >= 0) RefillLine(*_firstLine);
    if (_lastLine && _lastLine->index >= 0) RefillLine(*_lastLine);
  }
  UpdateLines();
}

void SuperScrollListWrapper::RefreshSpecifiedItem(int32_t d) {
  if (!onItemRefresh || d < 0 || d >= _dataSize) return;
  const int32_t lineIndex = d / _grid._maxPerLine;
  const int32_t slot = d % _grid._maxPerLine;
  auto tryLine = [&](const Line& line) {
    if (line.index != lineIndex) return false;
    if (slot < line.activeCount) RefillMember(line, static_cast<size_t>(slot));
    return true;
  };
  if (_firstLine && tryLine(*_firstLine)) return;
  if (_lastLine && tryLine(*_lastLine)) return;
  for (int32_t i = 0; i < _scrollLineSize && i < static_cast<int32_t>(_scrollLines.size()); ++i) {
    if (tryLine(_scrollLines[static_cast<size_t>(i)])) return;
  }
}

void SuperScrollListWrapper::OnClickItem(const std::shared_ptr<GameObject>& go) {
  if (!onItemClick || !go) return;
  // The object is looked up at click time because a recycled item stands for different data as the
  // list scrolls.
  auto search = [&](const Line& line) {
    if (line.index < 0) return false;
    for (size_t j = 0; j < line.members.size() && static_cast<int32_t>(j) < line.activeCount; ++j) {
      auto t = line.members[j].tf.lock();
      if (!t || t->gameObject() != go) continue;
      const int32_t dataIndex = _grid._maxPerLine * line.index + static_cast<int32_t>(j);
      onItemClick(Args{lists2::CollectorValue(line.members[j].Collector), Value(dataIndex),
                       Value(line.members[j].itemIndex)});
      return true;
    }
    return false;
  };
  if (_firstLine && search(*_firstLine)) return;
  if (_lastLine && search(*_lastLine)) return;
  for (const auto& line : _scrollLines) {
    if (search(line)) return;
  }
}

void SuperScrollListWrapper::LocateSpecifiedItem(int32_t d) {
  if (d < 0 || d >= _dataSize || !_firstLine) return;
  auto s = ScrollView();
  auto p = Panel();
  if (!s || !p) return;
  auto pt = p->transform();
  // The clip centre moves into the clip offset.
  Vector4 region = p->baseClipRegion();
  Vector2 offset = p->clipOffset();
  offset.x += region.x;
  offset.y += region.y;
  region.x = 0;
  region.y = 0;
  p->setBaseClipRegion(region);
  p->setClipOffset(offset);

  const Vector3 local = FirstItemPosition() + LineDistanceVector() * static_cast<float>(d / _grid._maxPerLine);
  const Vector3 target = pt->InverseTransformPoint(transform()->TransformPoint(local));
  const Vector2 o(s->canMoveHorizontally() ? target.x : 0.0f, s->canMoveVertically() ? target.y : 0.0f);
  const Vector2 co = p->clipOffset();
  // The wanted line becomes the new clip centre. The panel moves by the opposite of the clip's
  // change, so the visible window stays where it is and the content slides: from offset 0 to -700,
  // the panel goes up by 700.
  pt->setLocalPosition(pt->localPosition() + Vector3(co.x - o.x, co.y - o.y, 0));
  p->setClipOffset(o);

  if (p->hasClipping() && s->restrictWithinPanel) {
    const Bounds& b = s->bounds();
    const Vector4 r = p->finalClipRegion();
    Vector2 half(r.z * 0.5f, r.w * 0.5f);
    if (p->clipping() == UIPanel::Clipping::SoftClip) {
      half.x -= p->clipSoftness.x;
      half.y -= p->clipSoftness.y;
    }
    const Vector2 rmin(r.x - half.x, r.y - half.y), rmax(r.x + half.x, r.y + half.y);
    // A positive dmin is a gap before the content and a negative dmax is content hidden past the
    // far edge; the shift closes the gap, but by no more than what is hidden. So 40 and -500 give
    // -40, while 40 and -25 give -25. Content that overflows both ends or fits inside is not
    // moved.
    auto correction = [](float dmin, float dmax) {
      if (dmin > 0 && dmax < 0) return -std::min(std::fabs(dmin), std::fabs(dmax));
      if (dmin < 0 && dmax > 0) return std::min(std::fabs(dmin), std::fabs(dmax));
      return 0.0f;
    };
    Vector3 c = Vector3::zero();
    if (s->canMoveHorizontally()) c.x = correction(b.min().x - rmin.x, rmax.x - b.max().x);
    if (s->canMoveVertically()) c.y = correction(b.min().y - rmin.y, rmax.y - b.max().y);
    pt->setLocalPosition(pt->localPosition() + c);
    const Vector2 now = p->clipOffset();
    p->setClipOffset({now.x - c.x, now.y - c.y});
  }
  // Ends motion left over from an earlier drag or spring, which would carry the view away from the
  // located line.
  s->currentMomentum = Vector3::zero();
  s->DisableSpring();
  s->UpdateScrollbars(false);
}
