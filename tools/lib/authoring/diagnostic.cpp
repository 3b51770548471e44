#include "authoring/diagnostic.h"

namespace flickwright::authoring {

std::string FormatDiagnostic(const Diagnostic& diagnostic) {
    std::string text = diagnostic.file;
    if (diagnostic.position.line != 0) {
        text += ":" + std::to_string(diagnostic.position.line) + ":" + std::to_string(diagnostic.position.column);
    }
    return text + ": " + diagnostic.message;
}

}  // namespace flickwright::authoring
