/*
 * Combines what the build contains, what the processor reports and, in test builds, a switch that
 * can only turn a yes into a no.
 */
#include "support/cpu_features.h"

namespace flickwright {

namespace {

#if defined(FW_TEST_HOOKS)
// Not synchronised, so change it only while no other thread asks.
bool processorSpecificAllowed = true;
// Unused in a build without vector forms.
[[maybe_unused]] bool Allowed() noexcept { return processorSpecificAllowed; }
#else
constexpr bool Allowed() noexcept { return true; }
#endif

}  // namespace

bool ProcessorHasAvx2() noexcept {
#if FW_X86_VECTOR_CODE
    return Allowed() && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool ProcessorHasAvx512() noexcept {
#if FW_AVX512_CODE
    // One missing feature is enough for false: avx512f without avx512bw does not qualify.
    return Allowed() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

#if defined(FW_TEST_HOOKS)
void AllowProcessorSpecificCode(bool allowed) noexcept { processorSpecificAllowed = allowed; }
#endif

}  // namespace flickwright
