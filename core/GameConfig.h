#pragma once
// The build configuration (the JSON text resource "GameConfig" written into the package by
// the build) and the platform questions of RunPlatformHelper.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Global.h"

class GameConfigManager {
 public:
  // Marks record fields for the editor's configuration window.
  struct FieldInfoDescAttribute {
    FieldInfoDescAttribute(std::string title, bool notInApkName) : title(std::move(title)), notInApkName(notInApkName) {}
    const std::string& Title() const { return title; }
    bool NotInApkName() const { return notInApkName; }
    std::string title;
    bool notInApkName;
  };

  struct GameConfig {
    LoadAssetMode DefaultLoadMode = LoadAssetMode::Editor;
    bool TestPattern = false;
    bool gmLog = false;
    bool OnLineUrlLogin = false;
    bool IsCheckUpdate = false;
    bool LuaLocal = false;
    std::optional<std::string> CurrentServerPath;  // null when absent

    std::string ToJson() const;
  };

  // The record, read on first use (Read); never replaced afterwards. A malformed text
  // raises FormatException to the caller and no record is held.
  static GameConfig& Instance();
  static void Read();
  // Editor tool only: while the application runs it logs an error and does nothing.
  static void Save();
  // Field name → attribute, in declaration order (fields without an attribute are absent).
  static const std::vector<std::pair<std::string, FieldInfoDescAttribute>>& GameConfigFieldInfoDictionary();

  // Parses a configuration text over the defaults (FormatException on bad JSON or a field
  // of the wrong type).
  static GameConfig Parse(const std::string& text);

  static bool HasInstance();
  static void ResetForTests();
};

using GameConfig = GameConfigManager::GameConfig;

class RunPlatformHelper {
 public:
  static bool IsEditor();
  static bool IsAndroid();
  static bool IsIPhone();
  static bool IsWindowsPlayer();
  static bool IsWindowsEditor();
  static bool IsWindows();
  static std::string Platfrom() { return "android"; }
  static bool isWIFI();
  static bool isCarrierNet();
  static bool isNetReachable();
};
