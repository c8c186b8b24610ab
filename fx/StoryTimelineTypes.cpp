/*
 * Fills the type registry with what story timelines are built from: the clip, dialog and video
 * registrations run first, then three components are registered here under the string names of
 * their types, fields and one method, which serialised data must match.
 */
#include "engine/object/TypeRegistry.h"
#include "fx/MovieText.h"
#include "fx/StoryDialogs.h"
#include "fx/TimelineClips.h"
#include "fx/TimelinePlayer.h"
#include "fx/VideoPlayerCtr.h"

void RegisterStoryTimelineTypes() {
  auto& r = engine::TypeRegistry::Instance();
  RegisterTimelineClipTypes();
  RegisterStoryDialogTypes();
  engine::RegisterVideoTypes();
  r.Register<TimelinePlayer>("TimelinePlayer", "MonoBehaviour")
      .Field("_playableDirector", &TimelinePlayer::_playableDirector)
      .Field("frameRate", &TimelinePlayer::frameRate);
  r.Register<MovieText>("MovieText", "MonoBehaviour")
      .Field("Titles", &MovieText::Titles)
      .Field("bg", &MovieText::bg)
      .Method("OnSkipClick", &MovieText::OnSkipClick);
  r.Register<VideoPlayerCtr>("VideoPlayerCtr", "MonoBehaviour").Field("endFrame", &VideoPlayerCtr::endFrame);
}
