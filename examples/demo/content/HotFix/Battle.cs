// The demo's hot-fix assembly "Battle_Project": the battle entries the host resolves and
// the start-up hook. Compiled by the build against the host-binding assembly and packed,
// scrambled, into the hot-fix bundle.
using System;
using Engine;
using GameHost;

namespace Battle_Project {

public static class Match3BattleManager {
  static int s_LevelId;

  public static void ConfigInit() { Debug.Log("Battle_Project: battle configuration ready"); }
  public static void ConfigRelease() { Debug.Log("Battle_Project: battle configuration released"); }
  public static void PreLoadRes(Action done, int levelId) {
    s_LevelId = levelId;
    if (done != null) done();
  }
  public static void StartBattle(GameObject root, Camera camera) { Begin("StartBattle", root); }
  public static void StartGuideBattle(GameObject root, Camera camera) { Begin("StartGuideBattle", root); }
  public static void StartBattlePvp(GameObject root, Camera camera) { Begin("StartBattlePvp", root); }
  public static void StartBattleBeauty(GameObject root, Camera camera, GameObject sweet) { Begin("StartBattleBeauty", root); }
  public static void StartSpecialChallengeBattle(GameObject root, Camera camera) { Begin("StartSpecialChallengeBattle", root); }
  public static void StartAllianceTrialBattle(GameObject root, Camera camera) { Begin("StartAllianceTrialBattle", root); }
  public static void OnCloseBattle() { Debug.Log("Battle_Project: battle closed"); }
  public static void RefreshRallyBtn(bool state) {}
  public static void SetScreenBattlePos(Vector2 pos) {}

  // A replayable default log: the result, the token, both seeds and the heroes' ids.
  public static string GetDefaultBattleLog(bool isWin, string token, int seed, int serverSeed, LuaTable heroList) {
    XRandom random = new XRandom(seed ^ serverSeed);
    string heroes = "";
    if (heroList != null)
      for (int i = 1; i <= heroList.Length; ++i) heroes += (i > 1 ? "," : "") + heroList[i];
    return (isWin ? "win" : "lose") + "|" + token + "|" + seed + "|" + serverSeed + "|" + heroes + "|" + random.nextInt(1000);
  }

  static void Begin(string entry, GameObject root) {
    Debug.Log("Battle_Project: " + entry + " level " + s_LevelId + " on " + (root == null ? "no root" : root.name));
  }
}

}  // namespace Battle_Project

public static class MainManager {
  public static void OnInit() {
    Debug.Log("Battle_Project: MainManager.OnInit");
  }
}

public static class HomeUnitManager {
  public static void OnInit(Transform unitRoot) { Debug.Log("Battle_Project: home units under " + unitRoot.name); }
  public static void OnDestroy() {}
}
