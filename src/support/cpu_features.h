// Which processor-specific forms of the hot loops are built and which may
// run. The module is compiled for the baseline processor of its
// architecture; the faster forms are compiled for their own instruction sets
// and chosen at run time, and each gives exactly the results of the portable
// one. The build fixes the highest form the module contains (FW_CPU_LEVEL in
// CMake), since the plugin reads no configuration of its own.
#pragma once

#define FW_CPU_LEVEL_PORTABLE 0
#define FW_CPU_LEVEL_AVX2 1
#define FW_CPU_LEVEL_AVX512 2

// Without a level from the build: every form there is.
#if !defined(FW_CPU_LEVEL)
#define FW_CPU_LEVEL FW_CPU_LEVEL_AVX512
#endif

// Whether this build contains x86 vector forms at all (AVX2 and up), and
// whether it contains the AVX-512 ones.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    FW_CPU_LEVEL >= FW_CPU_LEVEL_AVX2
#define FW_X86_VECTOR_CODE 1
#else
#define FW_X86_VECTOR_CODE 0
#endif
#if FW_X86_VECTOR_CODE && FW_CPU_LEVEL >= FW_CPU_LEVEL_AVX512
#define FW_AVX512_CODE 1
#else
#define FW_AVX512_CODE 0
#endif

namespace flickwright {

// Whether the AVX2 and the AVX-512 forms may run: built into this module and
// supported by the processor (for AVX-512, its foundation, byte and word,
// doubleword and quadword, and vector length instructions, which every
// processor with the first two also has).
bool ProcessorHasAvx2() noexcept;
bool ProcessorHasAvx512() noexcept;

#if defined(FW_TEST_HOOKS)
// Test builds only: with false, both questions above answer no, so that the
// portable forms are checked on machines that have the faster ones.
void AllowProcessorSpecificCode(bool allowed) noexcept;
#endif

}  // namespace flickwright
