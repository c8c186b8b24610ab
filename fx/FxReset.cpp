/*
 * Puts the effects layer's process-wide state back class by class, so that what one test leaves in
 * the managers does not reach the next. ItemHarvestManager, for one, drops its instance and builds
 * another at the next Instance call, so a reference taken before the reset must not be used
 * afterwards.
 */
#include "fx/FxReset.h"

#include "core/Singleton.h"
#include "fx/AniPlayManager.h"
#include "fx/AnimationManager.h"
#include "fx/AudioManager.h"
#include "fx/BlurBackground.h"
#include "fx/CustomQualitySetting.h"
#include "fx/FlyEffectManager.h"
#include "fx/ItemHarvestManager.h"
#include "fx/MoveManager.h"
#include "fx/ParticleManager.h"
#include "fx/ShaderManager.h"
#include "fx/SoundManager.h"
#include "fx/TimelinePlayer.h"
#include "fx/VideoPlayerCtr.h"

void ResetFxForTests() {
  Singleton<CustomQualitySetting>::ResetForTests();
  ShaderManager::ResetForTests();
  ShaderMgr::ResetForTests();
  SoundManager::ResetForTests();
  ParticleManager::ResetForTests();
  AudioManager::ResetForTests();
  AniPlayManager::ResetForTests();
  AnimationManager::ResetForTests();
  FlyEffectManager::ResetForTests();
  ItemHarvestManager::ResetForTests();
  MoveManager::ResetForTests();
  CreateBlurBackground::ResetForTests();
  TimelinePlayer::ResetForTests();
  VideoPlayerCtr::ResetForTests();
}
