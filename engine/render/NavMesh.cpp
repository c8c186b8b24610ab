/*
 * Keeps walkable triangles in one process-wide store and finds the nearest point on them by
 * testing them one after another. AddTriangles copies corner positions under a fresh id,
 * RemoveData drops them by that id, and SamplePosition reads them. Agents do not consult the
 * store: SetDestination records a target, and Tick moves the transform straight at it. Attaching
 * registers the agent with the tick list.
 */
#include "engine/render/NavMesh.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/render/TickList.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {
struct Triangle {
  Vector3 a, b, c;
  int area;
};
struct Data {
  int id;
  std::vector<Triangle> triangles;
};
struct Store {
  std::vector<Data> data;
  int nextId = 0;
};
Store& S() {
  static Store s;
  return s;
}

// The closest point of triangle abc to p (regions of the triangle's Voronoi diagram).
Vector3 ClosestOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
  // The signs of d1 to d6, the projections of p on edges ab and ac seen from each corner, tell
  // which region p lies in. An edge is tested after both its corners have been ruled out, so the
  // order of the tests matters.
  const Vector3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = Vector3::Dot(ab, ap), d2 = Vector3::Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vector3 bp = p - b;
  const float d3 = Vector3::Dot(ab, bp), d4 = Vector3::Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // With a (0,0,0), b (4,0,0), c (0,0,4) and p (1,0,-2), d1 is 4, d3 is -12 and vc is -128, so the
  // result lies 4/16 along ab, at (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vector3 cp = p - c;
  const float d5 = Vector3::Dot(ab, cp), d6 = Vector3::Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = va + vb + vc;
  if (!(std::fabs(denom) > 0.0f)) return a;  // degenerate triangle
  const float v = vb / denom, w = vc / denom;
  return a + ab * v + ac * w;
}
}  // namespace

int NavMesh::AddTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& indices, int area) {
  // The area becomes a bit position in a 32-bit mask, hence the upper limit of 31.
  if (area < 0 || area > 31) errors::Argument("Navigation area must be 0..31, got " + std::to_string(area));
  if (indices.size() % 3 != 0) errors::Argument("Navigation triangles need three indices each");
  Data d;
  for (size_t i = 0; i < indices.size(); i += 3) {
    for (size_t k = 0; k < 3; ++k)
      if (indices[i + k] < 0 || static_cast<size_t>(indices[i + k]) >= vertices.size())
        errors::Argument("Navigation triangle index out of range");
    d.triangles.push_back({vertices[static_cast<size_t>(indices[i])], vertices[static_cast<size_t>(indices[i + 1])],
                           vertices[static_cast<size_t>(indices[i + 2])], area});
  }
  // The id is taken after the indices have passed, so a rejected call leaves the store and the
  // counter unchanged. Ids start at 1.
  d.id = ++S().nextId;
  S().data.push_back(std::move(d));
  return S().nextId;
}

void NavMesh::RemoveData(int id) {
  std::erase_if(S().data, [id](const Data& d) { return d.id == id; });
}

bool NavMesh::SamplePosition(const Vector3& source, NavMeshHit& hit, float maxDistance, int areaMask) {
  hit = NavMeshHit();
  if (std::isnan(maxDistance) || maxDistance < 0.0f) return false;
  // Starting from maxDistance makes the range inclusive; on equal distances the later triangle
  // wins.
  float best = maxDistance;
  bool found = false;
  for (auto& d : S().data) {
    for (auto& t : d.triangles) {
      if ((areaMask & (1 << t.area)) == 0) continue;
      const Vector3 q = ClosestOnTriangle(source, t.a, t.b, t.c);
      const float dist = Vector3::Distance(q, source);
      if (dist <= best) {
        best = dist;
        hit.position = q;
        hit.distance = dist;
        hit.mask = 1 << t.area;
        found = true;
      }
    }
  }
  hit.hit = found;
  return found;
}

void NavMesh::ResetForTests() { S() = Store(); }

void NavMeshAgent::OnAttached() {
  TickList<NavMeshAgent>::Add(std::static_pointer_cast<NavMeshAgent>(shared_from_this()));
}

bool NavMeshAgent::SetDestination(const Vector3& d) {
  CheckAlive();
  destination_ = d;
  hasPath_ = true;
  return true;
}

// Measured to the destination itself, so an agent halted by a stoppingDistance of 2 still reports
// about 2.
float NavMeshAgent::remainingDistance() const {
  if (!hasPath_) return 0.0f;
  return Vector3::Distance(transform()->position(), destination_);
}

void NavMeshAgent::Tick() {
  auto go = ownerUnchecked();
  if (!go || !go->isInScene() || !isActiveAndEnabled() || !hasPath_ || isStopped) return;
  auto tr = transform();
  const Vector3 pos = tr->position();
  const Vector3 to = destination_ - pos;
  const float dist = to.magnitude();
  // Also keeps dist above zero for the divisions below. The path stays set on arrival, so an agent
  // pushed away walks back.
  if (dist <= std::max(stoppingDistance, 0.0f)) return;
  const float step = std::max(speed, 0.0f) * Time::deltaTime();
  const float left = dist - std::max(stoppingDistance, 0.0f);
  // The last step is shortened to end at the stopping distance: from 3 away, with stopping
  // distance 2 and a step of 3.5, it moves 1.
  tr->setPosition(step >= left ? pos + to * (left / dist) : pos + to * (step / dist));
}

}  // namespace engine
