// Writes reference sequences of java.util.Random for every operation, one value per line:
//   <seed> <op> <arg> <value>
// Floating results are written as their IEEE bit patterns in hexadecimal so that the
// comparison is exact. Run: javac XRandomFixtureGen.java && java XRandomFixtureGen > xrandom_reference.txt
import java.util.Random;

public class XRandomFixtureGen {
  static final long[] SEEDS = {0L, 1L, 42L, -1L, 123456789L, Long.MIN_VALUE, Long.MAX_VALUE, 0x5DEECE66DL};
  static final int[] BOUNDS = {1, 2, 3, 10, 16, 100, 1000, 1 << 30, (1 << 30) + 1, Integer.MAX_VALUE};

  public static void main(String[] args) {
    StringBuilder out = new StringBuilder();
    for (long s : SEEDS) {
      Random r = new Random(s);
      for (int i = 0; i < 8; i++) out.append(s).append(" nextInt 0 ").append(r.nextInt()).append('\n');
      for (int b : BOUNDS)
        for (int i = 0; i < 6; i++) out.append(s).append(" nextIntBound ").append(b).append(' ').append(r.nextInt(b)).append('\n');
      for (int i = 0; i < 6; i++) out.append(s).append(" nextLong 0 ").append(r.nextLong()).append('\n');
      for (int i = 0; i < 8; i++) out.append(s).append(" nextBoolean 0 ").append(r.nextBoolean() ? 1 : 0).append('\n');
      for (int i = 0; i < 6; i++)
        out.append(s).append(" nextFloat 0 ").append(Integer.toHexString(Float.floatToRawIntBits(r.nextFloat()))).append('\n');
      for (int i = 0; i < 6; i++)
        out.append(s).append(" nextDouble 0 ").append(Long.toHexString(Double.doubleToRawLongBits(r.nextDouble()))).append('\n');
      for (int i = 0; i < 9; i++)
        out.append(s).append(" nextGaussian 0 ").append(Long.toHexString(Double.doubleToRawLongBits(r.nextGaussian()))).append('\n');
      for (int n = 0; n <= 9; n++) {
        byte[] bytes = new byte[n];
        r.nextBytes(bytes);
        StringBuilder hex = new StringBuilder("x");
        for (byte by : bytes) hex.append(String.format("%02x", by & 0xff));
        out.append(s).append(" nextBytes ").append(n).append(' ').append(hex).append('\n');
      }
      // setSeed restarts the sequence and drops a pending Gaussian.
      r.nextGaussian();
      r.setSeed(s ^ 0x1234L);
      out.append(s).append(" setSeed ").append(s ^ 0x1234L).append(" 0\n");
      out.append(s).append(" nextGaussian 0 ").append(Long.toHexString(Double.doubleToRawLongBits(r.nextGaussian()))).append('\n');
      out.append(s).append(" nextInt 0 ").append(r.nextInt()).append('\n');
    }
    System.out.print(out);
  }
}
