// Host classes the hot-fix assembly reaches directly. Every member is an internal call into
// the host; a member whose host side is not there yet raises NotImplementedException naming it.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using Engine;
using GameHost;
using IC = System.Runtime.CompilerServices.MethodImplAttribute;

// ---------------------------------------------------------------- battle board and widgets

public class MatchItemLogic : HostObject {
  public MatchItemLogic() { Create(this); }
  [IC(MethodImplOptions.InternalCall)] static extern void Create(MatchItemLogic self);
  [IC(MethodImplOptions.InternalCall)] public extern int GetRow();
  [IC(MethodImplOptions.InternalCall)] public extern int GetColl();
  [IC(MethodImplOptions.InternalCall)] public extern List<MatchItemLogic> GetCurList();
  public extern int OrderX { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern int OrderY { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern int Level { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern bool Checked { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

public class SysModelLogic : HostObject {
  public static extern SysModelLogic Instance { [IC(MethodImplOptions.InternalCall)] get; }
  [IC(MethodImplOptions.InternalCall)] public extern void OnDestroy();
  [IC(MethodImplOptions.InternalCall)] public extern void saveItem(MatchItemLogic item);
  public extern int ComboNum { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

public class SupporterLogic : HostObject {
  public SupporterLogic() { Create(this); }
  [IC(MethodImplOptions.InternalCall)] static extern void Create(SupporterLogic self);
  [IC(MethodImplOptions.InternalCall)] public extern bool MoveChecker(MatchItemLogic from, MatchItemLogic to);
  public extern MatchItemLogic NeiObjOld { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

public class ComboUILogic : HostObject {
  public ComboUILogic(GameObject root) { Create(this, root); }
  [IC(MethodImplOptions.InternalCall)] static extern void Create(ComboUILogic self, GameObject root);
  [IC(MethodImplOptions.InternalCall)] public extern void play(int combo);
  [IC(MethodImplOptions.InternalCall)] public extern void playStopAnim();
}

public class UnitPoint : MonoBehaviour {
  public extern List<UnitPoint> NextPoints { [IC(MethodImplOptions.InternalCall)] get; }
}

public class UIViewBase : MonoBehaviour {
  [IC(MethodImplOptions.InternalCall)] public extern void OnInit(object[] args);
}

public class Window_AlertTip : MonoBehaviour {
  [IC(MethodImplOptions.InternalCall)] public extern void Init(string text);
  [IC(MethodImplOptions.InternalCall)] public extern void SetActive(bool active);
}

public class AspectRatioInfo : HostObject {
  public extern float StandardAspectRatioValue { [IC(MethodImplOptions.InternalCall)] get; }
  public extern float NowAspectRatioValue { [IC(MethodImplOptions.InternalCall)] get; }
  public extern float RealMultiple { [IC(MethodImplOptions.InternalCall)] get; }
}

public class LayerManager : HostObject {
  public extern AspectRatioInfo UIAspectRatioInfo { [IC(MethodImplOptions.InternalCall)] get; }
}

public static class ArrayUtils {
  // l1, then bonus when it is not null, then l2; neither list changes.
  public static List<T> ListPlus<T>(List<T> l1, List<T> l2, T bonus) {
    if (l1 == null) throw new ArgumentNullException("l1");
    if (l2 == null) throw new ArgumentNullException("l2");
    object[] joined = ListPlusItems(ToItems(l1), ToItems(l2), bonus);
    List<T> result = new List<T>(joined.Length);
    foreach (object o in joined) result.Add((T)o);
    return result;
  }
  static object[] ToItems<T>(List<T> l) {
    object[] items = new object[l.Count];
    for (int i = 0; i < items.Length; ++i) items[i] = l[i];
    return items;
  }
  [IC(MethodImplOptions.InternalCall)] static extern object[] ListPlusItems(object[] l1, object[] l2, object bonus);
}

public class XRandom : HostObject {
  public XRandom() { Create(this); }
  public XRandom(long seed) { CreateSeeded(this, seed); }
  [IC(MethodImplOptions.InternalCall)] static extern void Create(XRandom self);
  [IC(MethodImplOptions.InternalCall)] static extern void CreateSeeded(XRandom self, long seed);
  public int nextInt() { return NextInt(); }
  public int nextInt(int bound) { return NextIntBound(bound); }
  [IC(MethodImplOptions.InternalCall)] extern int NextInt();
  [IC(MethodImplOptions.InternalCall)] extern int NextIntBound(int bound);
  public extern long seed { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

// ---------------------------------------------------------------- battle state data

public static class BattleMatch3SceneState {
  public static extern object argData { [IC(MethodImplOptions.InternalCall)] get; }
  public static extern object BattleStartPvpResponseData { [IC(MethodImplOptions.InternalCall)] get; }
  public static extern object BattleStartResponseData { [IC(MethodImplOptions.InternalCall)] get; }
  public static extern object BattleStartBeautyResponseData { [IC(MethodImplOptions.InternalCall)] get; }
}

public class HotFixManager : HostObject {
  // Per-frame action slots, run by the host once per frame while set.
  public extern Action Update { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern Action Update_Total { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

// ---------------------------------------------------------------- resources

public class LoadManager : HostObject {
  public static extern LoadManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  // The names of the resource group, null when there is no such group.
  public List<string> GetGroupName(string group) {
    object[] names = GroupNames(this, group);
    if (names == null) return null;
    List<string> result = new List<string>(names.Length);
    foreach (object n in names) result.Add((string)n);
    return result;
  }
  [IC(MethodImplOptions.InternalCall)] static extern object[] GroupNames(LoadManager self, string group);
}

public class ResourceConfig : HostObject {
  public extern string data { [IC(MethodImplOptions.InternalCall)] get; }
  public extern string id { [IC(MethodImplOptions.InternalCall)] get; }
  public extern int assetType { [IC(MethodImplOptions.InternalCall)] get; }
}

public class ResourceManager : HostObject {
  public static extern ResourceManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  [IC(MethodImplOptions.InternalCall)] public extern Engine.Object GetResource(string id);
  [IC(MethodImplOptions.InternalCall)] public extern void RemoveResource(string id, bool unload);
  [IC(MethodImplOptions.InternalCall)] public extern void RemoveResourceGod(string id);
  public extern Dictionary<string, ResourceConfig> ResourceDic { [IC(MethodImplOptions.InternalCall)] get; }
  [IC(MethodImplOptions.InternalCall)] public extern void AddNew(string id, Engine.Object obj);
  [IC(MethodImplOptions.InternalCall)] public extern void AddSprite(string id, Engine.Object sprite);
  [IC(MethodImplOptions.InternalCall)] public extern Engine.Object GetAtlas(string id);
}

public class LoadAssetItem : HostObject {
  public extern Engine.Object Obj { [IC(MethodImplOptions.InternalCall)] get; }
  public extern string FileName { [IC(MethodImplOptions.InternalCall)] get; }
  public extern int AssetType { [IC(MethodImplOptions.InternalCall)] get; }
}

public class AssetsManager : HostObject {
  [IC(MethodImplOptions.InternalCall)] public extern void LoadAssetItemsAsync(List<string> ids, Action<LoadAssetItem> onLoaded);
}

public class AssetPathManager : HostObject {
  public static extern AssetPathManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  [IC(MethodImplOptions.InternalCall)] public extern string GetRelativeDir(int assetType);
  [IC(MethodImplOptions.InternalCall)] public extern string GetAssetExtensionName(int assetType);
  [IC(MethodImplOptions.InternalCall)] public extern string GetRelativeFileWithoutExt(string id);
}

public class RemoteResourcesManager : HostObject {
  [IC(MethodImplOptions.InternalCall)] public extern bool NeedDownLoad(string id);
}

public class RecordUnloadAssetsTable : HostObject {
  public RecordUnloadAssetsTable() { Create(this); }
  [IC(MethodImplOptions.InternalCall)] static extern void Create(RecordUnloadAssetsTable self);
  [IC(MethodImplOptions.InternalCall)] public extern void UnloadAll();
}

// ---------------------------------------------------------------- files and paths

public static class FileUtils {
  [IC(MethodImplOptions.InternalCall)] public static extern byte[] ReadFileBytes(string path);
}

public static class CFileSytem {
  [IC(MethodImplOptions.InternalCall)] public static extern byte[] ReadBinaryFileWithBackup(string path);
}

public class CPathManager : HostObject {
  public extern string configSaveDir { [IC(MethodImplOptions.InternalCall)] get; }
  public extern string innerRootDir { [IC(MethodImplOptions.InternalCall)] get; }
}

public class GameConfigManager : HostObject {
  public static extern GameConfigManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  public extern GameConfig gameConfig { [IC(MethodImplOptions.InternalCall)] get; }

  public class GameConfig : HostObject {
    public extern bool TestPattern { [IC(MethodImplOptions.InternalCall)] get; }
  }
}

// ---------------------------------------------------------------- pools

public class PoolManager : HostObject {
  public static extern PoolManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  public extern GameObject PoolRoot { [IC(MethodImplOptions.InternalCall)] get; }
  // A pooled instance of the template, else a new one; under parent (when given) with a unit
  // local transform, and active. Null when the template cannot be had.
  [IC(MethodImplOptions.InternalCall)] public extern GameObject GetAtPool(string temp, Transform parent);
  [IC(MethodImplOptions.InternalCall)] public extern void AddToPoolNoRoot(string temp, GameObject obj);
  [IC(MethodImplOptions.InternalCall)] public extern void SetResParent(GameObject obj);
  [IC(MethodImplOptions.InternalCall)] public extern void PoolGo(GameObject obj);
  [IC(MethodImplOptions.InternalCall)] public extern bool IsHasPool(string name);
  public void ClearResExceptNames(List<string> names) { ClearNames(this, names == null ? null : names.ToArray()); }
  public void ClearExaList(List<string> exceptions) { ClearExceptions(this, exceptions == null ? null : exceptions.ToArray()); }
  [IC(MethodImplOptions.InternalCall)] static extern void ClearNames(PoolManager self, string[] names);
  [IC(MethodImplOptions.InternalCall)] static extern void ClearExceptions(PoolManager self, string[] exceptions);
  [IC(MethodImplOptions.InternalCall)] public extern void AddToPool(string temp, GameObject obj);
}

public static class PoolInstantiater {
  [IC(MethodImplOptions.InternalCall)] public static extern void UnSpawn(bool isPool, GameObject obj, string poolName, bool force);
  [IC(MethodImplOptions.InternalCall)] public static extern GameObject GetPoolObject(string name, Vector3 position, bool is_UI, bool isShow,
                                                                              int prenum, bool audoVisible, int orderlayer);
  [IC(MethodImplOptions.InternalCall)] public static extern void AddPoolEff(string name, int count);
  [IC(MethodImplOptions.InternalCall)] public static extern void AddPoolSpineObj(string name, int count);
}

// ---------------------------------------------------------------- effects and sound

public class ParticleManager : HostObject {
  public static extern ParticleManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  [IC(MethodImplOptions.InternalCall)] public extern void Clear();
}

public class EffectObject : MonoBehaviour {
  [IC(MethodImplOptions.InternalCall)] public extern void setParticleSystemSortingLayerByActor2(int Order);
}

public class EffectSuperBoom : MonoBehaviour {
  public extern GameObject LeftObj { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern GameObject RightObj { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern GameObject UpObj { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern GameObject DownObj { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

public enum ShaderType {
  None = 0, Gray = 1, White = 2, White2 = 3, Blend = 4, ColorFill = 5, ColorGraphic = 6, ImageGray = 7,
  ImageGrayAndColor = 8, Additive = 9, RoleShader = 10
}

public static class ShaderManager {
  [IC(MethodImplOptions.InternalCall)] public static extern void SetEffect(Transform target, ShaderType type);
  [IC(MethodImplOptions.InternalCall)] public static extern void SetEffectRender(Transform target, int type);
}

public enum SoundType { Music = 0, Sound = 1 }

public class SoundEntity : HostObject {
}

public class SoundManager : HostObject {
  public delegate void SoundCallBack();
  public static extern SoundManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  public extern bool IsSound { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  [IC(MethodImplOptions.InternalCall)] public extern void Stop(SoundType type);
  [IC(MethodImplOptions.InternalCall)] public extern void Stop(string name);
  [IC(MethodImplOptions.InternalCall)] public extern bool IsPlaying(string id);
  [IC(MethodImplOptions.InternalCall)] public extern SoundEntity Play(string id, SoundType type, bool loop, float volume,
                                                                     float spatialBlend, int priority, float delay,
                                                                     float pitch, SoundCallBack callBack);
}

public class ParMove : MonoBehaviour {
  [IC(MethodImplOptions.InternalCall)] public extern void SetTarget(Transform t);
  [IC(MethodImplOptions.InternalCall)] public extern void Play();
  [IC(MethodImplOptions.InternalCall)] public extern void DoCallBackAction();
  public extern Action CallBack { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

public class BezierMove : MonoBehaviour {
  public void StartMove(int type, List<Vector3> pointsList) {
    object[] points = null;
    if (pointsList != null) {
      points = new object[pointsList.Count];
      for (int i = 0; i < pointsList.Count; ++i) points[i] = pointsList[i];
    }
    StartMovePoints(this, type, points);
  }
  [IC(MethodImplOptions.InternalCall)] static extern void StartMovePoints(BezierMove self, int type, object[] points);
  public extern Action CallBack { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

// ---------------------------------------------------------------- UI

public class UIManager : HostObject {
  public static extern UIManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  [IC(MethodImplOptions.InternalCall)] public extern bool IsShow(string viewName);
}

public class GameButton : MonoBehaviour {
  public extern ButtonClickedEvent onEnableClick { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

// A button's click event: listeners run in the order added.
public class ButtonClickedEvent : HostObject {
  [IC(MethodImplOptions.InternalCall)] public extern void AddListener(Action call);
  [IC(MethodImplOptions.InternalCall)] public extern void RemoveAllListeners();
  [IC(MethodImplOptions.InternalCall)] public extern void Invoke();
}

public class HollowOutMask : MonoBehaviour {
  [IC(MethodImplOptions.InternalCall)] public extern void SetTarget(GameObject target);
  [IC(MethodImplOptions.InternalCall)] public extern void SetAlpha(float alpha);
}

public class UISpriteAnimationImage : MonoBehaviour {
  [IC(MethodImplOptions.InternalCall)] public extern void ResetToBeginning();
}

public class UTweener : AutoRun {
  [IC(MethodImplOptions.InternalCall)] public extern void ResetToEnd();
  [IC(MethodImplOptions.InternalCall)] public extern void PlayForward();
  public extern Action onFinished { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

public class UTweenAlpha : UTweener {
  public Engine.Object[] m_graphics {
    get {
      object[] items = GetGraphics(this);
      var graphics = new Engine.Object[items.Length];
      for (int i = 0; i < items.Length; i++) graphics[i] = (Engine.Object)items[i];
      return graphics;
    }
  }
  [IC(MethodImplOptions.InternalCall)] static extern object[] GetGraphics(UTweenAlpha self);
}

public class AutoRun : MonoBehaviour {
  public extern float m_duration { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

public class ReferenceCollector : MonoBehaviour {
  // The object under the key; null when the key is missing or its object was destroyed.
  [IC(MethodImplOptions.InternalCall)] public extern Engine.Object Get(string key);
  // The same when it is a T; null when it is of another type.
  public T Get<T>(string key) where T : Engine.Object { return Get(key) as T; }
}

namespace Framework.Core.View {
// Canvas pointer listener of the hot-fix code; each slot is called only when set.
public class UIEventListener : MonoBehaviour {
  public delegate void VoidDelegate(GameObject go);
  public delegate void ParamDelegate(GameObject go, object parameter);
  public delegate void PointerDelegate(GameObject go, PointerEventData eventData);

  // The object's listener, added when missing, and enabled; the second form also keeps the parameter.
  public static UIEventListener Get(GameObject go) { return GetListener(go); }
  public static UIEventListener Get(GameObject go, object parameter) { return GetWithParameter(go, parameter); }
  [IC(MethodImplOptions.InternalCall)] static extern UIEventListener GetListener(GameObject go);
  [IC(MethodImplOptions.InternalCall)] static extern UIEventListener GetWithParameter(GameObject go, object parameter);
  // Disables the object's listener when it has one.
  [IC(MethodImplOptions.InternalCall)] public static extern void remove(GameObject go);

  public extern object Parameter { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onDown { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onUp { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onClick { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onEnter { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onExit { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onSelect { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onDeSelect { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onMove { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern VoidDelegate onBeginDrag { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern ParamDelegate onClickWithParam { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern PointerDelegate onDownEvent { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern PointerDelegate onUpEvent { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
  public extern PointerDelegate onDrag { [IC(MethodImplOptions.InternalCall)] get; [IC(MethodImplOptions.InternalCall)] set; }
}

// The pointer data of a canvas event, as the listener hands it on.
public class PointerEventData : HostObject {
  public extern Vector2 position { [IC(MethodImplOptions.InternalCall)] get; }
  public extern Vector2 delta { [IC(MethodImplOptions.InternalCall)] get; }
  public extern int pointerId { [IC(MethodImplOptions.InternalCall)] get; }
}
}

namespace Framework.Util {
public static class GameObjectUtil {
  [IC(MethodImplOptions.InternalCall)] public static extern Component FindChildComponent(GameObject root, string path, Type type);
  [IC(MethodImplOptions.InternalCall)] public static extern GameObject FindChild(GameObject root, string path);
}
}

// ---------------------------------------------------------------- JSON

// The host's JSON reader and writer. The reader gives texts (numbers included), JSONObject and
// JSONArray values; the writer writes texts and ints (other values as empty texts). Keys keep
// their insertion order.
public class JSONObject : HostObject {
  public JSONObject() { Create(this); }
  [IC(MethodImplOptions.InternalCall)] static extern void Create(JSONObject self);
  [IC(MethodImplOptions.InternalCall)] public extern void put(string key, string value);
  public void put(string key, int value) { PutInt(this, key, value); }
  public void set(string key, object value) { SetValue(this, key, value); }
  [IC(MethodImplOptions.InternalCall)] public extern bool contains(string key);
  // The value under key (KeyNotFoundException when absent).
  public object this[string key] { get { return GetValue(this, key); } }
  public extern int Count { [IC(MethodImplOptions.InternalCall)] get; }
  public string[] Keys {
    get {
      object[] keys = KeysOf(this);
      string[] result = new string[keys.Length];
      for (int i = 0; i < keys.Length; ++i) result[i] = (string)keys[i];
      return result;
    }
  }
  [IC(MethodImplOptions.InternalCall)] static extern object[] KeysOf(JSONObject self);
  [IC(MethodImplOptions.InternalCall)] static extern void PutInt(JSONObject self, string key, int value);
  [IC(MethodImplOptions.InternalCall)] static extern void SetValue(JSONObject self, string key, object value);
  [IC(MethodImplOptions.InternalCall)] static extern object GetValue(JSONObject self, string key);
}

public class JSONArray : HostObject {
  public JSONArray() { Create(this); }
  [IC(MethodImplOptions.InternalCall)] static extern void Create(JSONArray self);
  [IC(MethodImplOptions.InternalCall)] public extern void Add(object value);
  public extern int Count { [IC(MethodImplOptions.InternalCall)] get; }
  public object this[int index] { get { return GetItem(this, index); } }
  [IC(MethodImplOptions.InternalCall)] static extern object GetItem(JSONArray self, int index);
}

public static class JSONConvert {
  // Null for "{}" / "[]" and for a text without that top-level kind.
  [IC(MethodImplOptions.InternalCall)] public static extern JSONObject DeserializeObject(string input);
  [IC(MethodImplOptions.InternalCall)] public static extern JSONArray DeserializeArray(string input);
  [IC(MethodImplOptions.InternalCall)] public static extern string SerializeObject(JSONObject jsonObject);
  [IC(MethodImplOptions.InternalCall)] public static extern string SerializeArray(JSONArray jsonArray);
}

// ---------------------------------------------------------------- services

public static class LuaUtils {
  [IC(MethodImplOptions.InternalCall)] public static extern bool HasResource(string id);
  [IC(MethodImplOptions.InternalCall)] public static extern void PlaySoundAddCall(string name, Action onFinished);
  [IC(MethodImplOptions.InternalCall)] public static extern string Format(string format, object[] args);
  [IC(MethodImplOptions.InternalCall)] public static extern string GetHeroMainSkillDes(int heroId);
  [IC(MethodImplOptions.InternalCall)] public static extern void Match3ShowAllianceWarView();
  // The Lua function name + "." + func with the elements of args as its arguments.
  [IC(MethodImplOptions.InternalCall)] public static extern void CallFunctionNoNeedReturnValue(string name, string func, object[] args);
  [IC(MethodImplOptions.InternalCall)] public static extern void SendGMLogBILog(string text);
  [IC(MethodImplOptions.InternalCall)] public static extern object InvokeFunction(string name, string func, object[] args);
}

public class LanguageManager : HostObject {
  public static extern LanguageManager Instance { [IC(MethodImplOptions.InternalCall)] get; }
  [IC(MethodImplOptions.InternalCall)] public extern string GetLanguageText(string key);
}

public static class ThreadRun {
  [IC(MethodImplOptions.InternalCall)] public static extern void RunAsync(Action work);
}

public static class StringEx {
  [IC(MethodImplOptions.InternalCall)] public static extern string ToLower2(string text);
}

public static class UnityUtil {
  [IC(MethodImplOptions.InternalCall)] public static extern Coroutine SetTimeOut(float seconds, Action action);
  [IC(MethodImplOptions.InternalCall)] public static extern void ClearChildren(Transform parent);
  [IC(MethodImplOptions.InternalCall)] public static extern void DelayFrameCall(int frames, MonoBehaviour host, Action action);
  [IC(MethodImplOptions.InternalCall)] public static extern Component TouchComponent(GameObject obj, Type type);
  [IC(MethodImplOptions.InternalCall)] public static extern void RemoveComponent(GameObject obj, Type type);
  [IC(MethodImplOptions.InternalCall)] public static extern Coroutine DelayTimeCall(float seconds, MonoBehaviour host, Action action);
  [IC(MethodImplOptions.InternalCall)] public static extern void SetFrameOut(int frames, Action action);
  [IC(MethodImplOptions.InternalCall)] public static extern void SetRectTransformSize(GameObject obj, Vector2 size);
  [IC(MethodImplOptions.InternalCall)] public static extern void ActiveChildren(Transform parent, bool active);
  [IC(MethodImplOptions.InternalCall)] public static extern Engine.Object Texture2DToSprite(Engine.Object texture);
  [IC(MethodImplOptions.InternalCall)] public static extern void StopCoroution(Coroutine routine);
  [IC(MethodImplOptions.InternalCall)] public static extern Camera GetCamera(string name, string tag);
  [IC(MethodImplOptions.InternalCall)] public static extern void ClearChildrenImmediate(Transform parent);
  [IC(MethodImplOptions.InternalCall)] public static extern Vector3 GetInputPos();
}
