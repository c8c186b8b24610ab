// Test content for the IL layer: the entry shapes of the battle assembly, one method per
// argument kind, host calls, delegates, a scripted component and routines.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;
using Engine;

namespace Battle_Project {

public enum Weekday { Monday = 1, Tuesday = 2, Sunday = 7 }
public enum Small : byte { A = 1, B = 200 }

public class Unit {
  public int Hp;
  public Unit(int hp) { Hp = hp; }
}

// Internal calls the tests register.
public static class TestHost {
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Add(int a, int b);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern string Greet(string name);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern Vector3 Scale(Vector3 v, float s);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Fail(string typeName, string message);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FailNative(string message);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reenter(string why);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Keep(Action<int, string> callback);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Record(int n, string text);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern object Echo(object value);
  [MethodImpl(MethodImplOptions.InternalCall)] public static extern GameObject MakeObject(string name);
}

public class Match3BattleManager {
  public static string LastCall = "";
  public static int ConfigInitCount;

  public static void ConfigInit() { ConfigInitCount++; LastCall = "ConfigInit"; }
  public static void OnCloseBattle() { LastCall = "OnCloseBattle"; }
  public static void StartBattle(GameObject root, Camera camera) { LastCall = "StartBattle:" + Name(root) + ":" + Name(camera); }
  public static void StartBattleBeauty(GameObject root, Camera camera, GameObject sweet) {
    LastCall = "StartBattleBeauty:" + Name(root) + ":" + Name(camera) + ":" + Name(sweet);
  }
  public static void PreLoadRes(Action done, int levelId) {
    LastCall = "PreLoadRes:" + (done == null ? "null" : "callback") + ":" + levelId;
    if (done != null) done();
  }
  public static void RefreshRallyBtn(bool state) { LastCall = "RefreshRallyBtn:" + state; }
  public static void SetScreenBattlePos(Vector2 pos) { LastCall = "SetScreenBattlePos:" + pos.x + "," + pos.y; }
  public static string GetDefaultBattleLog(bool isWin, string token, int seed, int serverSeed, LuaTable heroList) {
    return isWin + "|" + token + "|" + seed + "|" + serverSeed + "|" + (heroList == null ? "null" : "table");
  }
  public static string GetLastCall() { return LastCall; }

  // Instance methods: static lookups must skip them.
  public int Instance0() { return 0; }
  public int Pick(int a) { return a; }
  public static string Pick(string s) { return "static:" + s; }

  public static void Throw(string why) { Inner(why); }
  static void Inner(string why) {
    throw new InvalidOperationException("bad: " + why);
  }
  public static int Divide(int a, int b) { return a / b; }
  public static int NullDeref(Unit u) { return u.Hp; }

  static string Name(Engine.Object o) { return o == null ? "null" : o.name; }
}

// One method per argument kind.
public static class Kinds {
  public static int Int(int v) { return v + 1; }
  public static long Long(long v) { return v * 2; }
  public static float Float(float v) { return v / 2; }
  public static double Double(double v) { return v * 3; }
  public static bool Bool(bool v) { return !v; }
  public static string Str(string v) { return v == null ? "<null>" : v.ToUpper(); }
  public static Vector2 V2(Vector2 v) { return v * 2; }
  public static Vector3 V3(Vector3 v) { return v + new Vector3(1, 1, 1); }
  public static Quaternion Quat(Quaternion q) { return new Quaternion(q.w, q.z, q.y, q.x); }
  public static Color Col(Color c) { return new Color(c.a, c.b, c.g, c.r); }
  public static Weekday Day(Weekday d) { return d == Weekday.Sunday ? Weekday.Monday : d + 1; }
  public static Small SmallEnum(Small s) { return s; }
  public static GameObject Obj(GameObject g) { return g; }
  public static string ObjName(GameObject g) { return g == null ? "null" : g.name; }
  public static bool IsNull(GameObject g) { return g == null; }
  public static object Any(object o) { return o; }
  public static bool Same(object a, object b) { return object.ReferenceEquals(a, b); }
  public static string TypeOf(object o) { return o == null ? "null" : o.GetType().FullName; }
  public static LuaTable Table(LuaTable t) { return t; }
  public static int SumInts(int[] xs) { int s = 0; foreach (int x in xs) s += x; return s; }
  public static string[] Split(string s) { return s.Split(','); }
  public static object[] Wrap(object a, object b) { return new object[] { a, b }; }
  public static Unit MakeUnit(int hp) { return new Unit(hp); }
  public static int UnitHp(Unit u) { return u.Hp; }
  public static int Sum5(int a, float b, string c, bool d, Vector3 e) { return a + (int)b + c.Length + (d ? 1 : 0) + (int)e.z; }
  public static void Nothing() {}
  public static void ByRef(ref int x) { x++; }

  // Host callbacks arriving as delegates.
  public static int CallFunc(Func<int, int, int> f, int a, int b) { return f(a, b); }
  public static string CallIntToString(Func<int, string> f, int a) { return f(a); }
  public static void CallAction(Action a) { a(); }
  public static void CallObjects(Action<GameObject> a, GameObject g) { a(g); }
  public static int SortDescending(Comparison<int> cmp) {
    List<int> xs = new List<int> { 3, 1, 2 };
    xs.Sort(cmp);
    return xs[0] * 100 + xs[1] * 10 + xs[2];
  }
  public static long CallLongGetter(Func<long> f) { return f(); }
  public static int AllShapes(Action<int> a, Action<float> b, Action<int, int> c, Action<long> d, Comparison<Unit> e) {
    a(1);
    b(2.5f);
    c(3, 4);
    d(5L);
    return e(new Unit(6), new Unit(7));
  }
  public static string CallStringAction(Action<string> a, string text) {
    try { a(text); return "ok"; } catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
  }
  public static string CallStringFunc(Func<string, string> f) { return f("x"); }

  // Managed delegates handed to the host.
  public static Func<int, int, int> MakeAdder(int bias) { return (x, y) => x + y + bias; }
  public static Action<string> MakeThrower() { return s => { throw new ArgumentException("thrown: " + s); }; }
}

// Host calls raising managed exceptions, caught in managed code.
public static class Probes {
  static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }
  public static string Catch(int which) {
    try {
      switch (which) {
        case 0: TestHost.Fail("KeyNotFoundException", "no key"); break;
        case 1: TestHost.Fail("ArgumentNullException", "no value"); break;
        case 2: TestHost.Fail("NoSuchException", "strange"); break;
        case 3: TestHost.FailNative("native failure"); break;
        case 4: TestHost.Reenter("again"); break;
        case 5: { int r = SysModelLogic.Instance.ComboNum; return "no exception " + r; }
        case 6: { bool b = new GameConfigManager.GameConfig().TestPattern; return "no exception " + b; }
        case 7: { LayerManager m = Singleton<LayerManager>.Instance; return "no exception " + (m == null); }
        case 8: new Framework.Core.View.UIEventListener().onClick = null; break;
      }
      return "no exception";
    } catch (Exception e) {
      return Describe(e);
    }
  }
  public static string FailAs(string typeName, string message) {
    try {
      TestHost.Fail(typeName, message);
      return "no exception";
    } catch (Exception e) {
      return Describe(e);
    }
  }
  public static int AddViaHost(int a, int b) { return TestHost.Add(a, b); }
  public static string GreetViaHost(string name) { return TestHost.Greet(name); }
  public static Vector3 ScaleViaHost(Vector3 v, float s) { return TestHost.Scale(v, s); }
  public static object EchoViaHost(object v) { return TestHost.Echo(v); }
  public static void FailUncaught() { TestHost.Fail("KeyNotFoundException", "uncaught"); }
  public static void KeepRecorder() {
    TestHost.Keep((n, text) => TestHost.Record(n * 10, text + "!"));
  }
  public static string NameOfMade(string name) { GameObject g = TestHost.MakeObject(name); return g.name + ":" + (g == TestHost.MakeObject(name)); }
  public static void LogBoth(string text) { Debug.Log(text); Debug.LogError(42); }
  public static void ReleaseTable(LuaTable t) { t.Dispose(); }
  public static string LoneSurrogate() { return "x\uD800y"; }
  public static object SelfHolding() { object[] a = new object[2]; a[0] = 1; a[1] = a; return a; }
}

// A scripted component: the adaptor forwards Awake, Start and Update.
public class Spinner : MonoBehaviour {
  public static List<string> Events = new List<string>();
  int updates;
  void Awake() { Events.Add("Awake:" + name); }
  void Start() { Events.Add("Start"); }
  void Update() { updates++; Events.Add("Update" + updates); }
  public static string Drain() { string s = string.Join(",", Events.ToArray()); Events.Clear(); return s; }
}

// A scripted component with only Start, which starts a routine.
public class Walker : MonoBehaviour {
  public static List<string> Events = new List<string>();
  void Start() { StartCoroutine(Walk()); }
  IEnumerator Walk() {
    Events.Add("walk0");
    yield return null;
    Events.Add("walk1:" + Time.frameCount);
    yield return new WaitForSeconds(1f);
    Events.Add("walk2");
    yield return Inner();
    Events.Add("walk3");
  }
  IEnumerator Inner() {
    Events.Add("inner0");
    yield return new WaitForEndOfFrame();
    Events.Add("inner1");
  }
  public static string Drain() { string s = string.Join(",", Events.ToArray()); Events.Clear(); return s; }
}

public class Derived : Spinner {}

// A scripted component running an endless routine that managed code may stop.
public class Ticker : MonoBehaviour {
  public static List<string> Events = new List<string>();
  Coroutine running;
  void Start() { running = StartCoroutine(Tick()); }
  IEnumerator Tick() {
    for (int i = 0; ; i++) { Events.Add(name + i); yield return null; }
  }
  public static void Stop(Ticker by, Ticker owner) { by.StopCoroutine(owner.running); }
  public static string Drain() {
    Events.Sort();
    string s = string.Join(",", Events.ToArray());
    Events.Clear();
    return s;
  }
}

public static class Routines {
  public static List<string> Events = new List<string>();
  public static IEnumerator Count(int n) {
    for (int i = 0; i < n; i++) { Events.Add("tick" + i); yield return null; }
  }
  public static IEnumerator Failing() {
    Events.Add("before");
    yield return null;
    throw new InvalidOperationException("routine failed");
  }
  public static string Drain() { string s = string.Join(",", Events.ToArray()); Events.Clear(); return s; }
}

}  // namespace Battle_Project

// Entry types outside the namespace, as the host looks them up.
public static class MainManager {
  public static int InitCount;
  public static void OnInit() { InitCount++; }
  public static int GetInitCount() { return InitCount; }
}
