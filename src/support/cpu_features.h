// Which processor-specific forms of the hot loops may run. The module is
// built for the baseline processor of its architecture; the faster forms are
// chosen at run time, and each gives exactly the results of the portable one.
#pragma once

// Whether this compiler and architecture can build the x86 vector forms.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define FW_X86_VECTOR_CODE 1
#else
#define FW_X86_VECTOR_CODE 0
#endif

namespace flickwright {

bool ProcessorHasAvx2() noexcept;
bool ProcessorHasAvx512() noexcept;

#if defined(FW_ALLOCATION_HOOK)
// Test builds only: with false, both questions above answer no, so that the
// portable forms are checked on machines that have the faster ones.
void AllowProcessorSpecificCode(bool allowed) noexcept;
#endif

}  // namespace flickwright
