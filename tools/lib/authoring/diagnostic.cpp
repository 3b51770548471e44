#include "authoring/diagnostic.h"

#include "files/printable_text.h"

namespace flickwright::authoring {

// A description may come from a stranger, and messages quote its text: no
// control character reaches the terminal as it is.
std::string FormatDiagnostic(const Diagnostic& diagnostic) {
    std::string text = diagnostic.file;
    if (diagnostic.position.line != 0) {
        text += ":" + std::to_string(diagnostic.position.line) + ":" + std::to_string(diagnostic.position.column);
    }
    return files::PrintablePath(text + ": " + diagnostic.message);
}

}  // namespace flickwright::authoring
