/*
 * Wraps CLI11 so that usage errors come out in one form: a line on stderr with the program's name,
 * the message and a pointer to the right --help. Parse first looks for a mistyped subcommand,
 * suggesting a near name, and only then lets CLI11 parse. Errors found later go through
 * ReportUsageError, which relies on that parse to know which subcommand was selected. ParseVolumes
 * instead throws UsageError, leaving the printing to whoever catches it.
 */
#include "command_line/command_line.h"

#include <algorithm>
#include <iostream>
#include <numeric>

namespace flickwright::command_line {

// The option writes into `texts` during the parse, so the vector must outlive it. The texts are
// only collected here; ParseVolumes checks their form.
void AddVolumeOption(CLI::App& command, std::vector<std::string>& texts) {
    // One pair per option, so that a movie named after it is never taken
    // for a second pair.
    command
        .add_option("--volume", texts,
                    "The directory that stands for Amiga volume NAME; one pair per option, repeated for more "
                    "volumes")
        ->type_name("NAME=DIR")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

posix_host::VolumeAnswers ParseVolumes(const std::vector<std::string>& texts) {
    posix_host::VolumeAnswers answers;
    for (const std::string& text : texts) {
        // Only the first '=' splits, so a directory may contain one: "Work=/a=b" gives "Work" and
        // "/a=b". "=dir" and "Work=" are refused.
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
            throw UsageError{"--volume takes NAME=DIR, not \"" + text + "\""};
        }
        if (!answers.Add(text.substr(0, equals), text.substr(equals + 1))) {
            throw UsageError{"--volume gives volume \"" + text.substr(0, equals) + "\" twice or without a name"};
        }
    }
    return answers;
}

namespace {

// Edits from one word to the other: insertions, deletions, replacements.
size_t EditDistance(std::string_view from, std::string_view to) {
    // One row of the edit table is enough: row[j] is the distance from the letters of `from` taken
    // so far to the first j letters of `to`. It starts with none taken, which costs j insertions.
    std::vector<size_t> row(to.size() + 1);
    std::iota(row.begin(), row.end(), size_t{0});
    for (size_t i = 1; i <= from.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= to.size(); ++j) {
            // Saved before it is overwritten, because the next column needs the previous row's
            // value as its diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[to.size()];
}

std::string PointerToHelp(const CLI::App& app) {
    std::string names;
    // Walks up from the subcommand and puts each parent's name in front, so "info" under "tool"
    // gives "(see tool info --help)".
    for (const CLI::App* level = &app; level != nullptr; level = level->get_parent()) {
        names = level->get_name() + (names.empty() ? "" : " ") + names;
    }
    return "(see " + names + " --help)";
}

void PrintUsageError(const CLI::App& app, const std::string& message) {
    const CLI::App* program = &app;
    while (program->get_parent() != nullptr) program = program->get_parent();
    // The line opens with the outermost program's name, while the pointer names the level the
    // error is about.
    std::cerr << program->get_name() << ": " << message << ' ' << PointerToHelp(app) << '\n';
}

// The first word of the line when it should name a subcommand but names
// none. CLI11 would only say that a subcommand is required.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, char** argv) {
    // The filter that accepts everything lists the declared subcommands; called without one, as in
    // SelectedCommand, get_subcommands lists only those the parse selected.
    const std::vector<const CLI::App*> commands = app.get_subcommands([](const CLI::App*) { return true; });
    if (commands.empty() || argc < 2) return std::nullopt;
    const std::string word = argv[1];
    // Only the first word is judged. When that is an option, the line is left to CLI11.
    if (word.empty() || word.front() == '-') return std::nullopt;
    for (const CLI::App* command : commands) {
        if (command->check_name(word)) return std::nullopt;
    }
    return word;
}

// The deepest subcommand the line selected, which a parse error is about.
const CLI::App& SelectedCommand(const CLI::App& app) {
    // Returns in its first pass, descending one level at a time; a level with nothing selected is
    // the answer itself. Before a parse this gives `app`.
    for (const CLI::App* command : app.get_subcommands()) return SelectedCommand(*command);
    return app;
}

}  // namespace

std::string VersionText(std::string_view program) { return std::string(program) + " " + FW_VERSION; }

// The name is read at once, so `app` must already have it.
void AddVersionFlag(CLI::App& app) { app.set_version_flag("--version", VersionText(app.get_name())); }

std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
    // Has to run before app.parse, whose own error would hide the mistyped word.
    if (const std::optional<std::string> unknown = UnknownCommand(app, argc, argv)) {
        std::vector<std::string> names;
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
            names.push_back(command->get_name());
        }
        std::string message = "unknown command '" + *unknown + "'";
        if (const std::optional<std::string> nearest = NearestName(*unknown, names)) {
            message += "; did you mean '" + *nearest + "'?";
        }
        PrintUsageError(app, message);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        // Help and version requests arrive as exceptions too; exit prints their text and gives the
        // status. This handler must stay ahead of the next, because CLI::Success derives from
        // CLI::ParseError.
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        PrintUsageError(SelectedCommand(app), error.what());
        return kExitUsage;
    }
    return std::nullopt;
}

int ReportUsageError(const CLI::App& app, const std::string& message) {
    PrintUsageError(SelectedCommand(app), message);
    return kExitUsage;
}

// Close enough: at most a third of the word's letters changed, so "inf"
// finds "info" and "xyz" finds nothing.
std::optional<std::string> NearestName(std::string_view word, const std::vector<std::string>& names) {
    std::optional<std::string> nearest;
    // One more than the edits allowed, as the test below is strict. The third is rounded up: 3
    // letters allow 1 edit, 5 letters allow 2, and an empty word still allows 1.
    size_t best = std::max<size_t>(1, (word.size() + 2) / 3) + 1;
    for (const std::string& name : names) {
        const size_t distance = EditDistance(word, name);
        // `best` shrinks with each match, so of equally near names the first listed wins.
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace flickwright::command_line
