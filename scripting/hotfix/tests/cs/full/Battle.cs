// Hot-fix test content: every entry of the battle assembly, recording its calls, and probes
// of the bound host members.
using System;
using System.Collections.Generic;
using System.Threading;
using Engine;
using GameHost;

namespace Battle_Project {

public static class Match3BattleManager {
  public static List<string> Journal = new List<string>();
  static void Note(string s) { Journal.Add(s); }
  static string N(Engine.Object o) { return o == null ? "null" : o.name; }

  public static void StartBattle(GameObject root, Camera camera) { Note("StartBattle " + N(root) + " " + N(camera)); }
  public static void StartGuideBattle(GameObject root, Camera camera) { Note("StartGuideBattle " + N(root) + " " + N(camera)); }
  public static void StartBattlePvp(GameObject root, Camera camera) { Note("StartBattlePvp " + N(root) + " " + N(camera)); }
  public static void StartBattleBeauty(GameObject root, Camera camera, GameObject sweet) {
    Note("StartBattleBeauty " + N(root) + " " + N(camera) + " " + N(sweet));
  }
  public static void StartSpecialChallengeBattle(GameObject root, Camera camera) { Note("StartSpecialChallengeBattle " + N(root)); }
  public static void StartAllianceTrialBattle(GameObject root, Camera camera) { Note("StartAllianceTrialBattle " + N(root)); }
  public static void PreLoadRes(Action done, int levelId) {
    if (levelId < 0) throw new InvalidOperationException("bad level " + levelId);
    Note("PreLoadRes " + (done == null ? "null" : "callback") + " " + levelId);
    if (done != null) done();
  }
  public static void ConfigInit() { Note("ConfigInit"); }
  public static void OnCloseBattle() { Note("OnCloseBattle"); }
  public static void ConfigRelease() { Note("ConfigRelease"); }
  public static string GetDefaultBattleLog(bool isWin, string token, int seed, int serverSeed, LuaTable heroList) {
    string heroes = "null";
    if (heroList != null) {
      heroes = heroList.Length + ":";
      for (int i = 1; i <= heroList.Length; ++i) heroes += heroList[i] + ";";
      heroes += heroList["leader"];
    }
    return isWin + "|" + token + "|" + seed + "|" + serverSeed + "|" + heroes;
  }
  public static void RefreshRallyBtn(bool state) {
    Note("RefreshRallyBtn " + state);
    // The host's reload reached from inside this call (through Lua in the game).
    if (state) LuaUtils.CallFunctionNoNeedReturnValue("Game", "Reload", new object[0]);
    Note("after");
  }
  public static void SetScreenBattlePos(Vector2 pos) { Note("SetScreenBattlePos " + pos.x + " " + pos.y); }
  public static void Fail(string why) { throw new InvalidOperationException(why); }
  public static string Take() {
    string s = string.Join(",", Journal.ToArray());
    Journal.Clear();
    return s;
  }
}

public static class Probes {
  // The match-3 start data, read by name as the battle code does.
  public static string Match3Data() {
    return BattleMatch3SceneState.argData + "|" + BattleMatch3SceneState.BattleStartResponseData + "|" +
           BattleMatch3SceneState.BattleStartPvpResponseData + "|" + BattleMatch3SceneState.BattleStartBeautyResponseData;
  }
  public static int Frames;
  public static int ThreadRuns;
  public static int FrameCount() { return Frames; }
  public static int ThreadRunCount() { return Interlocked.CompareExchange(ref ThreadRuns, 0, 0); }

  public static string Random(long seed) {
    XRandom a = new XRandom(seed);
    XRandom b = new XRandom(seed);
    string s = "";
    for (int i = 0; i < 3; ++i) s += (a.nextInt(100) == b.nextInt(100)) ? "=" : "!";
    return s + ":" + (a.seed == b.seed) + ":" + a.nextInt();
  }
  public static string Lists() {
    List<int> j = ArrayUtils.ListPlus(new List<int> { 1, 2 }, new List<int> { 4 }, 3);
    List<string> k = ArrayUtils.ListPlus(new List<string> { "a" }, new List<string> { "b" }, null);
    return string.Join(",", j.ConvertAll(x => x.ToString()).ToArray()) + "|" + string.Join(",", k.ToArray());
  }
  public static string Services() {
    return StringEx.ToLower2("ABC") + "|" + GameConfigManager.Instance.gameConfig.TestPattern + "|" +
           LuaUtils.Format("{0}-{1:F2}", new object[] { "x", 1.005 });
  }
  public static bool SameManager() {
    return object.ReferenceEquals(Singleton<HotFixManager>.Instance, Singleton<HotFixManager>.Instance);
  }
  public static void SetTable(LuaTable t, string key, object value) { t[key] = value; }
  public static void StartThreads(int n) {
    for (int i = 0; i < n; ++i) ThreadRun.RunAsync(() => Interlocked.Increment(ref ThreadRuns));
  }
  public static void ClearSlots() {
    Singleton<HotFixManager>.Instance.Update = null;
    Singleton<HotFixManager>.Instance.Update_Total = null;
  }
  public static bool SlotIsKept(Action a) {
    Singleton<HotFixManager>.Instance.Update_Total = a;
    return object.ReferenceEquals(Singleton<HotFixManager>.Instance.Update_Total, a);
  }
  public static void Listen(GameObject go) {
    var l = Framework.Core.View.UIEventListener.Get(go, "param");
    var J = Match3BattleManager.Journal;
    l.onDown = g => J.Add("down " + g.name);
    l.onDownEvent = (g, d) => J.Add("downEvent " + g.name + " " + d.position.x + "," + d.position.y + " #" + d.pointerId);
    l.onUp = g => J.Add("up " + g.name);
    l.onClick = g => J.Add("click " + g.name);
    l.onClickWithParam = (g, p) => J.Add("clickWithParam " + g.name + " " + p);
    l.onEnter = g => J.Add("enter");
    l.onExit = g => J.Add("exit");
    l.onSelect = g => J.Add("select");
    l.onDeSelect = g => J.Add("deselect");
    l.onMove = g => J.Add("move");
    l.onBeginDrag = g => J.Add("beginDrag");
    l.onDrag = (g, d) => J.Add("drag " + d.delta.x);
    if (!object.ReferenceEquals(Framework.Core.View.UIEventListener.Get(go), l)) J.Add("another listener");
  }
  public static void Unlisten(GameObject go) { Framework.Core.View.UIEventListener.remove(go); }
  // The own tween arrives as the nearest class the bindings declare (a UTweenScale as a UTweener).
  public static string UiSetup(Component tween, Component alpha, Component button) {
    var J = Match3BattleManager.Journal;
    var run = (AutoRun)tween;
    string s = run.m_duration + ",";
    run.m_duration = 0.5f;
    var t = (UTweener)run;
    s += (t.onFinished == null) + ",";
    t.onFinished = () => J.Add("finished");
    t.onFinished = () => J.Add("finished2");
    s += (t.onFinished != null) + ",";
    var a = (UTweenAlpha)alpha;
    s += a.m_graphics.Length + ",";
    var b = (GameButton)button;
    b.onEnableClick.AddListener(() => J.Add("click"));
    s += run.m_duration;
    return s;
  }
  public static void UiReset(Component tween) { ((UTweener)tween).ResetToEnd(); }
  public static void UiPlay(Component tween) { ((UTweener)tween).PlayForward(); }
  public static string Collect(ReferenceCollector rc) {
    Engine.Object title = rc.Get("title");
    Camera cam = rc.Get<Camera>("cam");
    return (title == null ? "null" : title.name) + "|" + (rc.Get<GameObject>("title") != null) + "|" +
           (cam == null ? "null" : cam.name) + "|" + (rc.Get<GameObject>("cam") == null) + "|" + (rc.Get("missing") == null);
  }
  public static string Pools(GameObject item) {
    PoolManager pools = PoolManager.Instance;
    string s = pools.IsHasPool("item") + ",";
    pools.AddToPool("item", item);
    s += pools.IsHasPool("item") + "," + (pools.PoolRoot != null) + ",";
    GameObject again = pools.GetAtPool("item", null);
    s += object.ReferenceEquals(again, item) + "," + pools.IsHasPool("item") + ",";
    pools.AddToPoolNoRoot("item", item);
    pools.ClearResExceptNames(new List<string> { "item" });
    s += pools.IsHasPool("item") + ",";
    pools.ClearExaList(new List<string>());
    s += (PoolInstantiater.GetPoolObject("", Vector3.zero, false, true, 0, true, 0) == null) + ",";
    List<string> group = LoadManager.Instance.GetGroupName("NeedRes");
    s += (group == null ? "null" : string.Join("+", group.ToArray())) + "," + (LoadManager.Instance.GetGroupName("none") == null);
    return s;
  }
  public static Coroutine Later(float seconds, string note) {
    return UnityUtil.SetTimeOut(seconds, () => Match3BattleManager.Journal.Add(note));
  }
  public static Coroutine LaterOn(MonoBehaviour host, float seconds, string note) {
    return UnityUtil.DelayTimeCall(seconds, host, () => Match3BattleManager.Journal.Add(note));
  }
  public static void Stop(Coroutine c) { UnityUtil.StopCoroution(c); }
  public static string Json(string text) {
    JSONObject read = JSONConvert.DeserializeObject(text);
    JSONArray list = (JSONArray)read["list"];
    string s = read["name"] + "|" + list.Count + ":" + list[0] + "," + ((JSONObject)list[1])["k"] + "|" +
               string.Join("+", read.Keys) + "|" + read.contains("none") + "|";
    JSONObject written = new JSONObject();
    written.put("id", 7);
    written.put("text", "a\"b");
    JSONArray items = new JSONArray();
    items.Add("x");
    written.set("items", items);
    return s + JSONConvert.SerializeObject(written);
  }
  public static string Scene(GameObject root, MonoBehaviour host) {
    GameObject child = Framework.Util.GameObjectUtil.FindChild(root, "child");
    Camera cam = UnityUtil.GetCamera("cam", "");
    UnityUtil.ActiveChildren(root.transform, false);
    UnityUtil.DelayFrameCall(1, host, () => Match3BattleManager.Journal.Add("frame"));
    object answer = LuaUtils.InvokeFunction("Demo", "Answer", new object[] { 2 });
    string text = LanguageManager.Instance.GetLanguageText("no_such_key");
    return (child == null ? "null" : child.name) + "|" + (cam == null ? "null" : cam.name) + "|" + answer + "|" +
           (text == null ? "null" : "text");
  }
  public static string Components(GameObject root) {
    Component a = UnityUtil.TouchComponent(root, typeof(Framework.Core.View.UIEventListener));
    Component b = UnityUtil.TouchComponent(root, typeof(Framework.Core.View.UIEventListener));
    Component found = Framework.Util.GameObjectUtil.FindChildComponent(root, "root", typeof(Framework.Core.View.UIEventListener));
    Component cam = Framework.Util.GameObjectUtil.FindChildComponent(root, "root", typeof(Camera));
    UnityUtil.RemoveComponent(root, typeof(Framework.Core.View.UIEventListener));
    return object.ReferenceEquals(a, b) + "," + object.ReferenceEquals(a, found) + "," + (cam == null) + "," +
           (a is Framework.Core.View.UIEventListener);
  }
  public static void ComponentOfInterpretedType(GameObject root) { UnityUtil.TouchComponent(root, typeof(Probes)); }
  public static void Missing() { UIManager.Instance.IsShow("x"); }
}

}  // namespace Battle_Project

public static class MainManager {
  public static int InitCount;
  public static void OnInit() {
    InitCount++;
    Debug.Log("MainManager.OnInit " + InitCount);
    Singleton<HotFixManager>.Instance.Update = () => Battle_Project.Probes.Frames++;
  }
  public static int Count() { return InitCount; }
}

public static class HomeUnitManager {
  public static void OnInit(Transform unitRoot) { Battle_Project.Match3BattleManager.Journal.Add("HomeUnitManager.OnInit " + (unitRoot == null ? "null" : unitRoot.name)); }
  public static void OnDestroy() { Battle_Project.Match3BattleManager.Journal.Add("HomeUnitManager.OnDestroy"); }
}
