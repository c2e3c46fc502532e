#pragma once
// zd::suite::BottomStage: one ramped filter stage of the low-end module, a trapezoidal
// state-variable filter whose output is x + m1 × band + m2 × low. With m1 = k (A² − 1) and
// m2 = 0 it is a bell of gain A² at its centre; with g / √A, m1 = k (A − 1) and m2 = A² − 1 a
// low shelf of gain A² below its corner. Its coefficients glide linearly over each 16-sample
// analysis block. A plain value.

namespace zd::suite {

struct BottomStage {
  static constexpr int kRampSamples = 16;
  // [g, k, m1, m2]
  float current[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  float step[4] = {};
  float target[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  float a1 = 1.0f;
  float a2 = 0.0f;
  float a3 = 0.0f;
  // first integrator left, right, second integrator left, right
  float state[4] = {};

  void updateA() noexcept {
    const float g = current[0];
    a1 = 1.0f / (1.0f + g * (g + current[1]));
    a2 = g * a1;
    a3 = g * a2;
  }

  // The previous target becomes the start of a 16-sample ramp to `next`.
  void retarget(const float next[4]) noexcept {
    for (int j = 0; j < 4; ++j) {
      current[j] = target[j];
      target[j] = next[j];
      step[j] = (next[j] - current[j]) / static_cast<float>(kRampSamples);
    }
    updateA();
  }

  // Lands on the target with no ramp.
  void snap() noexcept {
    for (int j = 0; j < 4; ++j) {
      current[j] = target[j];
      step[j] = 0.0f;
    }
    updateA();
  }

  void advance() noexcept {
    if (step[0] == 0.0f && step[1] == 0.0f && step[2] == 0.0f && step[3] == 0.0f) return;
    for (int j = 0; j < 4; ++j) current[j] += step[j];
    updateA();
  }

  float run(float x, int channel) noexcept {
    float& ic1 = state[channel];
    float& ic2 = state[2 + channel];
    const float e = x - ic2;
    const float band = a1 * ic1 + a2 * e;
    const float low = ic2 + a2 * ic1 + a3 * e;
    ic1 = 2.0f * band - ic1;
    ic2 = 2.0f * low - ic2;
    return x + current[2] * band + current[3] * low;
  }

  void clear() noexcept {
    for (float& s : state) s = 0.0f;
  }
};

}  // namespace zd::suite
