// The trained tables that drive the class search and the per-class filters.
#pragma once

namespace ressyn {

inline constexpr int kFeatures = 8;     // luminance differences of the 3 x 3 neighbourhood
inline constexpr int kClasses = 96;
inline constexpr int kTaps = 25;        // 5 x 5 window, row by row
inline constexpr int kOutputs = 4;      // top-left, top-right, bottom-left, bottom-right
inline constexpr int kBiasMeans = kOutputs + kTaps;

// Plain data, so the built-in set is fixed at compile time and tests can hand
// in their own. Class 0 is the catch-all near the origin of the feature space:
// its pixels take the fixed kernel, so its filter is never applied.
struct Tables {
  float centres[kClasses][kFeatures];           // expected normalised features
  float biasMeans[kClasses][kBiasMeans];        // 4 output biases, then 25 tap means
  float coefs[kClasses][kTaps][kOutputs];       // per tap, the weight of each output
};

// The set trained by tools/ressynth_train and built into the library.
extern const Tables kBuiltinTables;

// Value ranges the trained sets keep to.
struct Range {
  float low, high;
};
inline constexpr Range kCentreRange{-3.11f, 2.94f};
inline constexpr Range kBiasRange{-46.1f, 45.4f};
inline constexpr Range kMeanRange{50.1f, 171.2f};
inline constexpr Range kCoefRange{-0.81f, 1.40f};

}  // namespace ressyn
