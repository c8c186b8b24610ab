// Probes of the effects members: sounds, particles, shaders and the particle mover.
using System;
using Engine;

namespace Battle_Project {

public static class FxProbes {
  static void Note(string s) { Match3BattleManager.Journal.Add(s); }

  // Plays `id` as a sound effect whose end is noted; answers the switch, whether the entity came
  // back and whether the sound plays.
  public static string PlaySound(string id, float delay) {
    var sm = SoundManager.Instance;
    var e = sm.Play(id, SoundType.Sound, false, 1f, 0f, 128, delay, 1f, () => Note("ended " + id));
    return sm.IsSound + "," + (e != null) + "," + sm.IsPlaying(id);
  }
  public static void PlayMusic(string id) { SoundManager.Instance.Play(id, SoundType.Music, true, 1f, 0f, 128, 0f, 1f, null); }
  public static void StopType(int type) { SoundManager.Instance.Stop((SoundType)type); }
  public static void StopName(string name) { SoundManager.Instance.Stop(name); }
  public static bool IsPlaying(string id) { return SoundManager.Instance.IsPlaying(id); }
  public static bool SwitchSound(bool on) {
    SoundManager.Instance.IsSound = on;
    return SoundManager.Instance.IsSound;
  }

  public static void ClearParticles() { ParticleManager.Instance.Clear(); }

  public static void SetEffect(Transform t, int type) { ShaderManager.SetEffect(t, (ShaderType)type); }
  public static void SetEffectRender(Transform t, int type) { ShaderManager.SetEffectRender(t, type); }

  // Sets a noting callback and the target; answers whether get gives back the same delegate.
  public static bool MoverSetup(Component mover, Transform target) {
    var m = (ParMove)mover;
    Action a = () => Note("moved");
    m.CallBack = a;
    m.SetTarget(target);
    m.Play();
    return m.CallBack == a;
  }
  // Runs the callback through the mover; answers whether the mover forgot it.
  public static bool MoverCallBack(Component mover) {
    var m = (ParMove)mover;
    m.DoCallBackAction();
    return m.CallBack == null;
  }
}

}  // namespace Battle_Project
