namespace Battle_Project {
public static class BuildInfo {
  public static int Version() { return 2; }
}
}
