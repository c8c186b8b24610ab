// Plumbing between the host and managed code: host callbacks as delegates, script tables,
// host-owned objects and host singletons.
using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace GameHost {

// A host callback seen from managed code. The host turns it into a delegate of the wanted
// shape with ToDelegate; the delegate keeps this object, this object keeps the host's id.
public sealed class HostCallback {
  long m_Id;

  HostCallback(long id) { m_Id = id; }
  ~HostCallback() { Release(m_Id); }

  [MethodImpl(MethodImplOptions.InternalCall)] static extern object Invoke(long id, object[] args);
  [MethodImpl(MethodImplOptions.InternalCall)] static extern void Release(long id);

  // Called by the host; null when no forwarding method fits the delegate's shape.
  static Delegate ToDelegate(long id, Type delegateType) {
    HostCallback cb = new HostCallback(id);
    MethodInfo[] methods = typeof(HostCallback).GetMethods(BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.DeclaredOnly);
    foreach (MethodInfo m in methods) {
      if (!m.Name.StartsWith("Fwd")) continue;
      Delegate d = Delegate.CreateDelegate(delegateType, cb, m, false);
      if (d != null) return d;
    }
    GC.SuppressFinalize(cb);
    return null;
  }

  // One forwarding method per delegate shape the hot-fix code exchanges with the host:
  // callback(), (int), (long), (float), (int, int), (reference), function(int) -> string,
  // (int, int) -> int, (instance, instance) -> int, () -> long. A reference-type parameter
  // takes any class, so FwdObject serves callback(string), callback(scene object),
  // callback(object) and callback(LoadAssetItem) alike.
  void FwdVoid() { Invoke(m_Id, new object[0]); }
  void FwdInt(int a) { Invoke(m_Id, new object[] { a }); }
  void FwdLong(long a) { Invoke(m_Id, new object[] { a }); }
  void FwdFloat(float a) { Invoke(m_Id, new object[] { a }); }
  void FwdObject(object a) { Invoke(m_Id, new object[] { a }); }
  void FwdIntInt(int a, int b) { Invoke(m_Id, new object[] { a, b }); }
  string FwdIntToString(int a) { return (string)Invoke(m_Id, new object[] { a }); }
  int FwdIntIntToInt(int a, int b) { return (int)Invoke(m_Id, new object[] { a, b }); }
  int FwdObjectObjectToInt(object a, object b) { return (int)Invoke(m_Id, new object[] { a, b }); }
  long FwdToLong() { return (long)Invoke(m_Id, new object[0]); }
}

// Base of host objects that are not engine objects (managers, data records, helpers).
// The host gives each wrapper its own reference and drops it when the wrapper is collected.
public class HostObject {
  internal long m_Handle;

  ~HostObject() { if (m_Handle != 0) Release(m_Handle); }
  [MethodImpl(MethodImplOptions.InternalCall)] static extern void Release(long handle);
}

// Host singletons by type name (Singleton<T>.Instance).
public static class HostSingleton {
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern object Get(string typeName);
}

}  // namespace GameHost

// A table of the Lua binding layer, held by the host; managed code only passes it on.
public sealed class LuaTable : IDisposable {
  internal long m_Handle;

  ~LuaTable() { Release(m_Handle); }
  public void Dispose() {
    Release(m_Handle);
    m_Handle = 0;
    GC.SuppressFinalize(this);
  }
  [MethodImpl(MethodImplOptions.InternalCall)] static extern void Release(long handle);

  // Raw reads and writes of the table (no metamethods run); Length is the border #t.
  public object this[string key] {
    get { return GetField(this, key); }
    set { SetField(this, key, value); }
  }
  // The list element t[index] (1-based, as in Lua).
  public object this[int index] { get { return GetIndex(this, index); } }
  public extern int Length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetField(LuaTable table, string key);
  [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetField(LuaTable table, string key, object value);
  [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetIndex(LuaTable table, int index);
}

// Shared instance of a host manager class, e.g. Singleton<LayerManager>.Instance.
public class Singleton<T> where T : class {
  public static T Instance { get { return (T)GameHost.HostSingleton.Get(typeof(T).FullName); } }
}
