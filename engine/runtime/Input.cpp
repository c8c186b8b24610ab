/*
 * Holds the touch, mouse and key state that game code polls during a frame, and changes it from a
 * queue of scheduled events. Inject, Schedule and LoadScript validate events and append them to
 * the queue; BeginFrame ages last frame's state and then applies the events that are due. A
 * control makes at most one transition per frame, so a press and its release land in different
 * frames and polling code sees both. One mutex guards the state and the queue, while logging and
 * pause notices wait until it is released.
 */
#include "engine/runtime/Input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "engine/value/ScriptError.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {
namespace {

// Sizes the mouse arrays and bounds CheckButton and the script parser. The Mouse0..Mouse6 entries
// in KeyNames, the range test in GetKey and the "0..6" in ScriptHelp must change with it.
constexpr int kMouseButtons = 7;

struct KeyName {
  KeyCode key;
  std::string name;
};

// KeyCode names first (KeyCodeName uses the first match), then the key-name spellings.
const std::vector<KeyName>& KeyNames() {
  // Filled on the first call; C++ runs this initializer once even when threads race to it. The
  // table is const afterwards, so it is read without the input mutex.
  static const std::vector<KeyName> names = [] {
    std::vector<KeyName> v = {
        {KeyCode::None, "None"},
        {KeyCode::Backspace, "Backspace"},
        {KeyCode::Tab, "Tab"},
        {KeyCode::Return, "Return"},
        {KeyCode::Pause, "Pause"},
        {KeyCode::Escape, "Escape"},
        {KeyCode::Space, "Space"},
        {KeyCode::Delete, "Delete"},
        {KeyCode::UpArrow, "UpArrow"},
        {KeyCode::DownArrow, "DownArrow"},
        {KeyCode::RightArrow, "RightArrow"},
        {KeyCode::LeftArrow, "LeftArrow"},
        {KeyCode::Insert, "Insert"},
        {KeyCode::Home, "Home"},
        {KeyCode::End, "End"},
        {KeyCode::PageUp, "PageUp"},
        {KeyCode::PageDown, "PageDown"},
        {KeyCode::RightShift, "RightShift"},
        {KeyCode::LeftShift, "LeftShift"},
        {KeyCode::RightControl, "RightControl"},
        {KeyCode::LeftControl, "LeftControl"},
        {KeyCode::RightAlt, "RightAlt"},
        {KeyCode::LeftAlt, "LeftAlt"},
        {KeyCode::Menu, "Menu"},
    };
    for (int i = 0; i < 10; ++i) v.push_back({static_cast<KeyCode>(48 + i), "Alpha" + std::to_string(i)});
    // Letter codes are lower-case ASCII while the names are upper-case: i = 2 gives code 99 with
    // the name "C".
    for (int i = 0; i < 26; ++i) v.push_back({static_cast<KeyCode>(97 + i), std::string(1, static_cast<char>('A' + i))});
    // Codes 282..293 become "F1".."F12", so the number in the name is one more than the offset.
    for (int i = 0; i < 12; ++i) v.push_back({static_cast<KeyCode>(282 + i), "F" + std::to_string(i + 1)});
    for (int i = 0; i < 7; ++i) v.push_back({static_cast<KeyCode>(323 + i), "Mouse" + std::to_string(i)});
    // Key-name spellings.
    for (int i = 0; i < 10; ++i) v.push_back({static_cast<KeyCode>(48 + i), std::to_string(i)});
    // Only spellings that differ by more than case are needed here; "escape" or "space" already
    // match the names above because ParseKeyCode ignores case.
    const std::pair<KeyCode, const char*> aliases[] = {
        {KeyCode::UpArrow, "up"},           {KeyCode::DownArrow, "down"},         {KeyCode::LeftArrow, "left"},
        {KeyCode::RightArrow, "right"},     {KeyCode::LeftShift, "left shift"},   {KeyCode::RightShift, "right shift"},
        {KeyCode::LeftControl, "left ctrl"}, {KeyCode::RightControl, "right ctrl"}, {KeyCode::LeftAlt, "left alt"},
        {KeyCode::RightAlt, "right alt"},   {KeyCode::Return, "enter"},           {KeyCode::PageUp, "page up"},
        {KeyCode::PageDown, "page down"},
    };
    for (const auto& [k, n] : aliases) v.push_back({k, n});
    return v;
  }();
  return names;
}

// ASCII-style comparison, byte by byte; strings of different length never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // can be, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

struct Pending {
  ScheduledInput s;
  uint64_t seq;
};

// The Held members last until a release, while the Down and Up members are edges that live for one
// frame and are cleared by BeginFrame. All access goes through `mutex`, which is not recursive:
// code holding it must not call a public Input method that locks.
struct InputState {
  std::mutex mutex;
  // Also contains the touches that ended or were canceled this frame, so that polling code can see
  // that phase; the next BeginFrame erases them.
  std::vector<Touch> touches;
  // In the order of scheduling, not sorted by frame or time; BeginFrame scans the whole list.
  std::vector<Pending> pending;
  uint64_t nextSeq = 0;
  int primaryFinger = -1;  // the finger mirrored to mouse button 0
  bool multiTouch = true;
  bool simulateMouse = true;
  Vector3 mousePos{};
  Vector3 frameStartMousePos{};  // where the mouse was when this frame began
  std::array<bool, kMouseButtons> mouseHeld{};
  std::array<bool, kMouseButtons> mouseDown{};
  std::array<bool, kMouseButtons> mouseUp{};
  // Sum of the scroll events applied in this frame.
  float scroll = 0;
  std::set<KeyCode> keysHeld, keysDown, keysUp;
};

InputState& In() {
  static InputState s;
  return s;
}

// Has to run before a button number is used as an index, because operator[] on std::array does not
// check bounds.
void CheckButton(int button) {
  if (button < 0 || button >= kMouseButtons) errors::Argument("Invalid mouse button index.");
}

KeyCode KeyByName(const std::string& name) {
  auto k = ParseKeyCode(name);
  if (!k) errors::Argument("Input Key named: " + name + " is unknown");
  return *k;
}

// The control an event changes, as a comparable key (kind class, id).
std::pair<int, int> ControlOf(const InputEvent& e) {
  using K = InputEvent::Kind;
  // Events with equal keys compete for the one transition per frame. The kinds of one finger share
  // a key, but two fingers do not: finger 0 is {0, 0}, finger 1 is {0, 1} and mouse button 0 is
  // {1, 0}, so these three can all change in the same frame.
  switch (e.kind) {
    case K::TouchDown:
    case K::TouchMove:
    case K::TouchUp:
    case K::TouchCancel:
      return {0, e.id};
    case K::MouseDown:
    case K::MouseUp:
      return {1, e.id};
    case K::MouseMove:
      return {2, 0};
    case K::Scroll:
      return {3, 0};
    case K::KeyDown:
    case K::KeyUp:
      return {4, static_cast<int>(e.key)};
    case K::Pause:
    case K::Resume:
      // Pause and resume share one key, so a pair that falls due together is spread over two
      // frames.
      return {6, 0};
  }
  return {5, 0};
}

// Moves and scrolls are not transitions: any number of them can be applied in one frame, and their
// effects add up.
bool IsTransition(const InputEvent& e) {
  using K = InputEvent::Kind;
  return e.kind == K::TouchDown || e.kind == K::TouchUp || e.kind == K::TouchCancel || e.kind == K::MouseDown ||
         e.kind == K::MouseUp || e.kind == K::KeyDown || e.kind == K::KeyUp || e.kind == K::Pause ||
         e.kind == K::Resume;
}

// Skips finished touches, which stay in the list until the next frame; a move that follows an up
// in the same frame therefore finds nothing. The pointer is valid only until `touches` gains or
// loses an element.
Touch* FindTouch(InputState& s, int finger) {
  for (auto& t : s.touches) {
    if (t.fingerId == finger && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return &t;
  }
  return nullptr;
}

// Decides whether a new finger is the first one. A touch that finished earlier in this frame does
// not count.
bool AnyActiveTouch(const InputState& s) {
  return std::any_of(s.touches.begin(), s.touches.end(), [](const Touch& t) {
    return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
  });
}

// Adds to the delta instead of replacing it, so several moves in one frame sum up: (100, 200) to
// (150, 260) to (160, 260) leaves a delta of (60, 60).
void MoveTouch(Touch& t, Vector2 to) {
  if (to.x == t.position.x && to.y == t.position.y) return;
  // A touch that began this frame keeps the Began phase and a zero delta even when it moves;
  // otherwise polling code would miss its start.
  if (t.phase != TouchPhase::Began) {
    t.deltaPosition = {t.deltaPosition.x + (to.x - t.position.x), t.deltaPosition.y + (to.y - t.position.y)};
    t.phase = TouchPhase::Moved;
  }
  t.position = to;
}

// Applies one due event; warnings are collected and logged after the lock is released.
void Apply(InputState& s, const ScheduledInput& si, std::vector<std::string>& warnings) {
  using K = InputEvent::Kind;
  const InputEvent& e = si.event;
  auto warn = [&](const std::string& m) {
    // ParseScript counts lines from 1, so a line of 0 means the event has no script position to
    // report.
    warnings.push_back("Input: " + m + (si.line > 0 ? " (script line " + std::to_string(si.line) + ")" : ""));
  };
  switch (e.kind) {
    case K::TouchDown: {
      // A second down for a finger that is already down changes nothing but the warning list.
      if (FindTouch(s, e.id)) {
        warn("finger " + std::to_string(e.id) + " is already down");
        return;
      }
      bool first = !AnyActiveTouch(s);
      if (!first && !s.multiTouch) return;  // further fingers are ignored without multi-touch
      // ValidateEvent refuses a TouchDown without a position, so the zero default is only a
      // fallback.
      Vector2 p = e.position.value_or(Vector2{});
      s.touches.push_back(Touch{e.id, p, {}, TouchPhase::Began, 1});
      // Only a finger that lands while no other is active drives the mouse. When it lifts, the
      // remaining fingers do not take over; the next primary is chosen once all are up.
      if (first && s.simulateMouse) {
        s.primaryFinger = e.id;
        s.mousePos = {p.x, p.y, 0};
        // If a MouseDown event already holds button 0, the touch moves the mouse but makes no
        // second down edge.
        if (!s.mouseHeld[0]) {
          s.mouseHeld[0] = true;
          s.mouseDown[0] = true;
        }
      }
      return;
    }
    case K::TouchMove:
    case K::TouchUp:
    case K::TouchCancel: {
      Touch* t = FindTouch(s, e.id);
      if (!t) {
        // A touch ignored at its start (multi-touch off) is ignored to its end.
        if (s.multiTouch) warn("finger " + std::to_string(e.id) + " is not down");
        return;
      }
      // Moves before the phase is set below, so a lift at a new position still updates position
      // and delta, and Ended then overrides Moved.
      if (e.position) MoveTouch(*t, *e.position);
      if (e.kind == K::TouchUp) t->phase = TouchPhase::Ended;
      if (e.kind == K::TouchCancel) t->phase = TouchPhase::Canceled;
      if (s.simulateMouse && s.primaryFinger == e.id) {
        s.mousePos = {t->position.x, t->position.y, 0};
        if (e.kind != K::TouchMove) {
          s.primaryFinger = -1;
          // The button may already have been released by a MouseUp event; then no further up edge
          // is made.
          if (s.mouseHeld[0]) {
            s.mouseHeld[0] = false;
            s.mouseUp[0] = true;
          }
        }
      }
      return;
    }
    case K::MouseDown: {
      // In range because ValidateEvent ran CheckButton before the event was queued.
      std::size_t b = static_cast<std::size_t>(e.id);
      if (e.position) s.mousePos = {e.position->x, e.position->y, 0};
      // The position above is taken even when the button is already held; only the edge is
      // suppressed.
      if (s.mouseHeld[b]) return;
      s.mouseHeld[b] = true;
      s.mouseDown[b] = true;
      return;
    }
    case K::MouseUp: {
      std::size_t b = static_cast<std::size_t>(e.id);
      if (e.position) s.mousePos = {e.position->x, e.position->y, 0};
      if (!s.mouseHeld[b]) return;
      s.mouseHeld[b] = false;
      s.mouseUp[b] = true;
      return;
    }
    case K::MouseMove:
      if (e.position) s.mousePos = {e.position->x, e.position->y, 0};
      return;
    case K::Scroll:
      s.scroll += e.amount;
      return;
    case K::KeyDown:
      // insert reports whether the key was new, so a repeated KeyDown for a held key does not
      // raise GetKeyDown again.
      if (s.keysHeld.insert(e.key).second) s.keysDown.insert(e.key);
      return;
    case K::KeyUp:
      // erase returns 0 for a key that was not held, and such a release leaves no up edge.
      if (s.keysHeld.erase(e.key) != 0) s.keysUp.insert(e.key);
      return;
    case K::Pause:
    case K::Resume:
      return;  // sent by BeginFrame once the lock is released
  }
}

// Runs before an event is queued, so the error reaches the caller that scheduled it rather than a
// later frame. Apply relies on these checks for button indexes and positions.
void ValidateEvent(const InputEvent& e) {
  using K = InputEvent::Kind;
  if (e.position && (!std::isfinite(e.position->x) || !std::isfinite(e.position->y))) {
    errors::Argument("input event position must be finite");
  }
  if (!std::isfinite(e.amount)) errors::Argument("input event amount must be finite");
  if ((e.kind == K::MouseDown || e.kind == K::MouseUp)) CheckButton(e.id);
  if ((e.kind == K::KeyDown || e.kind == K::KeyUp) && e.key == KeyCode::None) errors::Argument("input event needs a key");
  if ((e.kind == K::TouchDown || e.kind == K::TouchMove) && !e.position) errors::Argument("touch event needs a position");
  if (e.kind == K::MouseMove && !e.position) errors::Argument("mouse move needs a position");
}

bool Due(const ScheduledInput& s, int frame, double time) {
  switch (s.when) {
    case ScheduledInput::When::NextFrame:
      return true;
    case ScheduledInput::When::Frame:
      // Not an equality test: an event for frame 5 that is scheduled during frame 9 is applied at
      // the next BeginFrame instead of being lost.
      return frame >= s.frame;
    case ScheduledInput::When::Time:
      // Game time is a sum of frame deltas; a small tolerance keeps "t=1.5" on the frame at 1.5.
      return time + 1e-6 >= s.time;
  }
  return true;
}

// --- script parsing ---

std::vector<std::string_view> Words(std::string_view line) {
  // The results are views into `line` and die with its text. They are never empty, which lets
  // ParseScript call front() on the first one. Treating '\r' as a blank makes files with CRLF line
  // ends work.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The whole word must be consumed, so "12px" and an empty word fail. from_chars ignores the
// locale, so the decimal separator is always a point; it also accepts "inf" and "nan", which
// isfinite turns away.
std::optional<double> Number(std::string_view w) {
  double d = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), d);
  if (ec != std::errc() || p != w.data() + w.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// As with Number, trailing characters fail; a value that does not fit an int fails too, as
// from_chars reports it as out of range.
std::optional<int> Integer(std::string_view w) {
  int v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || p != w.data() + w.size()) return std::nullopt;
  return v;
}

}  // namespace

// Code 48 gives "Alpha0", as that entry precedes the alias "0". A code without an entry becomes
// its decimal number, for example "500", which ParseKeyCode does not read back.
std::string KeyCodeName(KeyCode k) {
  for (const auto& kn : KeyNames()) {
    if (kn.key == k) return kn.name;
  }
  return std::to_string(static_cast<int>(k));
}

// "None" is a valid name here and yields KeyCode::None; ParseScript rejects it separately.
std::optional<KeyCode> ParseKeyCode(std::string_view name) {
  for (const auto& kn : KeyNames()) {
    if (EqualsNoCase(name, kn.name)) return kn.key;
  }
  return std::nullopt;
}

InputEvent InputEvent::TouchDown(float x, float y, int finger) {
  InputEvent e;
  e.kind = Kind::TouchDown;
  e.id = finger;
  e.position = Vector2{x, y};
  return e;
}
InputEvent InputEvent::TouchMove(float x, float y, int finger) {
  InputEvent e = TouchDown(x, y, finger);
  e.kind = Kind::TouchMove;
  return e;
}
// Sets no position, so the touch ends where it last was; TouchUpAt moves it first.
InputEvent InputEvent::TouchUp(int finger) {
  InputEvent e;
  e.kind = Kind::TouchUp;
  e.id = finger;
  return e;
}
InputEvent InputEvent::TouchUpAt(float x, float y, int finger) {
  InputEvent e = TouchDown(x, y, finger);
  e.kind = Kind::TouchUp;
  return e;
}
InputEvent InputEvent::TouchCancel(int finger) {
  InputEvent e;
  e.kind = Kind::TouchCancel;
  e.id = finger;
  return e;
}
InputEvent InputEvent::MouseDown(int button, float x, float y) {
  InputEvent e;
  e.kind = Kind::MouseDown;
  e.id = button;
  e.position = Vector2{x, y};
  return e;
}
// Without a position the mouse stays where it is.
InputEvent InputEvent::MouseUp(int button) {
  InputEvent e;
  e.kind = Kind::MouseUp;
  e.id = button;
  return e;
}
InputEvent InputEvent::MouseMove(float x, float y) {
  InputEvent e;
  e.kind = Kind::MouseMove;
  e.position = Vector2{x, y};
  return e;
}
InputEvent InputEvent::Scroll(float amount) {
  InputEvent e;
  e.kind = Kind::Scroll;
  e.amount = amount;
  return e;
}
InputEvent InputEvent::KeyDown(KeyCode k) {
  InputEvent e;
  e.kind = Kind::KeyDown;
  e.key = k;
  return e;
}
InputEvent InputEvent::KeyUp(KeyCode k) {
  InputEvent e = KeyDown(k);
  e.kind = Kind::KeyUp;
  return e;
}

// Includes touches that ended or were canceled in this frame.
int Input::touchCount() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<int>(s.touches.size());
}

// Returns a copy, so later frames do not change it. An index is only good within a frame: erasing
// finished touches shifts the others, and fingerId is what identifies a touch over time.
Touch Input::GetTouch(int index) {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= s.touches.size()) errors::Argument("Index out of bounds.");
  return s.touches[static_cast<std::size_t>(index)];
}

bool Input::multiTouchEnabled() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.multiTouch;
}
// Affects only fingers that land later; touches already down can still move and lift.
void Input::setMultiTouchEnabled(bool enabled) {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.multiTouch = enabled;
}
bool Input::simulateMouseWithTouches() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.simulateMouse;
}
void Input::setSimulateMouseWithTouches(bool enabled) {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.simulateMouse = enabled;
}

Vector3 Input::mousePosition() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mousePos;
}

bool Input::GetMouseButton(int button) {
  CheckButton(button);
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mouseHeld[static_cast<std::size_t>(button)];
}
// Stays true until the next BeginFrame, so every caller within a frame gets the same answer.
bool Input::GetMouseButtonDown(int button) {
  CheckButton(button);
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mouseDown[static_cast<std::size_t>(button)];
}
bool Input::GetMouseButtonUp(int button) {
  CheckButton(button);
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mouseUp[static_cast<std::size_t>(button)];
}

// Events carry a single amount, reported as y; x is always 0.
Vector2 Input::mouseScrollDelta() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return {0, s.scroll};
}

bool Input::GetKey(KeyCode key) {
  int k = static_cast<int>(key);
  // Mouse codes are answered from the mouse arrays: Mouse2 becomes button 2. This has to return
  // before the lock below, as GetMouseButton takes the same mutex.
  if (k >= static_cast<int>(KeyCode::Mouse0) && k <= static_cast<int>(KeyCode::Mouse6)) {
    return GetMouseButton(k - static_cast<int>(KeyCode::Mouse0));
  }
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.keysHeld.count(key) != 0;
}
bool Input::GetKeyDown(KeyCode key) {
  int k = static_cast<int>(key);
  if (k >= static_cast<int>(KeyCode::Mouse0) && k <= static_cast<int>(KeyCode::Mouse6)) {
    return GetMouseButtonDown(k - static_cast<int>(KeyCode::Mouse0));
  }
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.keysDown.count(key) != 0;
}
bool Input::GetKeyUp(KeyCode key) {
  int k = static_cast<int>(key);
  if (k >= static_cast<int>(KeyCode::Mouse0) && k <= static_cast<int>(KeyCode::Mouse6)) {
    return GetMouseButtonUp(k - static_cast<int>(KeyCode::Mouse0));
  }
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.keysUp.count(key) != 0;
}
// The name is looked up on every call, and an unknown one raises an error instead of returning
// false.
bool Input::GetKey(const std::string& name) { return GetKey(KeyByName(name)); }
bool Input::GetKeyDown(const std::string& name) { return GetKeyDown(KeyByName(name)); }
bool Input::GetKeyUp(const std::string& name) { return GetKeyUp(KeyByName(name)); }

// A touch counts as well while it is mirrored to mouse button 0.
bool Input::anyKey() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return !s.keysHeld.empty() || std::find(s.mouseHeld.begin(), s.mouseHeld.end(), true) != s.mouseHeld.end();
}
bool Input::anyKeyDown() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return !s.keysDown.empty() || std::find(s.mouseDown.begin(), s.mouseDown.end(), true) != s.mouseDown.end();
}

// Same value as GetAxisRaw: key axes jump between -1, 0 and 1 without smoothing over frames.
float Input::GetAxis(const std::string& name) { return GetAxisRaw(name); }

float Input::GetAxisRaw(const std::string& name) {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto held = [&](KeyCode a, KeyCode b) { return s.keysHeld.count(a) != 0 || s.keysHeld.count(b) != 0; };
  if (name == "Horizontal") {
    // Opposite keys cancel out: RightArrow with A gives 1 - 1 = 0, while RightArrow with D is
    // still 1.
    return (held(KeyCode::RightArrow, KeyCode::D) ? 1.0f : 0.0f) - (held(KeyCode::LeftArrow, KeyCode::A) ? 1.0f : 0.0f);
  }
  if (name == "Vertical") {
    return (held(KeyCode::UpArrow, KeyCode::W) ? 1.0f : 0.0f) - (held(KeyCode::DownArrow, KeyCode::S) ? 1.0f : 0.0f);
  }
  if (name == "Mouse ScrollWheel") return s.scroll;
  // Movement within this frame: 100 at BeginFrame and a MouseMove to 130 give 30. It drops back to
  // 0 in the next frame without a move.
  if (name == "Mouse X") return s.mousePos.x - s.frameStartMousePos.x;
  if (name == "Mouse Y") return s.mousePos.y - s.frameStartMousePos.y;
  // Nothing is returned after this, so the call must not come back.
  errors::Argument("Input Axis " + name + " is not setup.");
}

// Goes through the queue like any other event, so the polled state does not change in the middle
// of a frame.
void Input::Inject(const InputEvent& e) {
  ScheduledInput s;
  s.when = ScheduledInput::When::NextFrame;
  s.event = e;
  Schedule(s);
}

void Input::Schedule(const ScheduledInput& si) { Schedule(std::vector<ScheduledInput>{si}); }

void Input::Schedule(const std::vector<ScheduledInput>& events) {
  // All events are checked before the first is queued, so one bad event leaves the queue as it
  // was.
  for (const auto& e : events) ValidateEvent(e.event);
  Application::InstallServiceHooks();
  auto& s = In();
  // Held for the whole loop, which keeps a batch together in the queue when several threads
  // schedule.
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& e : events) s.pending.push_back({e, s.nextSeq++});
}

// Includes due events that were put off because their control had already changed in that frame.
std::size_t Input::pendingCount() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.pending.size();
}

// Must run once per frame, after Time has published the new frame's values and before game code
// polls. A second call in the same frame would clear the edges and drop finished touches before
// they were seen.
void Input::BeginFrame() {
  const int frame = Time::frameCount();
  const double time = Time::timeAsDouble();
  // Collected under the lock and used after it: a log or pause handler that polls Input would
  // otherwise lock a mutex its own thread already holds.
  std::vector<std::string> warnings;
  std::vector<bool> pauses;
  {
    auto& s = In();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Age the previous frame's state.
    s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(),
                                   [](const Touch& t) {
                                     return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                   }),
                    s.touches.end());
    // Surviving touches start the frame as Stationary with no delta; a move applied below turns
    // them into Moved.
    for (auto& t : s.touches) {
      t.phase = TouchPhase::Stationary;
      t.deltaPosition = {};
    }
    s.mouseDown.fill(false);
    s.mouseUp.fill(false);
    s.keysDown.clear();
    s.keysUp.clear();
    s.scroll = 0;
    // Copied before any event is applied, otherwise "Mouse X" and "Mouse Y" would miss this
    // frame's moves.
    s.frameStartMousePos = s.mousePos;

    // Apply what is due, one state change per control per frame.
    std::set<std::pair<int, int>> changed, blocked;
    // Events that stay queued are collected in their old order, which the deferral below depends
    // on.
    std::vector<Pending> keep;
    for (auto& p : s.pending) {
      if (!Due(p.s, frame, time)) {
        keep.push_back(std::move(p));
        continue;
      }
      auto control = ControlOf(p.s.event);
      bool transition = IsTransition(p.s.event);
      // Once one event of a control is put off, its later ones wait too, so they cannot overtake
      // it. With down, up, move for finger 0 all due, the down is applied, the up is blocked by
      // `changed`, and the move is blocked by `blocked`.
      if (blocked.count(control) || (transition && changed.count(control))) {
        blocked.insert(control);
        // Its frame or time has been reached already, so from now on it simply waits for the next
        // frame.
        p.s.when = ScheduledInput::When::NextFrame;
        keep.push_back(std::move(p));
        continue;
      }
      if (p.s.event.kind == InputEvent::Kind::Pause || p.s.event.kind == InputEvent::Kind::Resume)
        pauses.push_back(p.s.event.kind == InputEvent::Kind::Pause);
      else
        Apply(s, p.s, warnings);
      // Marked even if Apply ignored the event, such as a down for a key already held; a following
      // up still waits a frame.
      if (transition) changed.insert(control);
    }
    s.pending = std::move(keep);
  }
  for (const auto& w : warnings) Debug::LogWarning(w);
  // Holds at most one entry, because pause and resume share a control. It is sent after all of
  // this frame's input is in place.
  for (bool paused : pauses) Application::SetPaused(paused);
}

// Only parses and queues nothing. The first bad line raises an error naming source and line, so
// the caller gets either every event or none.
std::vector<ScheduledInput> Input::ParseScript(const std::string& text, const std::string& source) {
  std::vector<ScheduledInput> out;
  std::istringstream in(text);
  std::string rawLine;
  int lineNo = 0;
  while (std::getline(in, rawLine)) {
    ++lineNo;
    auto words = Words(rawLine);
    // '#' starts a comment only as the first character of the first word; later in a line it is
    // read as an argument.
    if (words.empty() || words[0].front() == '#') continue;
    auto fail = [&](const std::string& m) { errors::Format(source + ":" + std::to_string(lineNo) + ": " + m); };
    ScheduledInput base;
    base.line = lineNo;
    std::string_view when = words[0];
    if (when.rfind("frame=", 0) == 0) {
      auto f = Integer(when.substr(6));
      if (!f || *f < 0) fail("bad frame number in '" + std::string(when) + "'");
      base.when = ScheduledInput::When::Frame;
      base.frame = *f;
    } else if (when.rfind("t=", 0) == 0) {
      auto t = Number(when.substr(2));
      if (!t || *t < 0) fail("bad time in '" + std::string(when) + "'");
      base.when = ScheduledInput::When::Time;
      base.time = *t;
    } else {
      fail("a line starts with frame=N or t=SECONDS");
    }
    if (words.size() < 2) fail("missing action");
    const std::string action(words[1]);
    // Relies on the check above that there are at least two words.
    std::vector<std::string_view> args(words.begin() + 2, words.end());
    // Like `finger` and `button`, indexes args without a check, so each action tests its argument
    // count first.
    auto num = [&](std::size_t i) {
      auto v = Number(args[i]);
      // The limit also keeps values that a float cannot hold away from the cast below.
      if (!v || std::fabs(*v) > 1e7) fail("bad number '" + std::string(args[i]) + "'");
      return static_cast<float>(*v);
    };
    auto finger = [&](std::size_t i) {
      auto v = Integer(args[i]);
      if (!v || *v < 0) fail("bad finger id '" + std::string(args[i]) + "'");
      return *v;
    };
    auto key = [&]() {
      if (args.empty()) fail(action + " needs a key name");
      std::string name;
      // Joins the remaining words with single spaces, so "left   shift" still matches the name
      // "left shift".
      for (std::size_t i = 0; i < args.size(); ++i) name += (i ? " " : "") + std::string(args[i]);
      auto k = ParseKeyCode(name);
      // None is refused here, where the message can name the line; ValidateEvent would refuse it
      // later without one.
      if (!k || *k == KeyCode::None) fail("unknown key '" + name + "'");
      return *k;
    };
    auto button = [&]() {
      auto v = Integer(args[0]);
      if (!v || *v < 0 || *v >= kMouseButtons) fail("bad mouse button '" + std::string(args[0]) + "'");
      return *v;
    };
    // Each event gets its own copy of the line's time and number, so both halves of a tap are due
    // together.
    auto push = [&](const InputEvent& e) {
      ScheduledInput s = base;
      s.event = e;
      out.push_back(s);
    };
    if (action == "down" || action == "move" || action == "tap") {
      if (args.size() != 2 && args.size() != 3) fail(action + " takes X Y [FINGER]");
      int f = args.size() == 3 ? finger(2) : 0;
      float x = num(0), y = num(1);
      if (action == "move") {
        push(InputEvent::TouchMove(x, y, f));
      } else {
        push(InputEvent::TouchDown(x, y, f));
        // Has the same due time as the down. For "frame=10 tap 540 960" BeginFrame applies the
        // down in frame 10 and puts the up off to frame 11.
        if (action == "tap") push(InputEvent::TouchUp(f));
      }
    } else if (action == "up") {
      // The argument count decides the meaning: "up 2" lifts finger 2, "up 100 200" lifts finger 0
      // at that point, and three arguments give both.
      if (args.size() > 3) fail("up takes [X Y] [FINGER]");
      if (args.size() == 0) push(InputEvent::TouchUp(0));
      if (args.size() == 1) push(InputEvent::TouchUp(finger(0)));
      if (args.size() >= 2) push(InputEvent::TouchUpAt(num(0), num(1), args.size() == 3 ? finger(2) : 0));
    } else if (action == "cancel") {
      if (args.size() > 1) fail("cancel takes [FINGER]");
      push(InputEvent::TouchCancel(args.empty() ? 0 : finger(0)));
    } else if (action == "mousedown") {
      if (args.size() != 3) fail("mousedown takes BUTTON X Y");
      push(InputEvent::MouseDown(button(), num(1), num(2)));
    } else if (action == "mouseup") {
      if (args.size() != 1 && args.size() != 3) fail("mouseup takes BUTTON [X Y]");
      InputEvent e = InputEvent::MouseUp(button());
      if (args.size() == 3) e.position = Vector2{num(1), num(2)};
      push(e);
    } else if (action == "mousemove") {
      if (args.size() != 2) fail("mousemove takes X Y");
      push(InputEvent::MouseMove(num(0), num(1)));
    } else if (action == "scroll") {
      if (args.size() != 1) fail("scroll takes D");
      push(InputEvent::Scroll(num(0)));
    } else if (action == "keydown") {
      push(InputEvent::KeyDown(key()));
    } else if (action == "keyup") {
      push(InputEvent::KeyUp(key()));
    } else if (action == "key") {
      KeyCode k = key();
      push(InputEvent::KeyDown(k));
      // Released one frame after the press, by the same deferral as a tap.
      push(InputEvent::KeyUp(k));
    } else if (action == "pause" || action == "resume") {
      if (!args.empty()) fail(action + " takes no arguments");
      InputEvent e;
      e.kind = action == "pause" ? InputEvent::Kind::Pause : InputEvent::Kind::Resume;
      push(e);
    } else {
      fail("unknown action '" + action + "'");
    }
  }
  return out;
}

void Input::LoadScript(const std::string& path) {
  // Binary mode leaves CRLF line ends in the text; Words drops the '\r'.
  std::ifstream in(path, std::ios::binary);
  if (!in) errors::IO("cannot read input script " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) errors::IO("cannot read input script " + path);
  // Parsed completely before anything is queued, so a script with a bad line has no effect. The
  // events are added to those already waiting.
  Schedule(ParseScript(ss.str(), path));
}

// A new member of InputState that carries over between frames needs a line here. nextSeq is left
// running.
void Input::ResetForTests() {
  auto& s = In();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.touches.clear();
  s.pending.clear();
  s.primaryFinger = -1;
  s.multiTouch = true;
  s.simulateMouse = true;
  s.mousePos = {};
  s.frameStartMousePos = {};
  s.mouseHeld.fill(false);
  s.mouseDown.fill(false);
  s.mouseUp.fill(false);
  s.scroll = 0;
  s.keysHeld.clear();
  s.keysDown.clear();
  s.keysUp.clear();
}

// Describes the grammar that ParseScript accepts, so an action or argument changed there must be
// changed here too.
std::string Input::ScriptHelp() {
  return "Input script: one event per line; blank lines and lines starting with '#' are ignored.\n"
         "  <when> <action> [arguments]\n"
         "  when:  frame=N   the frame whose number is N (or the next one, if N has passed)\n"
         "         t=S       the first frame whose game time is at least S seconds\n"
         "  actions (positions in screen pixels, origin bottom-left; F is a finger id, default 0):\n"
         "         down X Y [F]      a finger touches\n"
         "         move X Y [F]      it moves\n"
         "         up [X Y] [F]      it lifts (at its last position when none is given)\n"
         "         cancel [F]        the touch is canceled\n"
         "         tap X Y [F]       down now, up in the next frame\n"
         "         mousedown B X Y   mouse button B (0..6) pressed at (X, Y)\n"
         "         mouseup B [X Y]\n"
         "         mousemove X Y\n"
         "         scroll D          the scroll wheel moves by D\n"
         "         keydown NAME / keyup NAME\n"
         "         key NAME          pressed now, released in the next frame\n"
         "  NAME is a key code name (\"Escape\", \"A\", \"UpArrow\") or a key name (\"escape\", \"a\",\n"
         "  \"up\", \"left shift\"), case-insensitive. Example:\n"
         "    t=1.5 tap 540 960\n"
         "    frame=10 down 100 200\n"
         "    frame=12 move 150 260\n"
         "    frame=14 up\n"
         "    frame=20 key Escape\n";
}

}  // namespace engine
