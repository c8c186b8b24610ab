#pragma once
// StartAnimUI: the scrolling preface text over the opening cinematic. It instantiates the
// built-in template "Prefabs/UI/StartAnimUI", restarts the position tween on "Panel/Anim" and
// shows the "Preface" text there ("<br>" becomes a line break). It disposes itself when the
// tween finishes; the cinematic disposes it too when its scene ends, and the later call does
// nothing.
#include <memory>
#include <string>

#include "engine/object/GameObject.h"

class StartAnimUI {
 public:
  static constexpr const char* kTemplate = "Prefabs/UI/StartAnimUI";

  StartAnimUI();
  ~StartAnimUI();
  StartAnimUI(const StartAnimUI&) = delete;
  StartAnimUI& operator=(const StartAnimUI&) = delete;

  std::shared_ptr<engine::GameObject> go;  // null once disposed
  std::string preface;

  // NullReferenceException when the template or its "Panel/Anim" tween or label is missing.
  void CreateUI();
  // Destroys go when it exists and forgets it; again: nothing.
  void Dispose();

  // text with every "<br>" replaced by "\n".
  static std::string ReplaceBreaks(const std::string& text);

 private:
  // The tween's finish callback checks this, so it never reaches a destroyed StartAnimUI.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
