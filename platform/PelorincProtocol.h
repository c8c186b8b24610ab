/*
 * Generates the JSON conversion of the text records from one field list per record, so a member's
 * C++ name is also its key and renaming it changes the payload. The list macro applies a per-field
 * macro to each name, which yields ToJson and Merge. A member left out of its record's list is
 * neither written nor read. Records that hold a vector write ToJson by hand.
 */
#pragma once
// The JSON payloads of the publisher SDK: each record is one JSON object whose keys are its
// field names in declaration order. Requests are written with ToJson; a callback overwrites
// the fields whose keys it carries (Merge) and keeps the others.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace SDKProtocol::Pelorinc {

using Json = nlohmann::ordered_json;

// Text of a JSON value as a record field takes it: strings as they are, other scalars as
// their JSON text; false for null, objects and arrays (the field keeps its value).
bool FieldText(const Json& v, std::string& out);

#define GAMECORE_PELORINC_FIELD_TO(f) j[#f] = f;
// FieldText's result is ignored on purpose of the merge: a null, object or array leaves the member
// as it was, while the number 3 is stored as "3".
#define GAMECORE_PELORINC_FIELD_FROM(f) \
  if (auto it = j.find(#f); it != j.end()) FieldText(*it, f);
// Name is not used in the expansion; the arguments after it do the work and must be members of the
// struct. Dump writes compact JSON and replaces invalid UTF-8, where the default handler would
// throw.
#define GAMECORE_PELORINC_RECORD(Name, ...)                                                        \
  Json ToJson() const {                                                                          \
    Json j = Json::object();                                                                     \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(GAMECORE_PELORINC_FIELD_TO, __VA_ARGS__))           \
    return j;                                                                                    \
  }                                                                                              \
  void Merge(const Json& j) {                                                                    \
    if (!j.is_object()) return;                                                                  \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(GAMECORE_PELORINC_FIELD_FROM, __VA_ARGS__))         \
  }                                                                                              \
  std::string Dump() const { return ToJson().dump(-1, ' ', false, Json::error_handler_t::replace); }

// OnSdkRoleLogin merges each reply into a fresh record, so a missing "error" reads as empty text.
struct ReturnErrorCode {
  std::string error;
  GAMECORE_PELORINC_RECORD(ReturnErrorCode, error)
};
// isShowNotice is a text flag: the login after SDK init passes "1", and a login without arguments
// writes "0".
struct SDKLoginProtocol {
  std::string lanauge, isShowNotice;
  GAMECORE_PELORINC_RECORD(SDKLoginProtocol, lanauge, isShowNotice)
};
// Merged into a record that outlives the callback, so a key missing from a later reply keeps the
// value of an earlier one.
struct OnSDKLoginedProtocol {
  std::string error, code, userid, iconUrl, sex, sign, timestamp, thirdId, loginTypeStr, message;
  GAMECORE_PELORINC_RECORD(OnSDKLoginedProtocol, error, code, userid, iconUrl, sex, sign, timestamp, thirdId,
                           loginTypeStr, message)
};
struct OnSdkLogoutProtocol {
  std::string error, logoutType;
  GAMECORE_PELORINC_RECORD(OnSdkLogoutProtocol, error, logoutType)
};
// PlatfromBase::SdkRoleLogin fills the fields from arguments 0 to 5 in this order; a missing
// argument is sent as "".
struct SdkRoleLoginProtocol {
  std::string roleID, roleName, roleLevel, serverCode, serverName, vipLevel;
  GAMECORE_PELORINC_RECORD(SdkRoleLoginProtocol, roleID, roleName, roleLevel, serverCode, serverName, vipLevel)
};
struct SdkUserCenterProtocol {
  std::string imageUrl, imageType, roleLevel;
  GAMECORE_PELORINC_RECORD(SdkUserCenterProtocol, imageUrl, imageType, roleLevel)
};
// The declaration order is not the argument order: SdkPay takes remark from argument 2, price from
// 3 and payStone from 4.
struct SdkPayProtocol {
  std::string productID, roleLevel, price, payStone, remark;
  GAMECORE_PELORINC_RECORD(SdkPayProtocol, productID, roleLevel, price, payStone, remark)
};
// A payReslut of "1" brings up the success tip; both texts go out in the OnSdkPay message.
struct OnSdkPayProtocol {
  std::string error, payReslut;
  GAMECORE_PELORINC_RECORD(OnSdkPayProtocol, error, payReslut)
};
// Nothing sends it.
struct SdkIPAPayProtocol {
  std::string promotedProductID, roleLevel, remark;
  GAMECORE_PELORINC_RECORD(SdkIPAPayProtocol, promotedProductID, roleLevel, remark)
};
struct TrackCoustomEventProtocol {
  std::string eventName;
  GAMECORE_PELORINC_RECORD(TrackCoustomEventProtocol, eventName)
};
struct TrackRoleEventProtocol {
  std::string eventName;
  GAMECORE_PELORINC_RECORD(TrackRoleEventProtocol, eventName)
};
// Calling TrackPurchaseEvent without arguments sends the values of the previous call again.
struct TrackPurchaseEventProtocol {
  std::string eventName, price, productID;
  GAMECORE_PELORINC_RECORD(TrackPurchaseEventProtocol, eventName, price, productID)
};
// time carries the caller's own text; LocalPushNotify parses it only to check that it is above
// zero.
struct LocalPushNotifyProtocol {
  std::string localID, title, body, time;
  GAMECORE_PELORINC_RECORD(LocalPushNotifyProtocol, localID, title, body, time)
};
// The ids "a" and "b" give {"productIds":["a","b"]}; with no ids the array is empty.
struct QueryStorePriceProtocol {
  std::vector<std::string> productIds;
  Json ToJson() const { return Json{{"productIds", productIds}}; }
  std::string Dump() const { return ToJson().dump(-1, ' ', false, Json::error_handler_t::replace); }
};
struct ProductPriceDetail {
  std::string productId, type, price, priceCurCode, realPrice;
  GAMECORE_PELORINC_RECORD(ProductPriceDetail, productId, type, price, priceCurCode, realPrice)
};
// Nothing reads it.
struct OnQueryStorePriceProtocol {
  std::string error;
  std::vector<ProductPriceDetail> products;
  Json ToJson() const {
    // Starting from an array makes an empty product list come out as [] instead of null.
    Json list = Json::array();
    for (const auto& p : products) list.push_back(p.ToJson());
    return Json{{"error", error}, {"products", list}};
  }
};

#undef GAMECORE_PELORINC_RECORD
#undef GAMECORE_PELORINC_FIELD_FROM
#undef GAMECORE_PELORINC_FIELD_TO

}  // namespace SDKProtocol::Pelorinc
