#include "engine/render/RenderTypes.h"

#include "engine/object/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

void RegisterRenderTypes() {
  auto& r = TypeRegistry::Instance();
  r.Register<Camera>("Camera", "Behaviour")
      .Property<float>("fieldOfView", [](const Camera& c) { return c.fieldOfView(); },
                       [](Camera& c, float v) { c.setFieldOfView(v); })
      .Property<bool>("orthographic", [](const Camera& c) { return c.orthographic(); },
                      [](Camera& c, bool v) { c.setOrthographic(v); })
      .Property<float>("orthographicSize", [](const Camera& c) { return c.orthographicSize(); },
                       [](Camera& c, float v) { c.setOrthographicSize(v); })
      .Property<float>("nearClipPlane", [](const Camera& c) { return c.nearClipPlane(); },
                       [](Camera& c, float v) { c.setNearClipPlane(v); })
      .Property<float>("farClipPlane", [](const Camera& c) { return c.farClipPlane(); },
                       [](Camera& c, float v) { c.setFarClipPlane(v); })
      .Property<float>("depth", [](const Camera& c) { return c.depth(); }, [](Camera& c, float v) { c.setDepth(v); })
      .Property<int32_t>("cullingMask", [](const Camera& c) { return c.cullingMask(); },
                         [](Camera& c, int32_t v) { c.setCullingMask(v); })
      .Property<Color>("backgroundColor", [](const Camera& c) { return c.backgroundColor(); },
                       [](Camera& c, Color v) { c.setBackgroundColor(v); })
      .Property<int32_t>("clearFlags", [](const Camera& c) { return static_cast<int32_t>(c.clearFlags()); },
                         [](Camera& c, int32_t v) {
                           if (v < 1 || v > 4) errors::ArgumentOutOfRange("clearFlags");
                           c.setClearFlags(static_cast<CameraClearFlags>(v));
                         });
  auto& collider = r.Register<Collider>("Collider", "Behaviour").Field("isTrigger", &Collider::isTrigger).info();
  collider.factory = nullptr;
  collider.componentFactory = nullptr;
  r.Register<BoxCollider>("BoxCollider", "Collider").Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
  r.Register<SphereCollider>("SphereCollider", "Collider")
      .Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius);
  r.Register<PlaneCollider>("PlaneCollider", "Collider")
      .Field("center", &PlaneCollider::center)
      .Field("size", &PlaneCollider::size);
  auto& renderer = r.Register<Renderer>("Renderer", "Behaviour")
                       .Field("sortingOrder", &Renderer::sortingOrder)
                       .Field("sortingLayerName", &Renderer::sortingLayerName)
                       .Field("lightmapIndex", &Renderer::lightmapIndex)
                       .info();
  renderer.factory = nullptr;
  renderer.componentFactory = nullptr;
  r.Register<MeshRenderer>("MeshRenderer", "Renderer");
  r.Register<SpriteRenderer>("SpriteRenderer", "Renderer")
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY);
  r.RegisterEnum("CameraClearFlags").Entry("Skybox", 1).Entry("SolidColor", 2).Entry("Depth", 3).Entry("Nothing", 4);
  r.RegisterEnum("TextureFormat").Entry("Alpha8", 1).Entry("RGB24", 3).Entry("RGBA32", 4).Entry("ARGB32", 5);
  r.RegisterEnum("RenderTextureFormat").Entry("ARGB32", 0).Entry("Depth", 1).Entry("ARGBHalf", 2).Entry("Default", 7);
  r.RegisterEnum("FilterMode").Entry("Point", 0).Entry("Bilinear", 1).Entry("Trilinear", 2);
}

void ResetRenderForTests() {
  Camera::ResetForTests();
  Collider::ResetForTests();
  Shader::ResetForTests();
  RenderTexture::ResetForTests();
  Graphics::ResetForTests();
  Font::ResetForTests();
}

}  // namespace engine
