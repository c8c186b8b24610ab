#pragma once
// Cutscene subtitles: the timed lines of the opening story timeline on a canvas text over a
// backing image, with their voice lines, analytics steps and a skip to the next section.
// Lines come from LuaUIHelper.GetMovieTextConfig in three groups; each line is "$"-separated:
// text id, wait, stay, shown log id, gone log id, -, -, voice (only with 8 fields or more).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/canvas/CanvasUI.h"
#include "engine/object/Component.h"
#include "engine/runtime/Coroutine.h"

class MovieText : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "MovieText"; }
  engine::Handle<engine::Text> Titles;
  engine::Handle<engine::Image> bg;
  std::vector<std::vector<std::string>> strList;
  std::vector<float> startTimes{10.0f, 20.0f, 31.8f};
  std::vector<int32_t> gm_ids{201005, 201010, 201015};
  std::vector<int32_t> bi_ids{55, 60, 65};  // not read
  std::string _beforeSound;
  engine::Coroutine a;
  std::string tweenId = "MovieText_Tween";
  std::string tweenId01 = "MovieImage_Tween";

  // Fades the alpha to endAlpah over `time` seconds (from 0 when fading in to 1, else from 1).
  void BeginAction(const std::shared_ptr<engine::Text>& text, float endAlpah, float time);
  void MovieImageBeginAction(const std::shared_ptr<engine::Image>& image, float endAlpah, float time);
  // The skip control: to the next section of the timeline, dropping the first remaining group.
  void OnSkipClick();

  void Start() override;

 private:
  static engine::Routine Display(MovieText* self, std::vector<std::vector<std::string>> groups);
  void SetAlphaNow(float alpha);
};
