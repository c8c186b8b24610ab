// Engine types as the hot-fix assembly sees them. Every member is an internal call into the
// host; the host owns the objects, a managed Engine.Object only carries the instance id.
using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace Engine {

public class Object {
  // Set by the host when it wraps an engine object; 0 for an object the host never saw.
  internal int m_InstanceID;

  public int GetInstanceID() { return m_InstanceID; }

  public extern string name {
    [MethodImpl(MethodImplOptions.InternalCall)] get;
    [MethodImpl(MethodImplOptions.InternalCall)] set;
  }

  // False once the engine object is destroyed or gone ("fake null").
  [MethodImpl(MethodImplOptions.InternalCall)]
  static extern bool IsAlive(int instanceId);

  [MethodImpl(MethodImplOptions.InternalCall)]
  public static extern void Destroy(Object obj);

  static bool Alive(Object o) { return !ReferenceEquals(o, null) && o.m_InstanceID != 0 && IsAlive(o.m_InstanceID); }

  public static implicit operator bool(Object o) { return Alive(o); }

  public static bool operator ==(Object a, Object b) {
    bool aNull = !Alive(a), bNull = !Alive(b);
    if (aNull || bNull) return aNull && bNull;
    return a.m_InstanceID == b.m_InstanceID;
  }
  public static bool operator !=(Object a, Object b) { return !(a == b); }
  public override bool Equals(object o) { Object other = o as Object; return !ReferenceEquals(other, null) && this == other; }
  public override int GetHashCode() { return m_InstanceID; }
  public override string ToString() { return Alive(this) ? name : "null"; }
}

public class GameObject : Object {
  public extern Transform transform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  public extern bool activeSelf { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  public extern bool activeInHierarchy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetActive(bool value);
  [MethodImpl(MethodImplOptions.InternalCall)] public extern Component AddComponent(Type type);
  [MethodImpl(MethodImplOptions.InternalCall)] public extern Component GetComponent(Type type);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern GameObject Find(string name);
}

public class Component : Object {
  public extern GameObject gameObject { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  public extern Transform transform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
}

public class Transform : Component {
  public extern Vector3 position {
    [MethodImpl(MethodImplOptions.InternalCall)] get;
    [MethodImpl(MethodImplOptions.InternalCall)] set;
  }
  public extern Vector3 localPosition {
    [MethodImpl(MethodImplOptions.InternalCall)] get;
    [MethodImpl(MethodImplOptions.InternalCall)] set;
  }
  public extern Quaternion rotation {
    [MethodImpl(MethodImplOptions.InternalCall)] get;
    [MethodImpl(MethodImplOptions.InternalCall)] set;
  }
  public extern Transform parent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  public extern int childCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform GetChild(int index);
  [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform Find(string path);
  [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParent(Transform parent, bool worldPositionStays);
}

public class Behaviour : Component {
  public extern bool enabled {
    [MethodImpl(MethodImplOptions.InternalCall)] get;
    [MethodImpl(MethodImplOptions.InternalCall)] set;
  }
}

// Base class of scripted components. A hot-fix class deriving from it is hosted by an adaptor
// component that forwards Awake, Start and Update to the methods of those names.
public class MonoBehaviour : Behaviour {
  [MethodImpl(MethodImplOptions.InternalCall)] public extern Coroutine StartCoroutine(IEnumerator routine);
  [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopCoroutine(Coroutine routine);
  [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopAllCoroutines();
}

// A running frame-stepped routine; the host keeps the routine, this is its handle.
public sealed class Coroutine {
  internal long m_Handle;
  ~Coroutine() { Release(m_Handle); }
  [MethodImpl(MethodImplOptions.InternalCall)] static extern void Release(long handle);
}

public class Camera : Behaviour {
  public extern float orthographicSize {
    [MethodImpl(MethodImplOptions.InternalCall)] get;
    [MethodImpl(MethodImplOptions.InternalCall)] set;
  }
  [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector3 WorldToScreenPoint(Vector3 position);
  [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector3 ScreenToWorldPoint(Vector3 position);
}

// Yield instructions a routine may return.
public class YieldInstruction {}
public sealed class WaitForSeconds : YieldInstruction {
  public readonly float seconds;
  public WaitForSeconds(float seconds) { this.seconds = seconds; }
}
public sealed class WaitForEndOfFrame : YieldInstruction {}

public static class Debug {
  // Info and error log of one object; the host appends the managed stack trace.
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Log(object message);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LogError(object message);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LogWarning(object message);
}

public static class Time {
  public static extern int frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
}

public struct Vector2 {
  public float x, y;
  public Vector2(float x, float y) { this.x = x; this.y = y; }
  public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
  public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
  public static Vector2 operator *(Vector2 a, float s) { return new Vector2(a.x * s, a.y * s); }
  public override string ToString() { return "(" + x.ToString("F1") + ", " + y.ToString("F1") + ")"; }
}

public struct Vector3 {
  public float x, y, z;
  public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
  public Vector3(float x, float y) { this.x = x; this.y = y; this.z = 0f; }
  public static Vector3 zero { get { return new Vector3(0f, 0f, 0f); } }
  public static Vector3 one { get { return new Vector3(1f, 1f, 1f); } }
  public static Vector3 operator +(Vector3 a, Vector3 b) { return new Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
  public static Vector3 operator -(Vector3 a, Vector3 b) { return new Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
  public static Vector3 operator *(Vector3 a, float s) { return new Vector3(a.x * s, a.y * s, a.z * s); }
  public static implicit operator Vector2(Vector3 v) { return new Vector2(v.x, v.y); }
  public static implicit operator Vector3(Vector2 v) { return new Vector3(v.x, v.y, 0f); }
  public override string ToString() {
    return "(" + x.ToString("F1") + ", " + y.ToString("F1") + ", " + z.ToString("F1") + ")";
  }
}

public struct Quaternion {
  public float x, y, z, w;
  public Quaternion(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }
  public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }
}

public struct Color {
  public float r, g, b, a;
  public Color(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
}

}  // namespace Engine
