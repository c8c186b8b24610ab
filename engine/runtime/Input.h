#pragma once
// Touches, mouse, keys and axes, fed by injected events (tests, or an input script given to
// the client). Events take effect at the start of the frame they are due in (the frame-begin
// hook advances the state); Down and Up are true for exactly that frame. A touch goes
// Began -> Moved/Stationary -> Ended (or Canceled) over frames; an ended touch is still
// counted in its last frame and gone in the next.
//
// Within one frame a control (a finger, a mouse button, a key) changes state at most once:
// an up that arrives in the frame its down took effect waits for the next frame (and so do
// the events after it for that control), so a tap is seen down in one frame and up in the next.
//
// With simulateMouseWithTouches (on by default) the first finger down also drives mouse
// button 0 and the mouse position, as on a phone.
//
// Input script: one event per line; blank lines and lines starting with '#' are ignored.
//   <when> <action> [arguments]
//   when:  frame=N   the frame whose Time.frameCount is N (or the next one, if N has passed)
//          t=S       the first frame whose game time is at least S seconds
//   actions (positions in screen pixels, origin bottom-left; F is a finger id, default 0):
//          down X Y [F]          a finger touches
//          move X Y [F]          it moves
//          up [X Y] [F]          it lifts (at its last position when none is given)
//          cancel [F]            the touch is canceled
//          tap X Y [F]           down now, up in the next frame
//          mousedown B X Y       mouse button B (0..6) pressed at (X, Y)
//          mouseup B [X Y]
//          mousemove X Y
//          scroll D              scroll wheel moves by D ("Mouse ScrollWheel" reads D that frame)
//          keydown NAME / keyup NAME
//          key NAME              pressed now, released in the next frame
//          pause / resume        the app goes to the background / comes back
//                                (Application::SetPaused, after the frame's input is applied)
//   NAME is a KeyCode name ("Escape", "A", "UpArrow") or a key name ("escape", "a", "up",
//   "left shift"), case-insensitive.
// Example:
//   t=1.5 tap 540 960
//   frame=10 down 100 200
//   frame=12 move 150 260
//   frame=14 up
//   frame=20 key Escape
//
// Axes: "Horizontal" (-1 left arrow / A, +1 right arrow / D), "Vertical" (-1 down arrow / S,
// +1 up arrow / W) read the held keys without smoothing; "Mouse ScrollWheel" is this frame's
// scroll amount; "Mouse X" and "Mouse Y" are the mouse's (or the first finger's) movement in
// this frame, in screen pixels. Main-thread use is expected; calls are thread-safe.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position{};
  Vector2 deltaPosition{};
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

// Engine numbering.
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Pause = 19,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  Insert = 277,
  Home = 278,
  End = 279,
  PageUp = 280,
  PageDown = 281,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  RightShift = 303,
  LeftShift = 304,
  RightControl = 305,
  LeftControl = 306,
  RightAlt = 307,
  LeftAlt = 308,
  Menu = 319,
  Mouse0 = 323, Mouse1, Mouse2, Mouse3, Mouse4, Mouse5, Mouse6,
};
std::string KeyCodeName(KeyCode k);
// KeyCode names and key names, case-insensitive.
std::optional<KeyCode> ParseKeyCode(std::string_view name);

struct InputEvent {
  enum class Kind { TouchDown, TouchMove, TouchUp, TouchCancel, MouseDown, MouseUp, MouseMove, Scroll, KeyDown, KeyUp,
                    Pause, Resume };
  Kind kind = Kind::TouchDown;
  int id = 0;  // finger id or mouse button
  KeyCode key = KeyCode::None;
  std::optional<Vector2> position;
  float amount = 0;  // scroll

  static InputEvent TouchDown(float x, float y, int finger = 0);
  static InputEvent TouchMove(float x, float y, int finger = 0);
  static InputEvent TouchUp(int finger = 0);
  static InputEvent TouchUpAt(float x, float y, int finger = 0);
  static InputEvent TouchCancel(int finger = 0);
  static InputEvent MouseDown(int button, float x, float y);
  static InputEvent MouseUp(int button);
  static InputEvent MouseMove(float x, float y);
  static InputEvent Scroll(float amount);
  static InputEvent KeyDown(KeyCode k);
  static InputEvent KeyUp(KeyCode k);
};

struct ScheduledInput {
  enum class When { NextFrame, Frame, Time };
  When when = When::NextFrame;
  int frame = 0;
  double time = 0;
  InputEvent event;
  int line = 0;  // script line (0 for events injected by code)
};

class Input {
 public:
  static int touchCount();
  // Throws ScriptError (ArgumentException "Index out of bounds.") outside 0..touchCount-1.
  static Touch GetTouch(int index);
  static bool multiTouchEnabled();
  static void setMultiTouchEnabled(bool enabled);  // off: only the first finger is tracked
  static bool simulateMouseWithTouches();
  static void setSimulateMouseWithTouches(bool enabled);
  static bool touchSupported() { return true; }

  static Vector3 mousePosition();
  // Buttons 0..6; other indexes throw ScriptError (ArgumentException).
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 mouseScrollDelta();

  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  // Unknown names throw ScriptError (ArgumentException).
  static bool GetKey(const std::string& name);
  static bool GetKeyDown(const std::string& name);
  static bool GetKeyUp(const std::string& name);
  static bool anyKey();
  static bool anyKeyDown();

  // Unknown axes throw ScriptError (ArgumentException "Input Axis <name> is not setup.").
  static float GetAxis(const std::string& name);
  static float GetAxisRaw(const std::string& name);

  // Injection. Events take effect at the start of the frame they are due in.
  static void Inject(const InputEvent& e);  // the next frame
  static void Schedule(const ScheduledInput& s);
  static void Schedule(const std::vector<ScheduledInput>& events);
  // Parses an input script (format above). Throws ScriptError (FormatException) naming
  // `source` and the line.
  static std::vector<ScheduledInput> ParseScript(const std::string& text, const std::string& source = "input script");
  // The script format above for a tool's help text (lines ending in a newline).
  static std::string ScriptHelp();
  // Reads, parses and schedules a script file (IOException when unreadable).
  static void LoadScript(const std::string& path);
  static std::size_t pendingCount();

  // Advances the state to the current frame; the frame-begin hook calls it.
  static void BeginFrame();
  // Clears the state, the pending events and the settings.
  static void ResetForTests();
};

}  // namespace engine
