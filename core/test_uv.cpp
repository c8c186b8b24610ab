/*
 * Scrolls a texture by adding to v1 on each update and writing it to the first material; v1 grows
 * before the checks, so a failing update still advances it.
 */
#include "core/test_uv.h"

#include "engine/value/ScriptError.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Time.h"

void test_uv::Update() {
  const float step = engine::Time::fixedDeltaTime();
  v1 += engine::Vector2(step * x1speed, step * y1speed);
  auto renderer = gameObject()->GetComponent<engine::Renderer>();
  if (!renderer) errors::NullReference();
  const auto materials = renderer->materials();
  if (materials.empty()) errors::IndexOutOfRange();
  if (!materials[0]) errors::NullReference();
  materials[0]->setMainTextureOffset(v1);
}
