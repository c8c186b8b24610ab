// Probes of the effect components: EffectObject's absolute sorting order and the trail objects
// of EffectSuperBoom.
using System;
using Engine;

namespace Battle_Project {

public static class EffectProbes {
  static string N(Engine.Object o) { return o == null ? "null" : o.name; }

  public static void SortByActor2(Component effect, int order) {
    ((EffectObject)effect).setParticleSystemSortingLayerByActor2(order);
  }

  // Reads the four trails, then swaps left and right, sets up and clears down; answers the
  // names before and after.
  public static string Trails(Component boom, GameObject up) {
    var b = (EffectSuperBoom)boom;
    string before = N(b.LeftObj) + "," + N(b.RightObj) + "," + N(b.UpObj) + "," + N(b.DownObj);
    var left = b.LeftObj;
    b.LeftObj = b.RightObj;
    b.RightObj = left;
    b.UpObj = up;
    b.DownObj = null;
    return before + "|" + N(b.LeftObj) + "," + N(b.RightObj) + "," + N(b.UpObj) + "," + N(b.DownObj);
  }
}

}  // namespace Battle_Project
