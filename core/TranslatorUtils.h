#pragma once
// Translation of a text by the public web translation service into a target language (the
// source language is detected by the service). The request runs as a routine on the root
// object; the joined translation reaches a callback on a later frame.
#include <functional>
#include <string>

#include "core/Singleton.h"
#include "engine/runtime/Coroutine.h"

class TranslatorUtils : public Singleton<TranslatorUtils> {
 public:
  // The service's endpoint (scheme and host) is a setting; the request template appends
  // "/translate_a/single?client=gtx&sl={0}&tl={1}&dt=t&q={2}".
  static constexpr const char* kDefaultEndpoint = "https://translate.googleapis.com";
  static constexpr const char* k_Path = "/translate_a/single?client=gtx&sl={0}&tl={1}&dt=t&q={2}";
  static void SetEndpoint(const std::string& endpoint);
  static std::string Endpoint();
  // The full request template (endpoint + k_Path).
  static std::string k_Url();

  using Callback = std::function<void(const std::string&, const std::string&)>;

  // Starts TranslateAsync("auto", tar, test, cb) on the root object (NullReferenceException
  // while there is no root object).
  void Translate(const std::string& tar, const std::string& test, Callback cb);

  // cb(joined translation, text) on success; cb(error text, "") on a transport error or a
  // reply of another shape.
  static engine::Routine TranslateAsync(std::string sourceLang, std::string targetLand, std::string text, Callback cb);

  // The engine's URL escaping over UTF-8 bytes: ASCII letters, digits and ( ) * - . _ ~
  // stay, a space becomes "+", every other byte "%" and two lower-case hex digits.
  static std::string EscapeURL(const std::string& text);

  static void ResetForTests();
};
