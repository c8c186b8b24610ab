// Probes of the Bezier mover and the frame-sprite image.
using System;
using System.Collections.Generic;
using Engine;

namespace Battle_Project {

public static class MoverProbes {
  static void Note(string s) { Match3BattleManager.Journal.Add(s); }

  // Sets a noting callback and starts a move of `type` along `count` points (i, 2i, 0), a null
  // list for a negative count; answers whether get gives back the same delegate.
  public static bool Start(Component mover, int type, int count) {
    var m = (BezierMove)mover;
    Action a = () => Note("arrived");
    m.CallBack = a;
    List<Vector3> points = null;
    if (count >= 0) {
      points = new List<Vector3>();
      for (int i = 0; i < count; ++i) points.Add(new Vector3(i, 2 * i, 0));
    }
    m.StartMove(type, points);
    return m.CallBack == a;
  }

  public static void ResetImage(Component image) { ((UISpriteAnimationImage)image).ResetToBeginning(); }
}

}  // namespace Battle_Project
