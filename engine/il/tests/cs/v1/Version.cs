namespace Battle_Project {
public static class BuildInfo {
  public static int Version() { return 1; }
}
}

public static class HomeUnitManager {
  public static Engine.GameObject Root;
  public static void OnInit(Engine.GameObject unitRoot) { Root = unitRoot; }
  public static void OnDestroy() { Root = null; }
}
