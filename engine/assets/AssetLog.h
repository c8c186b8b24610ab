#pragma once
// Log lines of the asset layer: to the engine log (engine::Debug) unless a sink is installed
// (tests install a capturing one).
#include <functional>
#include <string>

namespace engine {

enum class AssetLogLevel { Info, Warning, Error };
using AssetLogSink = std::function<void(AssetLogLevel, const std::string&)>;

void SetAssetLogSink(AssetLogSink sink);  // null restores the engine log
void AssetLogError(const std::string& message);
void AssetLogInfo(const std::string& message);

}  // namespace engine
