#pragma once
// The engine and client statics a test resets so that each case starts like a new client
// process.
#include "app/Client.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"

namespace apptest {

inline void ResetClientProcess() {
  engine::Engine::ResetForTests();
  engine::Debug::ResetForTests();
  engine::PlayerPrefs::ResetForTests();
  engine::Application::ResetForTests();
  engine::Input::ResetForTests();
  engine::DeviceProfile::ResetForTests();
  engine::SceneManager::ResetForTests();
  app::StopConditions::ResetForTests();
}

}  // namespace apptest
