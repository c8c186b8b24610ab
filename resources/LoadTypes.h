#pragma once
// The small enumerations shared by the resources facade and its loaders.
#include <cstdint>

enum class AssetLoadedEvents : int32_t { none = 0, e_HDHeroInfo = 1, count = 2 };
enum class LoadPriority : int32_t { eLow = 0, eNormal = 1, eHigh = 2 };
// State of an asynchronous load; finished at e_invalid or e_loaded.
enum class AssetBundleLoadState : int32_t {
  e_invalid = -1,
  e_downLoading = 0,
  e_waiting = 1,
  e_loading = 2,
  e_loaded = 3,
};
// State of one on-demand download; finished at Succeed or Fail.
enum class DownloadState : int32_t { None = 0, Downloading = 1, Retry = 2, Succeed = 3, Fail = 4 };
// State of a loader component (the HTTP queue's Loader and the ImageLoader): one byte.
enum class LoadState : uint8_t { Success = 0, Fail = 1, Progress = 2 };
