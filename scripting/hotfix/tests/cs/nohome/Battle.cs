// Hot-fix test content without HomeUnitManager, without ConfigRelease and with a battle-log
// entry that gives a non-text result.
using System;
using System.Collections.Generic;

namespace Battle_Project {
public static class Match3BattleManager {
  public static List<string> Journal = new List<string>();
  public static void StartBattle(Engine.GameObject root, Engine.Camera camera) { Journal.Add("StartBattle"); }
  // Three parameters: does not match the entry's two.
  public static void OnCloseBattle(int a, int b, int c) { Journal.Add("OnCloseBattle/3"); }
  public static object GetDefaultBattleLog(bool isWin, string token, int seed, int serverSeed, LuaTable heroList) {
    if (isWin) return seed;
    return null;
  }
  public static string Take() {
    string s = string.Join(",", Journal.ToArray());
    Journal.Clear();
    return s;
  }
}
}

public static class MainManager {
  public static int InitCount;
  public static void OnInit() { InitCount++; }
}
