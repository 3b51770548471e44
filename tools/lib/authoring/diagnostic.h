// What the authoring tool tells a person: errors that stop a build and
// warnings that do not, each naming the file and, for a description, the
// line and column it is about.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace flickwright::authoring {

// A place in a description; line 0 means the file as a whole.
struct SourcePosition {
    uint32_t line = 0;
    uint32_t column = 0;
};

struct Diagnostic {
    std::string file;
    SourcePosition position;
    std::string message;
};

// "FILE:LINE:COLUMN: MESSAGE", or "FILE: MESSAGE" without a position, with
// control characters written as \xHH.
std::string FormatDiagnostic(const Diagnostic& diagnostic);

// The error that stops a build.
class AuthoringError : public std::runtime_error {
public:
    explicit AuthoringError(Diagnostic diagnostic)
        : std::runtime_error(FormatDiagnostic(diagnostic)), diagnostic_(std::move(diagnostic)) {}
    const Diagnostic& diagnostic() const { return diagnostic_; }

private:
    Diagnostic diagnostic_;
};

// Warnings and notes gathered while a movie is built, in the order found.
using Warnings = std::vector<Diagnostic>;

}  // namespace flickwright::authoring
