/*
 * Gives C++ code compile-time names for the keys it looks up in the language tables. The table
 * compares keys byte for byte, so a value here must match the key in the language resource
 * exactly, including case. LanguageManager::GetLanguage returns the key itself when it finds no
 * entry, so a mismatch raises no error and shows the raw key on screen.
 */
#pragma once
// Text keys of the native side. Each constant's value is its own name, except the few whose
// key differs (a key pattern, or a text shared with another key).
class LanguageId {
 public:
  // Loading, update and connection dialogs.
  static constexpr const char* LoadingMsg = "LoadingMsg";
  static constexpr const char* StartUpdate = "StartUpdate";
  static constexpr const char* SkipFB = "SkipFB";
  static constexpr const char* Disconnect = "Disconnect";
  static constexpr const char* Reconnect = "Reconnect";
  static constexpr const char* ReconnectTip = "ReconnectTip";
  static constexpr const char* NotEnough = "NotEnough";
  static constexpr const char* LoadMsg = "LoadMsg";
  static constexpr const char* VersionMsg = "VersionMsg";
  static constexpr const char* SuggestUpdateMsg = "SuggestUpdateMsg";
  static constexpr const char* ServerError = "ServerError";
  static constexpr const char* ServerMaintain = "ServerMaintain";
  // The lower-case keys follow the same rule as the others: changing the case of a value makes it
  // a different key.
  static constexpr const char* error_title_opps = "error_title_opps";
  static constexpr const char* error_server_fail_retry = "error_server_fail_retry";
  static constexpr const char* connection_internet_unstable_title_try_again =
      "connection_internet_unstable_title_try_again";
  static constexpr const char* error_kick_title = "error_kick_title";
  static constexpr const char* error_kick_content = "error_kick_content";
  static constexpr const char* connection_internet_unstable_title = "connection_internet_unstable_title";
  static constexpr const char* connection_server_connection_failed_description =
      "connection_server_connection_failed_description";
  static constexpr const char* connection_uppercase_retry_button = "connection_uppercase_retry_button";
  // Time texts.
  static constexpr const char* DayNum = "DayNum";
  static constexpr const char* HourNum = "HourNum";
  static constexpr const char* MinuteNum = "MinuteNum";
  // Tips and views.
  static constexpr const char* AgeNotDispark = "AgeNotDispark";
  static constexpr const char* Preface = "Preface";
  static constexpr const char* UploadPhotoFail = "UploadPhotoFail";
  static constexpr const char* UpLoading_Photo_Suc = "UpLoading_Photo_Suc";
  static constexpr const char* PaySuccess = "PaySuccess";

  // Keys that differ from the constant's name.
  static constexpr const char* LoadingTips = "LoadingTips_{0}";  // filled with a number
  // Searching the language resources for this constant's name will not lead to its text; search
  // for the value instead. The same holds for the constants below it.
  static constexpr const char* EmailDeleteDetials = "WarReportDeleteTip";
  static constexpr const char* EmailHasRecived = "SignInReceivedTip";
  static constexpr const char* EmailRecivedSucess = "ClaimedDailyTask";
  static constexpr const char* PhotoAlbum = "Photograph";
  // Shares its key with PhotoAlbum, so editing that one text changes both uses. Compare such
  // constants as strings, since == on them compares pointers.
  static constexpr const char* PhotoUploadMsg = "Photograph";
  // A key made of digits is still looked up as text, not as a number.
  static constexpr const char* NotFindTarget = "12506";
  // The key is not ASCII, so this source and the language resource must use the same encoding for
  // the lookup to match.
  static constexpr const char* Countdown = "倒计";
  static constexpr const char* BattleVersionError = "publicconststringBattleVersionError";
};
