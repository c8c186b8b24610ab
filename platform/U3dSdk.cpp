/*
 * Hands SDK operations to a Java object by method name. Each U3dSdkAndroid method packs its
 * arguments into Args and goes through Forward, or through Ask when it needs a yes or no. The
 * target class and object are static fields of AndroidPlatformTool, so they have to be set before
 * the first operation. The Java names are plain strings that the C++ compiler cannot check, and
 * several differ from the C++ method names.
 */
#include "platform/U3dSdk.h"

#include "engine/runtime/Log.h"
#include "engine/value/ScriptError.h"
#include "platform/AndroidPlatformTool.h"

namespace {

// Only ScriptError is caught and logged here; any other exception type passes on to the caller.
void Forward(const char* method, const Args& args = Args::Empty()) {
  try {
    AndroidPlatformTool::Instance().ObjectCall(AndroidPlatformTool::curCallClass, AndroidPlatformTool::curCallObject,
                                               method, args);
  } catch (const ScriptError& e) {
    engine::Debug::LogException(e);
  }
}

// A false result can mean that Java answered false or that the call failed; only the logged
// exception tells the two apart.
bool Ask(const char* method, const Args& args = Args::Empty()) {
  try {
    return AndroidPlatformTool::Instance().ObjectCall<bool>(AndroidPlatformTool::curCallClass,
                                                            AndroidPlatformTool::curCallObject, method, args);
  } catch (const ScriptError& e) {
    engine::Debug::LogException(e);
    return false;
  }
}

}  // namespace

void U3dSdkBase::SdkInit() { engine::Debug::Log("SdkInit"); }

void U3dSdkAndroid::PerfStartTrace(const std::string& traceName) { Forward("PerfStartTrace", Args{traceName}); }
void U3dSdkAndroid::PerfStopTrace(const std::string& traceName) { Forward("PerfStopTrace", Args{traceName}); }
void U3dSdkAndroid::SdkInit() {
  // The base call writes its log line before Java is reached, so the line appears even when the
  // Java call fails.
  U3dSdkBase::SdkInit();
  Forward("SdkInit");
}
void U3dSdkAndroid::SdkLogin(const std::string& prama) { Forward("SdkLogin", Args{prama}); }
// The Java method is "SdkLogout", not the C++ name.
void U3dSdkAndroid::SdkLoginOut() { Forward("SdkLogout"); }
void U3dSdkAndroid::SdkRoleLogin(const std::string& param) { Forward("SdkRoleLogin", Args{param}); }
// Java receives the flag first, then bRatio, then fBillBoardRatio, under the name "OpenAdsWall".
void U3dSdkAndroid::SdkAdsWall(bool isBulletinBoard, float bRatio, float fBillBoardRatio) {
  Forward("OpenAdsWall", Args{Value(isBulletinBoard), Value(bRatio), Value(fBillBoardRatio)});
}
void U3dSdkAndroid::SdkPay(const std::string& payJson) { Forward("SdkPay", Args{payJson}); }
// The string has to keep this spelling, since it is the name looked up on the Java side; the same
// holds for "OpenAssit" below.
void U3dSdkAndroid::SdkSetLanguage(const std::string& languageID) { Forward("SetSdkLanauge", Args{languageID}); }
void U3dSdkAndroid::SdkOpenUserSetting(const std::string& json) { Forward("SdkUserCenter", Args{json}); }
void U3dSdkAndroid::TrackCoustomEvent(const std::string& json) { Forward("TrackCoustomEvent", Args{json}); }
void U3dSdkAndroid::TrackRoleEvent(const std::string& json) { Forward("TrackRoleEvent", Args{json}); }
bool U3dSdkAndroid::GlobalPushNotifyState() { return Ask("GlobalPushNotifyState"); }
bool U3dSdkAndroid::GlobalPushNotifyStateWithIndentifier(const std::string& guilID) {
  return Ask("GlobalPushNotifyStateWithIndentifier", Args{guilID});
}
// The Java name here contains "Notify", while the per-guild variant below uses its C++ name
// unchanged.
void U3dSdkAndroid::ChangeGlobalPushState(bool state) { Forward("ChangeGlobalPushNotifyState", Args{Value(state)}); }
void U3dSdkAndroid::ChangeIndentifierGlobalPushState(bool state, const std::string& guilID) {
  Forward("ChangeIndentifierGlobalPushState", Args{Value(state), guilID});
}
void U3dSdkAndroid::PushActiveGroupWithName(const std::string& activeName) {
  Forward("PushActiveGroupWithName", Args{activeName});
}
void U3dSdkAndroid::QuitIndentifierGlobalPushState(const std::string& guildID) {
  Forward("QuitIndentifierGlobalPushState", Args{guildID});
}
void U3dSdkAndroid::LocalPushNotify(const std::string& json) { Forward("LocalPushNotify", Args{json}); }
// Java is asked for "CancelLocalPushNotify", spelled differently from the C++ method.
void U3dSdkAndroid::CancleLoclPushNotify(const std::string& localID) { Forward("CancelLocalPushNotify", Args{localID}); }
void U3dSdkAndroid::OpenAssist() { Forward("OpenAssit"); }
void U3dSdkAndroid::QueryStorePrice(const std::string& json) { Forward("QueryStorePrice", Args{json}); }
// The Java side takes no argument; the JSON is not passed on.
void U3dSdkAndroid::SdkFaq(const std::string&) { Forward("SdkFaq"); }
void U3dSdkAndroid::OpenSDKInternalWebView(const std::string& url) { Forward("OpenInternalWebView", Args{url}); }
