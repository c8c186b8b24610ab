#pragma once
// The frame drawn in software: what the cameras show, for camera images (image effects and
// render texture targets), screen reads and screenshots.
//
// One camera draws, over its clear (SolidColor and Skybox: the background colour; Depth and
// Nothing: a screen camera's image holds the cameras drawn before it, a render texture keeps
// its pixels):
//   1. SpriteRenderers on its culling mask, when it is orthographic: by sorting order, then
//      farthest first, then hierarchy order;
//   2. the widget toolkit, when it is orthographic: the panels on its culling mask in panel
//      order (depth, then creation), in each its widgets by depth, then creation (the order
//      of its draw calls), clipped by the clip regions of the panel and its parent panels
//      (a soft clip fades over its softness). Sprites draw their atlas frame (frames are
//      measured from the top-left of the atlas texture) simple, sliced, tiled or filled
//      (radial, from twelve o'clock, clockwise unless inverted); textures their uvRect;
//      labels their text through FreeType in their colour, markup colours, gradient and
//      shadow or outline, at the toolkit's fixed advance;
//   3. canvases in camera space with this camera, and world-space canvases on its culling
//      mask when it is orthographic: their images and texts in hierarchy order.
// The screen is every enabled camera without a target, in depth order, each in its viewport
// rectangle over opaque black, then the overlay canvases by sorting order.
// Not drawn: meshes, particles, skinned meshes, lines and trails (3D renderers), underlines,
// materials' shaders (every widget draws as plain alpha-blended texture times colour).
#include <vector>

#include "engine/math/Math.h"
#include "engine/raster/Raster.h"

namespace engine {
class Camera;
}

namespace engine::raster {

// Draws what `camera` shows onto `s`, its view filling `region` (surface pixels).
void DrawCamera(Camera& camera, Surface& s, const Rect& region);
// The camera's image onto width x height pixels (the drawer CameraRender calls).
void DrawCameraImage(Camera& camera, std::vector<Color32>& pixels, int width, int height);
// The screen onto width x height pixels (the screen scaled to them).
void DrawScreen(std::vector<Color32>& pixels, int width, int height);
// Makes CameraRender, screen reads and screenshots use these drawers.
void Install();

}  // namespace engine::raster
