#include "flickmake/command.h"

#include <iostream>

namespace flickwright::flickmake {

void PrintFailure(const std::string& message) { std::cerr << "flickmake: " << message << '\n'; }

void PrintWarnings(const authoring::Warnings& warnings) {
    for (const authoring::Diagnostic& warning : warnings) std::cerr << authoring::FormatDiagnostic(warning) << '\n';
}

}  // namespace flickwright::flickmake
